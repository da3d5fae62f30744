// vantrel-cli end to end: the built program run as a user runs it, on input
// files made here, its output, messages and exit status checked.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "encode_inputs.h"
#include "gb2312.h"
#include "hostile_addresses.h"
#include "page_encoding.h"
#include "run_program.h"
#include "vantrel/charset.h"
#include "vantrel/links.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Built with a sanitizer, as the program under test is then too.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
constexpr bool SANITIZED =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer);
#else
constexpr bool SANITIZED = false;
#endif

const std::string THUNDER = "thunder://QUFodHRwOi8vc3J2L2YuemlwWlo=";
const std::string CHINESE_GBK_THUNDER = "thunder://QUFodHRwOi8vc3J2L9bQzsQuemlwWlo=";  // http://srv/中文.zip in GBK
const std::string CHINESE_UTF8_THUNDER = "thunder://QUFodHRwOi8vc3J2L+S4reaWhy56aXBaWg==";

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("vantrel-cli-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file in the test's folder holding exactly `bytes`; its path as UTF-8.
    std::string file(const std::string& utf8Name, const std::string& bytes)
    {
        const fs::path path = dir_ / fs::path(std::u8string(utf8Name.begin(), utf8Name.end()));
        std::ofstream(path, std::ios::binary) << bytes;
        const std::u8string name = path.u8string();
        return {name.begin(), name.end()};
    }

    fs::path dir_;
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST_F(Cli, DecodeKeepsEveryLineInItsPlace)
{
    // CR LF, a blank line, a line that is no link, both charsets, a repair,
    // and a last line without a line break.
    const std::string links =
        file("links.txt", THUNDER + "\r\n"s + "\r\n" + "not a link\r\n" + CHINESE_GBK_THUNDER + "\r\n" +
                              "flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd\n" + CHINESE_UTF8_THUNDER);
    const Result r = runCli({"decode", links});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "http://srv/f.zip\n\n\nhttp://srv/中文.zip\nhttp://srv/f.zip\nhttp://srv/中文.zip\n")
        << "one line out for each line in, \\n only, UTF-8";
    EXPECT_EQ(r.err, links + ":3: not a Thunder, FlashGet or qqdl link\n");
}

// Many lines go through in batches, side by side on several threads: every
// result and every message must still come out in the order of the input.
TEST_F(Cli, LongInputsKeepTheirOrder)
{
    constexpr int LINES = 60000;  // several batches of input
    std::string addresses;
    for (int i = 1; i <= LINES; ++i)
        addresses += "http://srv/file-" + std::to_string(i) + ".zip\n";
    const std::vector<std::string> links = lines(runCli({"encode", "--to", "thunder"}, addresses).out);
    ASSERT_EQ(links.size(), static_cast<std::size_t>(LINES));

    std::string input;
    std::string expected;
    std::string messages;
    for (int i = 1; i <= LINES; ++i) {
        if (i % 7 == 0) {
            input += "broken\n";
            expected += "\n";
            messages += "-:" + std::to_string(i) + ": not a Thunder, FlashGet or qqdl link\n";
        } else {
            input += links[static_cast<std::size_t>(i - 1)] + "\n";
            expected += "http://srv/file-" + std::to_string(i) + ".zip\n";
        }
    }
    const Result r = runCli({"decode"}, input);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out == expected) << "output out of order";
    EXPECT_TRUE(r.err == messages) << "messages out of order";
}

TEST_F(Cli, ReadsStandardInputWithoutFilesOrForADash)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"decode"}, {"decode", "-"}}) {
        const Result r = runCli(args, THUNDER + "\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "http://srv/f.zip\n");
        EXPECT_EQ(r.err, "");
    }
}

struct Status : vantrel::test_support::NamedCase {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string errorContains;
};

class ExitStatus : public ::testing::TestWithParam<Status> {};

