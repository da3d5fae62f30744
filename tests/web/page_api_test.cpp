// The records the page shows, as the module writes them: every link found
// and read as vantrel-cli extract reads it, and every line encoded as
// vantrel-cli encode does.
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
    Extraction{"GbkAddress", "<a href=\"" + THUNDER + "\">", R"([{"line":1,"format":"thunder","address":"http://srv/中文.zip","charset":"gbk","repairs":[]}])"},
    Extraction{"RepairsNamed", "x\n\"flashget://" + FLASHGET.substr(11) + "\".", R"([{"line":2,"format":"flashget","address":"http://srv/f.zip","charset":"ascii","repairs":["scheme-case"]}])"},
    Extraction{"CannotBeRead", "qqdl://@@@@", R"([{"line":1,"link":"qqdl://@@@@","format":"qqdl","repairs":[],"error":"bad-base64","message":"the link's Base64 text is damaged"}])"}),
    test_support::CaseName());
// clang-format on

TEST(Extractor, TheChosenCharsetAndTheUrlForm)
{
    Extractor extractor(Charset::Gbk, true);
    std::string json;
    extractor.feed(THUNDER, json);
    extractor.finish(json);
    EXPECT_EQ(json, R"([][{"line":1,"format":"thunder","address":"http://srv/中文.zip",)"
                    R"("url":"http://srv/%D6%D0%CE%C4.zip","charset":"gbk","repairs":[]}])");
}

TEST(Extractor, ALinkTooLongIsReportedWithoutItsBytes)
{
    const std::string huge = "thunder://" + std::string(LinkScanner::MAX_LINK + 1, 'A');
    EXPECT_EQ(extract(huge, 1 << 16),
              R"([{"line":1,"link":null,"error":"too-long","message":"link longer than 4 MiB, skipped"}])");
}

struct Json : test_support::NamedCase {
    std::string bytes;
    std::string json;
};

class WritesJsonStrings : public ::testing::TestWithParam<Json> {};

TEST_P(WritesJsonStrings, ThatJavaScriptParses)
{
    std::string json;
    appendJsonString(GetParam().bytes, json);
    EXPECT_EQ(json, GetParam().json);
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Strings, WritesJsonStrings, ::testing::Values(
    Json{"Plain", "http://srv/中文.zip", R"("http://srv/中文.zip")"},
    Json{"QuoteAndBackslash", R"(a"b\c)", R"("a\"b\\c")"},
    Json{"ControlBytes", "a\0\n\x1F\x7F"s, R"("a\u0000\u000a\u001f)" "\x7F\""},
    Json{"NotUtf8", "a\xFF\xD6", R"("a��")"}),
    test_support::CaseName());
// clang-format on

struct Encoding : test_support::NamedCase {
    std::string text;
    LinkFormat format;
    Charset charset;
    bool utf8Text;
    std::string records;
};

class EncodesAsTheCommandLine : public ::testing::TestWithParam<Encoding> {};

TEST_P(EncodesAsTheCommandLine, LineByLine)
{
    GbkConverter gbk;
    std::string json;
    encodeLines(GetParam().text, 7, GetParam().format, GetParam().charset, GetParam().utf8Text, gbk, json);
    EXPECT_EQ(json, GetParam().records);
}

const std::string UTF8_ADDRESS = "http://srv/中文.zip";

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, EncodesAsTheCommandLine, ::testing::Values(
    Encoding{"Nothing", " \r\n\n", LinkFormat::Thunder, Charset::Gbk, false, "[]"},
    Encoding{"Utf8TextAsGbkBytes", "\n " + UTF8_ADDRESS + "\r\n", LinkFormat::Thunder, Charset::Gbk, false, R"([{"line":8,"input":")" + UTF8_ADDRESS + R"(","format":"thunder","link":")" + linkOf(LinkFormat::Thunder, GBK_ADDRESS) + R"(","charset":"gbk","error":null,"message":null}])"},
    Encoding{"Utf8BytesKept", UTF8_ADDRESS, LinkFormat::Qqdl, Charset::Utf8, false, R"([{"line":7,"input":")" + UTF8_ADDRESS + R"(","format":"qqdl","link":")" + linkOf(LinkFormat::Qqdl, UTF8_ADDRESS) + R"(","charset":"utf-8","error":null,"message":null}])"},
    Encoding{"GbkTextFromAFile", GBK_ADDRESS + "\nftp://a/b", LinkFormat::Flashget, Charset::Gbk, false, R"([{"line":7,"input":")" + UTF8_ADDRESS + R"(","format":"flashget","link":")" + linkOf(LinkFormat::Flashget, GBK_ADDRESS) + R"(","charset":"gbk","error":null,"message":null},{"line":8,"input":"ftp://a/b","format":"flashget","link":")" + linkOf(LinkFormat::Flashget, "ftp://a/b") + R"(","charset":"gbk","error":null,"message":null}])"},
    Encoding{"NotUtf8AfterAByteOrderMark", "http://srv/\xD6\xD0", LinkFormat::Thunder, Charset::Gbk, true, R"([{"line":7,"input":"http://srv/��","format":"thunder","link":null,"charset":"gbk","error":"not-utf8","message":"not UTF-8 text"}])"},
    Encoding{"NotGbk", "http://srv/\x81", LinkFormat::Thunder, Charset::Gbk, false, R"([{"line":7,"input":"http://srv/�","format":"thunder","link":null,"charset":"gbk","error":"not-gbk","message":"not GBK text"}])"},
    Encoding{"ZeroPercentEncoded", "a\0b"s, LinkFormat::Thunder, Charset::Gbk, false, R"([{"line":7,"input":"a\u0000b","format":"thunder","link":")" + linkOf(LinkFormat::Thunder, "a%00b") + R"(","charset":"gbk","error":null,"message":null}])"}),
    test_support::CaseName());
// clang-format on

}  // namespace
}  // namespace vantrel::web
