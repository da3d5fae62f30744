// vantrel-cli: Thunder, FlashGet and qqdl links in bulk, on the command line.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "platform.h"
#include "streams.h"
#include "vantrel/charset.h"
#include "vantrel/record.h"
#include "vantrel/version.h"

using namespace vantrel;
using namespace vantrel::cli;

namespace {

constexpr const char* PROGRAM = "vantrel-cli";

constexpr const char* EXAMPLES = R"(Examples:
  vantrel-cli decode links.txt > addresses.txt
  vantrel-cli encode --to thunder addresses.txt
  vantrel-cli extract --url page.html | aria2c -i -
  vantrel-cli decode --json links.txt | jq -r 'select(.error) | .line'

Input is read from the files named, or from standard input when there are
none or for "-". Output is UTF-8 text, one line per result; messages go to
standard error as FILE:LINE: reason.

Exit status: 0 when every line converted, 1 when some could not be (the rest
still is) or extract found no link, 2 for a usage error, a file that cannot
be read, output that cannot be written, or too little memory.)";

// `without`: the key that the command's records never hold.
void addCommonOptions(CLI::App& command, Options& options, RecordKey without)
{
    command.add_option("FILE", options.files, "Files to read; none or - reads standard input")->type_name("");
    std::string keys;
    for (std::string_view key : RECORD_KEYS) {
        if (key != without.name())
            keys.append(keys.empty() ? "" : ", ").append(key).append(key == RecordKey("url").name() ? " (--url)" : "");
    }
    command.add_flag("--json", options.json, "Write JSON Lines, an object a line with the keys " + keys);
}

// An option that takes one of a few words, in any case; a word it does not
// know is named in a plain sentence.
template <class T>
using Choices = std::vector<std::pair<std::string, T>>;

template <class T>
CLI::Option* addChoice(CLI::App& command, const std::string& name, T& value, const Choices<T>& choices,
                       const std::string& what, const std::string& help)
{
    std::string names;
    std::string listed;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        names += (i == 0 ? "" : "|") + choices[i].first;
        listed += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i].first;
    }
    const auto find = [&choices](std::string word) {
        for (char& c : word)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return std::find_if(choices.begin(), choices.end(), [&](const auto& choice) { return choice.first == word; });
    };
    return command
        .add_option_function<std::string>(
            name, [&value, find](const std::string& word) { value = find(word)->second; }, help)
        ->type_name(names)
        ->check(CLI::Validator(
            [&choices, find, what, listed](std::string& word) -> std::string {
                return find(word) != choices.end() ? "" : "unknown " + what + " \"" + word + "\": use " + listed;
            },
            "", what));
}

// --help and --version write to standard output too: a write that fails is
// reported, as for any other output.
int written(int status)
{
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return status;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", PROGRAM,
                 errno != 0 ? std::strerror(errno) : "write error");
    return TROUBLE;
}

int run(int argc, char** argv)
{
    Options options;
    bool quiet = false;
    std::optional<Charset> charset;
    std::optional<LinkFormat> to;

    CLI::App app{"Convert download addresses to and from Thunder, FlashGet and qqdl links, in bulk.", PROGRAM};
    app.set_version_flag("--version", std::string(PROGRAM) + " " + VANTREL_VERSION);
    app.footer(EXAMPLES);
    app.require_subcommand(1);
    app.add_flag("-q,--quiet", quiet, "Print no per-line messages and no progress");
    app.add_flag("--strict", options.strict, "Read links exactly as their formats were first written: no repairs");
    const Choices<std::optional<Charset>> charsets{
        {"auto", std::nullopt}, {"gbk", Charset::Gbk}, {"utf-8", Charset::Utf8}};
    addChoice(app, "--charset", charset, charsets, "charset",
              "How address bytes are read (decode, extract) or written into links (encode)");

    CLI::App* decode = app.add_subcommand("decode", "Read one link per line and write its address");
    CLI::App* encode = app.add_subcommand("encode", "Read one address per line and write its link");
    CLI::App* extract = app.add_subcommand("extract", "Find every link inside any text and write its address");
    for (CLI::App* command : {decode, encode, extract}) {
        command->fallthrough();  // the options above may also follow the command
        addCommonOptions(*command, options, command == encode ? RecordKey("url") : RecordKey("link"));
    }
    const Choices<std::optional<LinkFormat>> formats{
        {"thunder", LinkFormat::Thunder}, {"flashget", LinkFormat::Flashget}, {"qqdl", LinkFormat::Qqdl}};
    addChoice(*encode, "--to", to, formats, "format", "The kind of link to write (needed)");
    addChoice(*encode, "--input-charset", options.inputCharset, charsets, "charset",
              "How the addresses' text is read: auto (GBK or UTF-8, as the file proves it: text saved as ANSI "
              "on Chinese Windows is GBK), gbk or utf-8");
    encode->add_flag("--raw", options.raw, "Take each line's bytes as they are, unconverted");
    extract->add_flag("--links", options.links, "Write each link, a tab, then its address");
    extract->add_flag("--unique", options.unique, "Write each link once, where it first appears");
    decode->add_flag("--keep", options.keep,
                     "Write lines that are not links unchanged: a mixed list becomes addresses");
    for (CLI::App* command : {decode, extract}) {
        CLI::Option* raw = command->add_flag("--raw", options.raw, "Write address bytes as they are, unconverted");
        CLI::Option* url = command->add_flag(
            "--url", options.url,
            "Write each address as a URL in its own bytes, for download tools: GBK stays GBK, other bytes and blanks "
            "percent-encoded");
        CLI::Option* unescape =
            command->add_flag("--unescape", options.unescape,
                              "Show percent-escaped UTF-8 characters in addresses as the characters (%E4%B8%AD as 中)");
        url->excludes(raw)->excludes(unescape);
    }

    // UTF-8 arguments on every system, so that file names arrive whole.
    std::vector<std::string> args = utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    const auto usageError = [&](const std::string& why) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM, why.c_str(), PROGRAM);
        return TROUBLE;
    };
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::Success& e) {
        return written(app.exit(e));  // --help, --version
    } catch (const CLI::ParseError& e) {
        // CLI11 would say a command is required; name the word it did not know.
        if (args.size() > 1 && !args[1].starts_with('-') && args[1] != "decode" && args[1] != "encode" &&
            args[1] != "extract")
            return usageError("unknown command '" + args[1] + "'");
        return usageError(e.what());
    }
    if (encode->parsed() && !to) {
        std::string needed = "encode needs --to " + formats.front().first;
        for (std::size_t i = 1; i < formats.size(); ++i)
            needed += (i + 1 == formats.size() ? " or --to " : ", --to ") + formats[i].first;
        return usageError(needed);
    }
    options.charset = charset;
    options.to = to.value_or(LinkFormat::Thunder);

    Reporter reporter(PROGRAM, quiet, true);
    if (!GbkConverter::systemHasGbk()) {
        reporter.error(NO_GBK_CONVERTER_MESSAGE);
        return TROUBLE;
    }
    if (decode->parsed())
        return decodeCommand(options, reporter);
    if (encode->parsed())
        return encodeCommand(options, reporter);
    return extractCommand(options, reporter);
}

}  // namespace

int main(int argc, char** argv)
{
    prepareStandardStreams();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: out of memory\n", PROGRAM);
        return TROUBLE;
    }
}