TEST_P(ExitStatus, SaysWhatHappened)
{
    const Result r = runCli(GetParam().args, GetParam().input);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_NE(r.err.find(GetParam().errorContains), std::string::npos) << r.err;
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ExitStatus, ::testing::Values(
    Status{"AllConverted", {"decode"}, THUNDER + "\n" + THUNDER, 0, ""},
    Status{"EmptyInput", {"decode"}, "", 0, ""},
    Status{"SomeFailed", {"decode"}, THUNDER + "\nnonsense\n", 1, "-:2: "},
    Status{"QuietSaysNothing", {"-q", "decode"}, "nonsense\n", 1, ""},
    Status{"MissingFileIsNamed", {"decode", "no-such-file.txt"}, "", 2, "no-such-file.txt"},
    Status{"UnknownCommand", {"frob"}, "", 2, "unknown command 'frob'"},
    Status{"UnknownOption", {"decode", "--frob"}, "", 2, "--frob"},
    Status{"EncodeWithoutTarget", {"encode"}, "", 2, "--to"},
    Status{"BadCharset", {"--charset", "latin1", "decode"}, "", 2, "latin1"},
    Status{"Help", {"--help"}, "", 0, ""},
    Status{"EncodeRefusesBytesThatAreNotUtf8", {"encode", "--to", "thunder", "--input-charset", "utf-8"},
           "http://srv/\xD6\xD0\n", 1, "-:1: not UTF-8"},
    Status{"EncodeRefusesBytesThatAreNotGbk", {"encode", "--to", "thunder"}, "http://srv/\x80\n", 1, "-:1: not GBK"},
    Status{"UnknownFormatNamed", {"encode", "--to", "xl"}, "", 2,
           "unknown format \"xl\": use thunder, flashget or qqdl"},
    Status{"ExtractFindsNoLink", {"extract"}, "no link here\n", 1, ""},
    Status{"UrlAndRawTogether", {"decode", "--url", "--raw"}, "", 2, "--url"}),
    vantrel::test_support::CaseName());
// clang-format on

TEST_F(Cli, VersionAndHelpGoToStandardOutput)
{
    const Result version = runCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("vantrel-cli ", 0), 0u) << version.out;
    const Result help = runCli({"--help"});
    EXPECT_NE(help.out.find("decode"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

// Built on a system without a GBK converter, the program converts nothing and
// says why, with the status of a trouble that stops it, even with --quiet;
// usage errors, --help and --version are answered as anywhere.
TEST_F(Cli, WithoutAGbkConverterItSaysSoAndEnds)
{
    const std::string why = "vantrel-cli: this system has no GBK converter (the ICU data, or code page 936 on "
                            "Windows); cannot start\n";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"decode"}, {"-q", "extract"}, {"encode", "--to", "thunder"}}) {
        const Result r = runCliBuild(VANTREL_CLI_WITHOUT_GBK, args, THUNDER + "\n");
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, why) << args[0];
    }
    const Result usage = runCliBuild(VANTREL_CLI_WITHOUT_GBK, {"encode"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("encode needs --to"), std::string::npos) << usage.err;
    const Result version = runCliBuild(VANTREL_CLI_WITHOUT_GBK, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("vantrel-cli ", 0), 0u) << version.out;
}

TEST_F(Cli, JsonLinesCarryTheWholeReading)
{
    const Result r = runCli({"decode", "--json"}, THUNDER + "/\nnot a link\n\n" + CHINESE_GBK_THUNDER + "\n");
    const std::vector<std::string> records = lines(r.out);
    ASSERT_EQ(records.size(), 3u) << "blank lines give no record";
    const auto first = nlohmann::json::parse(records[0]);
    EXPECT_EQ(first["file"], "-");
    EXPECT_EQ(first["line"], 1);
    EXPECT_EQ(first["input"], THUNDER + "/");
    EXPECT_EQ(first["format"], "thunder");
    EXPECT_EQ(first["address"], "http://srv/f.zip");
    EXPECT_EQ(first["charset"], "ascii");
    EXPECT_EQ(first["repairs"], nlohmann::json::array({"slash"}));
    EXPECT_TRUE(first["error"].is_null());
    const auto failed = nlohmann::json::parse(records[1]);
    EXPECT_EQ(failed["line"], 2);
    EXPECT_TRUE(failed["address"].is_null());
    EXPECT_EQ(failed["error"], "not a Thunder, FlashGet or qqdl link");
    EXPECT_EQ(failed["code"], "not-a-link");
    const auto chinese = nlohmann::json::parse(records[2]);
    EXPECT_EQ(chinese["line"], 4);
    EXPECT_EQ(chinese["charset"], "gbk");
    EXPECT_EQ(chinese["address"], "http://srv/中文.zip");
}

