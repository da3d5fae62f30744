// The records the page shows, as the module writes them: every link found
// and read as vantrel-cli extract reads it, and every line encoded as
// vantrel-cli encode does, in the records of its --json without "file" (and
// without the link where it was read).
#include "page_api.h"

#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "vantrel/links.h"

namespace vantrel::web {
namespace {

using namespace std::string_literals;

std::string linkOf(LinkFormat format, std::string_view address)
{
    std::string link;
    writeLink(format, address, link);
    return link;
}

// "http://srv/中文.zip" with GBK bytes, and its links.
const std::string GBK_ADDRESS = "http://srv/\xD6\xD0\xCE\xC4.zip";
const std::string THUNDER = linkOf(LinkFormat::Thunder, GBK_ADDRESS);
const std::string FLASHGET = linkOf(LinkFormat::Flashget, "http://srv/f.zip");

std::string extract(std::string_view text, std::size_t pieceSize, std::optional<Charset> charset = {}, bool url = false)
{
    Extractor extractor(charset, url);
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += pieceSize) {
        std::string json;
        extractor.feed(text.substr(at, pieceSize), json);
        if (json != "[]")
            out += json;
    }
    std::string json;
    extractor.finish(json);
    if (json != "[]")
        out += json;
    return out;
}

struct Extraction : test_support::NamedCase {
    std::string text;
    std::string records;  // the non-empty arrays, one after the other
};

class ExtractsAsTheCommandLine : public ::testing::TestWithParam<Extraction> {};

TEST_P(ExtractsAsTheCommandLine, WholeAndInPieces)
{
    // The page feeds pieces cut anywhere; a link cut between them reads the same.
    const std::string whole = extract(GetParam().text, 1 << 20);
    EXPECT_EQ(whole, GetParam().records);
    std::string joined;  // in pieces, the records arrive in several arrays
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}}) {
        joined = extract(GetParam().text, piece);
        for (std::size_t at; (at = joined.find("][")) != std::string::npos;)
            joined.replace(at, 2, ",");
        EXPECT_EQ(joined, GetParam().records) << "pieces of " << piece;
    }
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, ExtractsAsTheCommandLine, ::testing::Values(
    Extraction{"NoLink", "nothing here, and thunder:// alone is no link", ""},
    Extraction{"GbkAddress", "<a href=\"" + THUNDER + "\">", R"([{"line":1,"format":"thunder","address":"http://srv/中文.zip","charset":"gbk","repairs":[],"error":null,"code":null}])"},
    Extraction{"RepairsNamed", "x\n\"flashget://" + FLASHGET.substr(11) + "\".", R"([{"line":2,"format":"flashget","address":"http://srv/f.zip","charset":"ascii","repairs":["scheme-case"],"error":null,"code":null}])"},
    Extraction{"CannotBeRead", "qqdl://@@@@", R"([{"line":1,"input":"qqdl://@@@@","format":"qqdl","address":null,"charset":null,"repairs":[],"error":"the link's Base64 text is damaged","code":"bad-base64"}])"}),
    test_support::CaseName());
// clang-format on

TEST(Extractor, TheChosenCharsetAndTheUrlForm)
{
    Extractor extractor(Charset::Gbk, true);
    std::string json;
    extractor.feed(THUNDER, json);
    extractor.finish(json);
    EXPECT_EQ(json, R"([][{"line":1,"format":"thunder","address":"http://srv/中文.zip",)"
                    R"("charset":"gbk","url":"http://srv/%D6%D0%CE%C4.zip","repairs":[],"error":null,"code":null}])");
}

TEST(Extractor, ALinkTooLongIsReportedWithoutItsBytes)
{
    const std::string huge = "thunder://" + std::string(LinkScanner::MAX_LINK + 1, 'A');
    EXPECT_EQ(extract(huge, 1 << 16),
              R"([{"line":1,"input":null,"format":null,"address":null,"charset":null,"repairs":[],)"
              R"("error":"link longer than 4 MiB, skipped","code":"too-long"}])");
}

TEST(Extractor, SaysWhereEachRecordBeginsAndHowManyFailed)
{
    // The page reads a record by where it begins, up to the next one's comma
    // or the array's end, and counts failures without reading any.
    Extractor extractor(std::nullopt, false);
    std::string json = "earlier";  // a result is appended to what is there
    extractor.feed(THUNDER + " qqdl://@@@@ \"" + FLASHGET + "\" " + THUNDER, json);
    ASSERT_EQ(extractor.records(), 3u);
    EXPECT_EQ(extractor.failures(), 1u);
    const std::string_view array = std::string_view(json).substr(std::string_view("earlier").size());
    const std::vector<std::uint32_t>& starts = extractor.starts();
    std::vector<std::string_view> lines;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : array.size() - 1;
        lines.push_back(array.substr(starts[i], end - starts[i]));
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with(R"({"line":1,"format":"thunder","address":"http://srv/)")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(R"({"line":1,"input":"qqdl://@@@@",)")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with(R"({"line":1,"format":"flashget",)")) << lines[2];
    for (std::string_view line : lines)
        EXPECT_TRUE(line.ends_with(R"("code":null})") || line.ends_with(R"("code":"bad-base64"})")) << line;

    // The next call's counts are its own: the link that ran to the end.
    std::string next;
    extractor.finish(next);
    EXPECT_EQ(extractor.records(), 1u);
    EXPECT_EQ(extractor.failures(), 0u);
    EXPECT_EQ(extractor.starts(), std::vector<std::uint32_t>{1});
}

struct Json : test_support::NamedCase {
    std::string bytes;
    std::string json;
};

class WritesJsonStrings : public ::testing::TestWithParam<Json> {};

TEST_P(WritesJsonStrings, ThatJavaScriptParses)
{
    std::string json;
    RecordWriter::appendString(GetParam().bytes, json);
    EXPECT_EQ(json, GetParam().json);
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Strings, WritesJsonStrings, ::testing::Values(
    Json{"Plain", "http://srv/中文.zip", R"("http://srv/中文.zip")"},
    Json{"QuoteAndBackslash", R"(a"b\c)", R"("a\"b\\c")"},
    Json{"ControlBytes", "a\0\n\x1F\x7F"s, R"("a\u0000\n\u001f)" "\x7F\""},
    Json{"NotUtf8", "a\xFF\xD6", R"("a��")"}),
    test_support::CaseName());
// clang-format on

struct Lines : test_support::NamedCase {
    std::string text;
    EncodeOptions options;
    std::string records;
};

class EncodesAsTheCommandLine : public ::testing::TestWithParam<Lines> {};

TEST_P(EncodesAsTheCommandLine, LineByLine)
{
    Encoder encoder(GetParam().options);
    std::string json;
    encoder.encode(GetParam().text, 7, json);
    EXPECT_EQ(json, GetParam().records);
}

const std::string UTF8_ADDRESS = "http://srv/中文.zip";

EncodeOptions options(LinkFormat format, Charset link, std::optional<Charset> text = {})
{
    EncodeOptions o;
    o.format = format;
    o.link = link;
    o.text = text;
    return o;
}

std::string encoded(int line, std::string_view input, std::string_view format, std::string_view address,
                    std::string_view charset, std::string_view link)
{
    return R"({"line":)" + std::to_string(line) + R"(,"input":")" + std::string(input) + R"(","format":")" +
           std::string(format) + R"(","address":")" + std::string(address) + R"(","charset":")" + std::string(charset) +
           R"(","link":")" + std::string(link) + R"(","repairs":[],"error":null,"code":null})";
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, EncodesAsTheCommandLine, ::testing::Values(
    Lines{{"Nothing"}, " \r\n\n", options(LinkFormat::Thunder, Charset::Gbk), "[]"},
    Lines{{"Utf8TextAsGbkBytes"}, "\n " + UTF8_ADDRESS + "\r\n", options(LinkFormat::Thunder, Charset::Gbk), "[" + encoded(8, " " + UTF8_ADDRESS, "thunder", UTF8_ADDRESS, "gbk", THUNDER) + "]"},
    Lines{{"Utf8BytesKept"}, UTF8_ADDRESS, options(LinkFormat::Qqdl, Charset::Utf8), "[" + encoded(7, UTF8_ADDRESS, "qqdl", UTF8_ADDRESS, "utf-8", linkOf(LinkFormat::Qqdl, UTF8_ADDRESS)) + "]"},
    Lines{{"GbkTextFromAFile"}, GBK_ADDRESS + "\nftp://a/b", options(LinkFormat::Flashget, Charset::Gbk), "[" + encoded(7, "http://srv/����.zip", "flashget", UTF8_ADDRESS, "gbk", linkOf(LinkFormat::Flashget, GBK_ADDRESS)) + "," + encoded(8, "ftp://a/b", "flashget", "ftp://a/b", "gbk", linkOf(LinkFormat::Flashget, "ftp://a/b")) + "]"},
    Lines{{"NotUtf8AfterAByteOrderMark"}, "http://srv/\xD6\xD0", options(LinkFormat::Thunder, Charset::Gbk, Charset::Utf8), R"([{"line":7,"input":"http://srv/��","format":"thunder","address":null,"charset":null,"link":null,"repairs":[],"error":"not UTF-8 text","code":"not-utf8"}])"},
    Lines{{"NotGbk"}, "http://srv/\x81", options(LinkFormat::Thunder, Charset::Gbk), R"([{"line":7,"input":"http://srv/�","format":"thunder","address":null,"charset":null,"link":null,"repairs":[],"error":"not GBK text","code":"not-gbk"}])"},
    Lines{{"ZeroPercentEncoded"}, "a\0b"s, options(LinkFormat::Thunder, Charset::Gbk), "[" + encoded(7, R"(a\u0000b)", "thunder", "a%00b", "gbk", linkOf(LinkFormat::Thunder, "a%00b")) + "]"}),
    test_support::CaseName());
// clang-format on

// The page hands a text over a run of lines at a time: what the first runs
// proved holds for the next.
TEST(Encoder, RemembersWhatTheTextProved)
{
    Encoder encoder(options(LinkFormat::Thunder, Charset::Gbk));
    std::string json;
    encoder.encode(GBK_ADDRESS, 1, json);
    json.clear();
    encoder.encode(UTF8_ADDRESS, 2, json);  // valid GBK too: the text is GBK
    EXPECT_NE(json.find(R"("link":")" + linkOf(LinkFormat::Thunder, UTF8_ADDRESS) + "\""), std::string::npos) << json;
}

}  // namespace
}  // namespace vantrel::web
