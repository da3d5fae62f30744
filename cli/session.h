// What every command shares: the inputs in turn, the exit status, and the
// pieces of a result line (the address as output carries it, a JSON record).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "pipeline.h"
#include "streams.h"

namespace vantrel::cli {

using Json = nlohmann::ordered_json;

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

// A JSON record's common fields: file, line, input.
Json record(std::string_view file, std::uint64_t line, std::string_view text);
// The record of a line that gave no result: its input (null for a line too
// long to keep), the format if known, a null link where records carry one
// (encode's), and why.
Json failedRecord(std::string_view file, std::uint64_t line, std::optional<std::string_view> text, Json format,
                  bool withLink, std::string_view why);
// The reading's fields: format, address (as UTF-8), charset, repairs, error;
// with --url, the address as a URL too.
void addReading(Json& record, const Reading& reading, const Options& options, GbkConverter& gbk);
// The record as one line of JSON Lines, "\n" included.
void appendRecord(const Json& record, std::string& out);

// With --unescape, percent-escaped UTF-8 characters in an ASCII or UTF-8
// address become the characters.
void unescapeIfAsked(const Options& options, Reading& reading);

// The address as the output carries it: its bytes with --raw, a URL in its
// own bytes with --url, otherwise UTF-8 by its charset.
void appendAddress(const Reading& reading, const Options& options, GbkConverter& gbk, std::string& out);

// JSON needs UTF-8: bytes that are not become U+FFFD.
std::string asUtf8(std::string_view bytes);

inline constexpr std::string_view LINE_TOO_LONG = "line longer than 4 MiB, skipped";
static_assert(MAX_LINE == std::size_t{4} << 20, "the messages name the limit");

}  // namespace vantrel::cli