TEST_F(Cli, CharsetCanBeForcedOrLeftRaw)
{
    // The UTF-8 bytes of 中文 read as GBK: 涓, a private-use character, 枃.
    EXPECT_EQ(runCli({"--charset", "gbk", "decode"}, CHINESE_UTF8_THUNDER).out, "http://srv/涓\uE15F枃.zip\n");
    EXPECT_EQ(runCli({"decode", "--raw"}, CHINESE_GBK_THUNDER).out, "http://srv/\xD6\xD0\xCE\xC4.zip\n");
}

TEST_F(Cli, UnescapesUtf8CharactersWhenAsked)
{
    const std::string link = "thunder://QUFodHRwOi8vc3J2LyVFNCVCOCVBRCUyMGEuemlwWlo=";  // http://srv/%E4%B8%AD%20a.zip
    EXPECT_EQ(runCli({"decode"}, link).out, "http://srv/%E4%B8%AD%20a.zip\n");
    const Result r = runCli({"decode", "--unescape", "--json"}, link);
    const auto record = nlohmann::json::parse(r.out);
    EXPECT_EQ(record["address"], "http://srv/中%20a.zip");
    EXPECT_EQ(record["charset"], "utf-8");
}

TEST_F(Cli, EncodedLinksDecodeBackToTheirAddresses)
{
    const std::string addresses = "http://srv/f.zip\r\nftp://srv/中文/下载.rar\nmagnet:?xt=urn:btih:0&dn=😀\n";
    for (const char* format : {"thunder", "flashget", "qqdl"}) {
        const Result encoded = runCli({"encode", "--to", format}, addresses);
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        EXPECT_EQ(lines(encoded.out).size(), 3u);
        EXPECT_EQ(runCli({"decode"}, encoded.out).out,
                  "http://srv/f.zip\nftp://srv/中文/下载.rar\nmagnet:?xt=urn:btih:0&dn=%F0%9F%98%80\n")
            << format << ": GBK cannot hold the emoji, so it travels percent-encoded";
    }
    EXPECT_EQ(runCli({"encode", "--to", "thunder"}, "http://srv/中文.zip\n").out, CHINESE_GBK_THUNDER + "\n");
    EXPECT_EQ(runCli({"encode", "--to", "thunder", "--charset", "utf-8"}, "http://srv/中文.zip\n").out,
              CHINESE_UTF8_THUNDER + "\n");
}

TEST_F(Cli, ExtractFindsLinksInPagesAndPosts)
{
    const std::string page =
        file("page.html", "<a href=\"" + THUNDER + "\">下载</a>\n" + R"({"qqdl":"qqdl:\/\/aHR0cDovL3Nydi9mLnppcA=="})" +
                              "\n论坛: [url=" + CHINESE_GBK_THUNDER + "]中文[/url] thunder:// rocks\n");
    const Result r = runCli({"extract", "--links", page});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, THUNDER + "\thttp://srv/f.zip\nqqdl://aHR0cDovL3Nydi9mLnppcA==\thttp://srv/f.zip\n" +
                         CHINESE_GBK_THUNDER + "\thttp://srv/中文.zip\n");
}

TEST_F(Cli, OpensFilesNamedInChinese)
{
    const std::string links = file("迅雷 链接.txt", THUNDER + "\n");
    const Result r = runCli({"decode", links});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "http://srv/f.zip\n");
}

