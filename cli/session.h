// What every command shares: the inputs in turn, the exit status, and the
// address as output carries it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"
#include "pipeline.h"
#include "streams.h"

namespace vantrel::cli {

class Session {
public:
    Session(const Options& options, Reporter& reporter);

    // Runs `each` on every input in turn; an input that cannot be opened or
    // read is reported and makes the status TROUBLE. Returns the exit status.
    int run(const std::function<void(Input&)>& each);

    // Some line of the current input could not be converted.
    void someFailed();
    void lineFailed(const Input& input, std::uint64_t line, std::string_view why);

    Output& output() { return output_; }

private:
    const Options& options_;
    Reporter& reporter_;
    Output output_;
    int status_ = ALL_CONVERTED;
};

// Runs a command that converts line by line: every input in turn through
// converters of type C, made from the options and the input's name.
template <class C>
int convertEachInput(const Options& options, Reporter& reporter)
{
    Session session(options, reporter);
    return session.run([&](Input& input) {
        const auto make = [&] { return std::make_unique<C>(options, input); };
        // JSON records carry the line's number; messages get theirs as they leave.
        if (convertLines(input, session.output(), reporter, options.json, make))
            session.someFailed();
    });
}

// With --unescape, percent-escaped UTF-8 characters in an ASCII or UTF-8
// address become the characters.
void unescapeIfAsked(const Options& options, Reading& reading);

// The address as the output carries it: its bytes with --raw, a URL in its
// own bytes with --url, otherwise UTF-8 by its charset, as every front end
// shows an address: one line of visible text.
void appendAddress(const Reading& reading, const Options& options, GbkConverter& gbk, std::string& out);

static_assert(MAX_LINE == std::size_t{4} << 20, "the messages name the limit");

}  // namespace vantrel::cli
