// vantrel-cli: Thunder, FlashGet and qqdl links in bulk, on the command line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "platform.h"
#include "streams.h"
#include "vantrel/version.h"

using namespace vantrel;
using namespace vantrel::cli;

namespace {

constexpr const char* PROGRAM = "vantrel-cli";

constexpr const char* EXAMPLES = R"(Examples:
  vantrel-cli decode links.txt > addresses.txt
  vantrel-cli encode --to thunder addresses.txt
  curl -s https://example.com/page.html | vantrel-cli extract --links
  vantrel-cli decode --json links.txt | jq -r 'select(.error) | .line'

Input is read from the files named, or from standard input when there are
none or for "-". Output is UTF-8 text, one line per result; messages go to
standard error as FILE:LINE: reason.

Exit status: 0 when every line converted, 1 when some could not be (the rest
still is), 2 for a usage error or a file that cannot be read.)";

void addCommonOptions(CLI::App& command, Options& options)
{
    command.add_option("FILE", options.files, "Files to read; none or - reads standard input");
    command.add_flag("--json", options.json,
                     "Write JSON Lines: file, line, input, format, address, charset, repairs, error");
    command.add_flag("--raw", options.raw, "Write (or, for encode, take) address bytes as they are, unconverted");
}

}  // namespace

int main(int argc, char** argv)
{
    prepareStandardStreams();

    Options options;
    bool quiet = false;
    std::string charset = "auto";
    std::string to;

    CLI::App app{"Convert download addresses to and from Thunder, FlashGet and qqdl links, in bulk.", PROGRAM};
    app.set_version_flag("--version", std::string(PROGRAM) + " " + VANTREL_VERSION);
    app.footer(EXAMPLES);
    app.require_subcommand(1);
    app.add_flag("-q,--quiet", quiet, "Print no per-line messages and no progress");
    app.add_flag("--strict", options.strict, "Read links exactly as their formats were first written: no repairs");
    app.add_option("--charset", charset,
                   "How address bytes are read (decode, extract) or written (encode): auto, gbk or utf-8")
        ->check(CLI::IsMember({"auto", "gbk", "utf-8"}));

    CLI::App* decode = app.add_subcommand("decode", "Read one link per line and write its address");
    CLI::App* encode = app.add_subcommand("encode", "Read one address per line and write its link");
    CLI::App* extract = app.add_subcommand("extract", "Find every link inside any text and write its address");
    for (CLI::App* command : {decode, encode, extract}) {
        command->fallthrough();  // the options above may also follow the command
        addCommonOptions(*command, options);
    }
    const std::map<std::string, LinkFormat> formats{
        {"thunder", LinkFormat::Thunder}, {"flashget", LinkFormat::Flashget}, {"qqdl", LinkFormat::Qqdl}};
    encode->add_option("--to", options.to, "The kind of link to write: thunder, flashget or qqdl")
        ->required()
        ->transform(CLI::CheckedTransformer(formats, CLI::ignore_case));
    extract->add_flag("--links", options.links, "Write each link, a tab, then its address");
    for (CLI::App* command : {decode, extract})
        command->add_flag("--unescape", options.unescape,
                          "Show percent-escaped UTF-8 characters in addresses as the characters (%E4%B8%AD as 中)");

    // UTF-8 arguments on every system, so that file names arrive whole.
    std::vector<std::string> args = utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        // CLI11 would say a command is required; name the word it did not know.
        std::string why = e.what();
        if (args.size() > 1 && !args[1].starts_with('-') && args[1] != "decode" && args[1] != "encode" &&
            args[1] != "extract")
            why = "unknown command '" + args[1] + "'";
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM, why.c_str(), PROGRAM);
        return TROUBLE;
    }
    if (charset != "auto")
        options.charset = charset == "gbk" ? Charset::Gbk : Charset::Utf8;

    Reporter reporter(PROGRAM, quiet, true);
    if (!GbkConverter::systemHasGbk()) {
        reporter.error("this system has no GBK converter");
        return TROUBLE;
    }
    if (decode->parsed())
        return decodeCommand(options, reporter);
    if (encode->parsed())
        return encodeCommand(options, reporter);
    return extractCommand(options, reporter);
}