TEST_F(Cli, SurvivesBinaryGarbageAndOverlongLines)
{
    std::string garbage;
    std::uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245 + 12345;
        garbage += static_cast<char>(x >> 24);
    }
    garbage += "\n" + std::string((4 << 20) + 10, 'A') + "\n" + THUNDER + "\n";
    const std::string input = file("garbage.bin", garbage);
    const std::size_t lineCount = static_cast<std::size_t>(std::count(garbage.begin(), garbage.end(), '\n'));
    const Result r = runCli({"decode", input});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), lineCount);
    EXPECT_TRUE(r.out.ends_with("\n\nhttp://srv/f.zip\n"));
    // Appended, not prepended: GCC 12 warns wrongly (-Wrestrict) about ":" + std::string at -O2 and above.
    const std::string skipped =
        std::string(":").append(std::to_string(lineCount - 1)).append(": line longer than 4 MiB, skipped");
    EXPECT_NE(r.err.find(skipped), std::string::npos);

    const Result extracted = runCli({"extract", input});
    EXPECT_EQ(extracted.out, "http://srv/f.zip\n");
}

TEST_F(Cli, EncodedAddressesDecodeBackExactly)
{
    // Every GB2312 hanzi alone and random words of them, which GBK links carry
    // as bytes that are often valid UTF-8 too; addresses without a scheme or
    // with a tab, which a link may hold.
    vantrel::GbkConverter gbk;
    std::string addresses;
    std::string gbkAddresses;  // the same as a GBK text file
    const auto add = [&](const std::string& gbkWord) {
        addresses += "http://a.com/";
        gbk.appendUtf8(gbkWord, addresses);
        addresses += ".txt\n";
        gbkAddresses += "http://a.com/" + gbkWord + ".txt\n";
    };
    for (const std::string& hanzi : vantrel::test_support::gb2312Hanzi())
        add(hanzi);
    vantrel::test_support::RandomInputs random(15);
    for (int i = 0; i < 100000; ++i)
        add(vantrel::test_support::gb2312Word(random, 1 + random.below(6)));
    addresses += "www.example.com/a.zip\nfile.zip\nhttp://srv/a\tb.zip\n";
    gbkAddresses += "www.example.com/a.zip\nfile.zip\nhttp://srv/a\tb.zip\n";
    // Shown, the tab is escaped like every control character; --raw gives its byte.
    const std::string shown = addresses.substr(0, addresses.size() - 7) + "%09b.zip\n";
    const std::string input = file("addresses.txt", addresses);
    for (const char* format : {"thunder", "flashget", "qqdl"}) {
        const Result encoded = runCli({"encode", "--to", format, input});
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        const std::string links = file("links.txt", encoded.out);
        const Result decoded = runCli({"decode", links});
        EXPECT_EQ(decoded.status, 0) << format << ": " << decoded.err.substr(0, 500);
        EXPECT_TRUE(decoded.out == shown) << format;
        EXPECT_TRUE(runCli({"decode", "--raw", links}).out.ends_with("http://srv/a\tb.zip\n")) << format;
    }
    // The same text saved as GBK ("ANSI" on Chinese Windows), and as UTF-8
    // after a byte-order mark, with the default options.
    for (const std::string& text : {gbkAddresses, "\xEF\xBB\xBF" + addresses}) {
        const Result encoded = runCli({"encode", "--to", "thunder", file("text.txt", text)});
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        const std::vector<std::string> got = lines(runCli({"decode", file("links.txt", encoded.out)}).out);
        const std::vector<std::string> want = lines(shown);
        ASSERT_EQ(got.size(), want.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            wrong += got[i] != want[i] ? 1u : 0u;
        EXPECT_EQ(wrong, 0u) << (text == gbkAddresses ? "GBK" : "UTF-8 with a byte-order mark");
    }
}

// Text files whose lines' bytes do not say their charset: with the default
// options every address comes back, and the page writes the same links (its
// WebAssembly build is held to this native one by tests/web/agreement).
TEST_F(Cli, EncodeReadsTextFilesRightAndAsThePageDoes)
{
    vantrel::GbkConverter gbk;
    for (const vantrel::test_support::EncodeInput& input : vantrel::test_support::encodeInputs(20000)) {
        const Result encoded = runCli({"encode", "--to", "thunder", file("text.txt", input.bytes)});
        EXPECT_EQ(encoded.status, 0) << input.name << ": " << encoded.err.substr(0, 500);
        const std::vector<std::string> links = lines(encoded.out);
        EXPECT_TRUE(links == vantrel::test_support::pageLinks(input.bytes, vantrel::LinkFormat::Thunder)) << input.name;
        std::string want;
        const std::string_view text =
            std::string_view(input.bytes).substr(input.bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0);
        std::string(input.name).ends_with("-gbk") ? gbk.appendUtf8(text, want) : (void)want.assign(text);
        EXPECT_TRUE(runCli({"decode", file("links.txt", encoded.out)}).out == want) << input.name;
    }
}

// A line's bytes do not always say their charset: encode goes by what the
// input has proved so far, also where the proof lies in an earlier batch,
// read on another thread.
TEST_F(Cli, EncodeReadsEachLineAsItsInputProved)
{
    vantrel::GbkConverter gbk;
    const auto roundTrip = [&](const std::string& text) {
        const Result encoded = runCli({"encode", "--to", "thunder", file("text.txt", text)});
        EXPECT_EQ(encoded.status, 0) << encoded.err;
        return runCli({"decode", file("links.txt", encoded.out)}).out;
    };
    // GBK: a first short word that is valid UTF-8 too (小说 is the bytes of
    // "С˵"), then a line that is not UTF-8, then more such words.
    const std::string xiaoshuo = "\xD0\xA1\xCB\xB5";
    const std::string gbkText = "http://a.com/" + xiaoshuo + "\nhttp://a.com/\xD6\xD0\xCE\xC4\nhttp://a.com/" +
                                xiaoshuo + "/\xD1\xA7\xCF\xB0\n";
    std::string want;
    gbk.appendUtf8(gbkText, want);
    EXPECT_EQ(roundTrip(gbkText), want);
    // UTF-8: ASCII for more than a batch, then a Chinese line, which proves the
    // input UTF-8, then "café", which reads as GBK on its own.
    std::string utf8Text;
    while (utf8Text.size() < (std::size_t{1} << 20))
        utf8Text += "http://srv/file-" + std::to_string(utf8Text.size()) + ".zip\n";
    utf8Text += "http://srv/中文.zip\n";
    for (int i = 0; i < 40000; ++i)  // more batches
        utf8Text += "http://srv/café-" + std::to_string(i) + ".zip\n";
    EXPECT_TRUE(roundTrip(utf8Text) == utf8Text);
}

TEST_F(Cli, EncodeWritesNoLinkThatDecodeRefuses)
{
    // A link of 4/3 of its address and a little more: the first fits in 4 MiB, the second would not.
    const std::string fits = "http://srv/" + std::string(3'000'000, 'a');
    const std::string input = file("long.txt", fits + "\nhttp://srv/" + std::string(3'200'000, 'b') + "\n");
    const Result encoded = runCli({"encode", "--to", "thunder", input});
    EXPECT_EQ(encoded.status, 1);
    EXPECT_EQ(encoded.err, input + ":2: its link would be longer than 4 MiB, skipped\n");
    const Result decoded = runCli({"decode"}, encoded.out);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_TRUE(decoded.out == fits + "\n\n");
}

TEST_F(Cli, NoLineIsLostAroundALongOne)
{
    // 4,000 short lines, one near the 4 MiB limit, one short line after it.
    constexpr std::size_t LIMIT = std::size_t{4} << 20;
    std::string shortLines;
    for (int i = 0; i < 4000; ++i)
        shortLines += THUNDER + "\n";
    std::string expected;
    for (int i = 0; i < 4000; ++i)
        expected += "http://srv/f.zip\n";
    expected += "\nhttp://srv/f.zip\n";
    for (const std::size_t length : {LIMIT - 1, LIMIT, LIMIT + 1}) {
        const std::string longLine(length, 'x');
        const std::string why =
            length > LIMIT ? "line longer than 4 MiB, skipped" : "not a Thunder, FlashGet or qqdl link";
        const std::string name = file("lines.txt", shortLines + longLine + "\n" + THUNDER + "\n");
        const Result fromFile = runCli({"decode", name});
        EXPECT_TRUE(fromFile.out == expected) << length << ": " << lines(fromFile.out).size() << " lines";
        EXPECT_EQ(fromFile.err, name + ":4001: " + why + "\n");

        const Result json = runCli({"decode", "--json", name});
        const std::vector<std::string> records = lines(json.out);
        ASSERT_EQ(records.size(), 4002u) << length;
        const auto skipped = nlohmann::json::parse(records[4000]);
        EXPECT_EQ(skipped["line"], 4001);
        EXPECT_EQ(skipped["error"], why);
        EXPECT_EQ(nlohmann::json::parse(records[4001])["line"], 4002);
#ifndef _WIN32
        // From a pipe, the long line arriving in pieces.
        const Result piped =
            runCliFedInPieces({"decode"}, {shortLines + longLine.substr(0, 100000), longLine.substr(100000, LIMIT / 2),
                                           longLine.substr(100000 + LIMIT / 2) + "\n" + THUNDER + "\n"});
        EXPECT_TRUE(piped.out == expected) << length << ": " << lines(piped.out).size() << " lines";
        EXPECT_EQ(piped.err, "-:4001: " + why + "\n");
#endif
    }
#ifndef _WIN32
    // A CR LF line of exactly the limit, its "\r" and "\n" read apart.
    const Result crlf =
        runCliFedInPieces({"decode"}, {shortLines + std::string(LIMIT, 'x') + "\r", "\n" + THUNDER + "\n"});
    EXPECT_EQ(crlf.err, "-:4001: not a Thunder, FlashGet or qqdl link\n");
    EXPECT_TRUE(crlf.out == expected) << lines(crlf.out).size() << " lines";
#endif
}

TEST_F(Cli, SkipsAByteOrderMarkAtTheStart)
{
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(runCli({"decode", file("links.txt", bom + THUNDER + "\n")}).out, "http://srv/f.zip\n");
    EXPECT_EQ(runCli({"decode"}, bom + THUNDER + "\n").out, "http://srv/f.zip\n");
    EXPECT_EQ(runCli({"encode", "--to", "thunder", file("addresses.txt", bom + "http://srv/f.zip\n")}).out,
              THUNDER + "\n");
    EXPECT_EQ(runCli({"extract", file("page.html", bom + THUNDER)}).out, "http://srv/f.zip\n");
    // Only at the start: anywhere else it is part of a line.
    EXPECT_EQ(runCli({"decode"}, THUNDER + "\n" + bom + THUNDER + "\n").status, 1);
}

TEST_F(Cli, UrlsThatDownloadToolsFetchAsTheyAre)
{
    // GBK stays GBK, percent-encoded; so do blanks; escapes already there stay.
    const std::string links = file(
        "links.txt", CHINESE_GBK_THUNDER + "\n" + vantrel::toQqdlLink(vantrel::Text("http://srv/a b%20c%.zip")).str() +
                         "\n" + CHINESE_UTF8_THUNDER + "\n");
    const std::string expected =
        "http://srv/%D6%D0%CE%C4.zip\nhttp://srv/a%20b%20c%25.zip\nhttp://srv/%E4%B8%AD%E6%96%87.zip\n";
    const Result decoded = runCli({"decode", "--url", links});
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, expected);
    EXPECT_EQ(runCli({"extract", "--url", links}).out, expected);
    const std::string json = runCli({"decode", "--url", "--json", links}).out;
    const auto record = nlohmann::json::parse(json.substr(0, json.find('\n')));
    EXPECT_EQ(record["url"], "http://srv/%D6%D0%CE%C4.zip");
    EXPECT_EQ(record["address"], "http://srv/中文.zip");
}

