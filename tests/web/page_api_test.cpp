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

// Expected records follow the library's own link writer.
std::string linkOf(LinkFormat format, std::string_view address)
{
    std::string link;
    writeLink(format, address, link);
    return link;
}

// "http://srv/中文.zip" with GBK bytes, and its links.
const std::string GBK_ADDRESS = "http://srv/\xD6\xD0\xCE\xC4.zip";
// Written from GBK_ADDRESS's GBK bytes; records read from it name charset "gbk" and show the
// address as UTF-8.
const std::string THUNDER = linkOf(LinkFormat::Thunder, GBK_ADDRESS);
const std::string FLASHGET = linkOf(LinkFormat::Flashget, "http://srv/f.zip");

std::string allRecords(Records& records)
{
    std::string json;
    records.json(0, records.size(), json);
    return json;
}

// Feeds text in slices of pieceSize, the last one shorter (11 bytes in pieces of 5 go as 5, 5, 1),
// then calls finish() after the last slice.
std::string extract(std::string_view text, std::size_t pieceSize, std::optional<Charset> charset = {}, bool url = false)
{
    Extractor extractor(charset, url);
    for (std::size_t at = 0; at < text.size(); at += pieceSize)
        extractor.feed(text.substr(at, pieceSize));
    extractor.finish();
    return allRecords(extractor);
}

struct Extraction : test_support::NamedCase {
    std::string text;
    std::string records;
};

class ExtractsAsTheCommandLine : public ::testing::TestWithParam<Extraction> {};

TEST_P(ExtractsAsTheCommandLine, WholeAndInPieces)
{
    // The page feeds pieces cut anywhere; a link cut between them reads the same.
    for (std::size_t piece : {std::size_t{1} << 20, std::size_t{1}, std::size_t{5}})
        EXPECT_EQ(extract(GetParam().text, piece), GetParam().records) << "pieces of " << piece;
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, ExtractsAsTheCommandLine, ::testing::Values(
    Extraction{"NoLink", "nothing here, and thunder:// alone is no link", "[]"},
    Extraction{"GbkAddress", "<a href=\"" + THUNDER + "\">", R"([{"line":1,"format":"thunder","address":"http://srv/中文.zip","charset":"gbk","repairs":[],"error":null,"code":null}])"},
    Extraction{"RepairsNamed", "x\n\"flashget://" + FLASHGET.substr(11) + "\".", R"([{"line":2,"format":"flashget","address":"http://srv/f.zip","charset":"ascii","repairs":["scheme-case"],"error":null,"code":null}])"},
    Extraction{"CannotBeRead", "qqdl://@@@@", R"([{"line":1,"input":"qqdl://@@@@","format":"qqdl","address":null,"charset":null,"repairs":[],"error":"the link's Base64 text is damaged","code":"bad-base64"}])"}),
    test_support::CaseName());
// clang-format on

TEST(Extractor, TheChosenCharsetAndTheUrlForm)
{
    // Charset::Gbk with url true adds "url", the address's GBK bytes D6 D0 CE C4 percent-encoded.
    EXPECT_EQ(extract(THUNDER, 1 << 20, Charset::Gbk, true),
              R"([{"line":1,"format":"thunder","address":"http://srv/中文.zip",)"
              R"("charset":"gbk","url":"http://srv/%D6%D0%CE%C4.zip","repairs":[],"error":null,"code":null}])");
}

TEST(Extractor, ALinkTooLongIsReportedWithoutItsBytes)
{
    // MAX_LINK+1 characters after the scheme, fed in 64 KiB slices so the link spans many feeds;
    // its record has "input":null.
    const std::string huge = "thunder://" + std::string(LinkScanner::MAX_LINK + 1, 'A');
    EXPECT_EQ(extract(huge, 1 << 16),
              R"([{"line":1,"input":null,"format":null,"address":null,"charset":null,"repairs":[],)"
              R"("error":"link longer than 4 MiB, skipped","code":"too-long"}])");
}

TEST(Extractor, KeepsEveryResultAndWritesThoseAskedFor)
{
    // The page counts every result, and asks for the records it shows.
    Extractor extractor(std::nullopt, false);
    extractor.feed(THUNDER + " qqdl://@@@@ \"" + FLASHGET + "\" " + THUNDER.substr(0, 20));
    EXPECT_EQ(extractor.size(), 3u);
    EXPECT_EQ(extractor.failures(), 1u);
    extractor.feed(THUNDER.substr(20));  // the link cut between two pieces
    extractor.finish();
    ASSERT_EQ(extractor.size(), 4u);
    EXPECT_EQ(extractor.failures(), 1u);

    // json() appends, so "earlier" stays in front of the array.
    std::string json = "earlier";  // appended to what is there
    // From index 1, two records: the qqdl and flashget ones, in the order they were found.
    extractor.json(1, 2, json);
    EXPECT_EQ(json, R"(earlier[{"line":1,"input":"qqdl://@@@@","format":"qqdl","address":null,"charset":null,)"
                    R"("repairs":[],"error":"the link's Base64 text is damaged","code":"bad-base64"},)"
                    R"({"line":1,"format":"flashget","address":"http://srv/f.zip","charset":"ascii","repairs":[],)"
                    R"("error":null,"code":null}])");
    const std::string all = allRecords(extractor);
    json.clear();
    extractor.json(3, 10, json);  // as many as there are
    // A start of 3 with a count of 10 gives only the one record left; substr(1) drops its '[' so
    // it can match the end of the full array.
    EXPECT_TRUE(all.ends_with(json.substr(1))) << json;
    EXPECT_TRUE(json.starts_with(R"([{"line":1,"format":"thunder","address":"http://srv/)")) << json;
    json.clear();
    extractor.json(4, 1, json);
    // A start equal to size() gives an empty array.
    EXPECT_EQ(json, "[]");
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
    encoder.encode(GetParam().text, 7);
    EXPECT_EQ(allRecords(encoder), GetParam().records);
}

const std::string UTF8_ADDRESS = "http://srv/中文.zip";

// A text charset left unset makes the encoder find it out, as pageLinks does for a file without a
// byte-order mark; given, it forces one, so the NotUtf8 row's GBK bytes fail as not UTF-8.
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
    // GBK_ADDRESS's bytes are not UTF-8, so this first run fixes the text as GBK; the second run's
    // UTF-8 bytes are then taken as GBK and the link is written from them unchanged, not converted
    // as in the Utf8TextAsGbkBytes row.
    encoder.encode(GBK_ADDRESS, 1);
    encoder.encode(UTF8_ADDRESS, 2);  // valid GBK too: the text is GBK
    ASSERT_EQ(encoder.size(), 2u);
    std::string json;
    encoder.json(1, 1, json);
    EXPECT_NE(json.find(R"("link":")" + linkOf(LinkFormat::Thunder, UTF8_ADDRESS) + "\""), std::string::npos) << json;
}

}  // namespace
}  // namespace vantrel::web
