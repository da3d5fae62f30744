/*
 * Runs every named input, or standard input alone, through a caller's function, reports inputs
 * that fail to open or read, and folds those failures and failed lines into one exit status. It
 * also holds two helpers for line converters: one that unescapes an address when --unescape is
 * set, and one that writes an address in the form the options choose.
 */
#include "session.h"

#include <algorithm>

#include "vantrel/shown.h"

namespace vantrel::cli {

Session::Session(const Options& options, Reporter& reporter)
    : options_(options)
    , reporter_(reporter)
{}

int Session::run(const std::function<void(Input&)>& each)
{
    // With no file named, standard input is read as "-".
    const std::vector<std::string> stdinOnly{"-"};
    const std::vector<std::string>& names = options_.files.empty() ? stdinOnly : options_.files;
    for (const std::string& name : names) {
        std::string error;
        const auto input = Input::open(name, error);
        if (!input) {
            reporter_.error(name + ": " + error);
            status_ = TROUBLE;
            continue;
        }
        each(*input);
        // Clears the progress line before any read error is printed and restarts timing for the
        // next input.
        reporter_.endOfFile();
        if (!input->error().empty()) {
            reporter_.error(name + ": " + input->error());
            status_ = TROUBLE;
        }
    }
    // The output is buffered across inputs and flushed once, after the last.
    if (!output_.flush()) {
        reporter_.error("cannot write the output: " + output_.error());
        status_ = TROUBLE;
    }
    return status_;
}

void Session::someFailed()
{
    // The max never lowers a status that is already above SOME_FAILED.
    status_ = std::max(status_, SOME_FAILED);
}

void Session::lineFailed(const Input& input, std::uint64_t line, std::string_view why)
{
    reporter_.atLine(input.name(), line, why);
    someFailed();
}

void unescapeIfAsked(const Options& options, Reading& reading)
{
    // Only a successful ASCII or UTF-8 reading is unescaped, and its charset becomes Utf8 only
    // when unescapeUtf8 returns true.
    if (options.unescape && reading.ok() && (reading.charset == Charset::Ascii || reading.charset == Charset::Utf8) &&
        unescapeUtf8(reading.address))
        reading.charset = Charset::Utf8;
}

void appendAddress(const Reading& reading, const Options& options, GbkConverter& gbk, std::string& out)
{
    // --raw wins over --url when both are given.
    if (options.raw) {
        out.append(reading.address);
    } else if (options.url) {
        appendAsUrl(reading.address, out);
    } else {
        appendAsUtf8(reading.address, reading.charset, gbk, out);
    }
}

}  // namespace vantrel::cli