// An address shows as one line of visible text wherever it is text: line
// breaks would make it two, a CR or ESC would act on the terminal, and a
// direction override would make "/files/<U+202E>exe.piz" show as ".../zip.exe".
TEST_F(Cli, HostileAddressesShowOnOneLine)
{
    const auto hasControl = [](std::string_view text) {
        return std::any_of(text.begin(), text.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return (b < 0x20 && c != '\n') || b == 0x7F;
        });
    };
    std::string links;
    std::string shownLines;
    for (const vantrel::test_support::HostileAddress& row : vantrel::test_support::hostileAddresses()) {
        const std::string link = vantrel::toThunderLink(vantrel::Text(row.address)).str() + "\n";
        EXPECT_EQ(runCli({"decode"}, link).out, row.shown + "\n") << row.name;
        EXPECT_EQ(runCli({"decode", "--unescape"}, link).out, row.shown + "\n") << row.name;
        EXPECT_EQ(nlohmann::json::parse(runCli({"decode", "--json"}, link).out)["address"], row.shown) << row.name;
        EXPECT_FALSE(hasControl(runCli({"decode", "--url"}, link).out)) << row.name;
        EXPECT_EQ(runCli({"decode", "--raw"}, link).out, row.address + "\n") << row.name << ": the bytes as they are";
        links += link;
        shownLines += row.shown + "\n";
    }
    EXPECT_EQ(runCli({"extract"}, links).out, shownLines);
}

// A page's JSON can write ESC and BEL as escapes inside a link: neither the
// addresses nor the messages that quote a link write a control byte (the
// tab is --links' own, between a link and its address).
TEST_F(Cli, ExtractWritesNoControlByteFromHostilePages)
{
    const std::string osc52 = "\\u001b\\u005d52;c;Y3VybA==\\u0007";
    for (const std::string& page : {
             R"({"u":"thunder:\/\/)" + osc52 + "\"}\n",
             R"({"u":"thunder:\/\/QUFodHRwOi8vc3J2L2YuemlwWlo=)" + osc52 + "\"}\n",  // read, with a tail
             R"({"u":"qqdl:\/\/QUFo)" + osc52 + R"(","v":"Flashget:\/\/\u001b[2J\u001b[H"})" + "\n",
             "<a href=\"thunder://QUFo\x1B]0;title\x07\">x</a><a href='fg://\x9B"
             "2J'>y</a>\n"s,
         }) {
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"extract"}, {"extract", "--links"}, {"extract", "--json"}}) {
            std::vector<std::string> withFile = args;
            withFile.push_back(file("page.json", page));
            const Result r = runCli(withFile);
            for (const std::string& out : {r.out, r.err})
                EXPECT_FALSE(std::any_of(out.begin(), out.end(),
                                         [](char c) {
                                             const auto b = static_cast<unsigned char>(c);
                                             return (b < 0x20 && c != '\n' && c != '\t') || b == 0x7F ||
                                                    b == 0x9B;  // --links' tab
                                         }))
                    << args.back() << " on " << page << ": " << out;
        }
    }
}

TEST_F(Cli, EncodeReadsGbkTextAsWellAsUtf8)
{
    const std::string gbkText = "http://srv/\xD6\xD0\xCE\xC4.zip\n";  // as Notepad saves "ANSI" on Chinese Windows
    EXPECT_EQ(runCli({"encode", "--to", "thunder"}, gbkText).out, CHINESE_GBK_THUNDER + "\n");
    EXPECT_EQ(runCli({"encode", "--to", "thunder", "--input-charset", "GBK"}, gbkText).out, CHINESE_GBK_THUNDER + "\n");
    EXPECT_EQ(runCli({"encode", "--to", "thunder", "--charset", "utf-8"}, gbkText).out, CHINESE_UTF8_THUNDER + "\n");
    EXPECT_EQ(runCli({"encode", "--to", "thunder"}, "http://srv/中文.zip\n").out, CHINESE_GBK_THUNDER + "\n");
    // "中文" in UTF-8 is valid GBK too; told it is GBK, encode takes its bytes as they are.
    EXPECT_EQ(
        runCli({"encode", "--to", "thunder", "--input-charset", "gbk", "--charset", "gbk"}, "http://srv/中文.zip\n")
            .out,
        CHINESE_UTF8_THUNDER + "\n");
    // After a byte-order mark the text is UTF-8, even where it is not.
    const Result marked = runCli({"encode", "--to", "thunder", file("a.txt", "\xEF\xBB\xBF" + gbkText)});
    EXPECT_EQ(marked.status, 1);
    EXPECT_NE(marked.err.find(":1: not UTF-8"), std::string::npos) << marked.err;
}

TEST_F(Cli, ExtractKeepsTheFirstOfEachLinkWhenAsked)
{
    const std::string page = file("page.html", THUNDER + " " + CHINESE_GBK_THUNDER + "\n" + THUNDER + "\n");
    EXPECT_EQ(runCli({"extract", page}).out, "http://srv/f.zip\nhttp://srv/中文.zip\nhttp://srv/f.zip\n");
    EXPECT_EQ(runCli({"extract", "--unique", page}).out, "http://srv/f.zip\nhttp://srv/中文.zip\n");
}

TEST_F(Cli, DecodeKeepsLinesThatAreNoLinks)
{
    const std::string list = "http://srv/plain.zip\n" + THUNDER + "\n\nmagnet:?xt=urn:btih:0\nthunder://!!!!\n";
    const Result kept = runCli({"decode", "--keep"}, list);
    EXPECT_EQ(kept.status, 1);  // the broken link is still one
    EXPECT_EQ(kept.out, "http://srv/plain.zip\nhttp://srv/f.zip\n\nmagnet:?xt=urn:btih:0\n\n");
    EXPECT_EQ(kept.err, "-:5: the link's Base64 text is damaged\n");
}

TEST_F(Cli, HelpReadsAsPlainText)
{
    const Result help = runCli({"encode", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--to thunder|flashget|qqdl"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--input-charset auto|gbk|utf-8"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("ENUM"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("{"), std::string::npos) << help.out;
}

#ifndef _WIN32
TEST_F(Cli, WriteFailuresAreReported)
{
    // Output that cannot be written, also that of --help and --version.
    const std::string links = file("links.txt", THUNDER + "\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {"decode", links}}) {
        const Result full = runCliAfter("exec > /dev/full", args);
        EXPECT_EQ(full.status, 2) << args[0];
        EXPECT_EQ(full.err, "vantrel-cli: cannot write the output: No space left on device\n") << args[0];
    }
}

TEST_F(Cli, RunningOutOfMemoryIsReported)
{
    // The least address space in which the program starts at all, and a
    // little more, is far from enough for these lines. (The sanitizers
    // reserve terabytes of address space: no limit suits them.)
    if (SANITIZED)
        GTEST_SKIP() << "a limit on address space stops the sanitizers' runtime";
    long least = 16 << 10;
    while (least < (1 << 20) && runCliAfter("ulimit -v " + std::to_string(least), {"--version"}).status != 0)
        least += 4 << 10;
    ASSERT_LT(least, 1 << 20) << "vantrel-cli --version does not start in 1 GiB of address space";
    const std::string big = file("big.txt", std::string(3 << 20, 'a') + "\n" + std::string(3 << 20, 'b') + "\n");
    const Result starved =
        runCliAfter("ulimit -v " + std::to_string(least + (8 << 10)), {"encode", "--to", "thunder", big});
    EXPECT_EQ(starved.status, 2) << starved.err;
    EXPECT_EQ(starved.err, "vantrel-cli: out of memory\n");
}
#endif

}  // namespace
