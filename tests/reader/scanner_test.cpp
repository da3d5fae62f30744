#include "vantrel/scanner.h"

#include "vantrel/extractor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace vantrel {
namespace {

const std::string THUNDER = "thunder://QUFodHRwOi8vc3J2L2YuemlwWlo=";
const std::string FLASHGET = "Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd";

// Each link found, as "line:link".
std::vector<std::string> scan(std::string_view text, std::size_t pieceSize)
{
    LinkScanner scanner;
    std::vector<FoundLink> found;
    for (std::size_t at = 0; at < text.size(); at += pieceSize)
        scanner.feed(text.substr(at, pieceSize), found);
    scanner.finish(found);
    std::vector<std::string> out;
    for (const FoundLink& f : found)
        out.push_back(std::to_string(f.line) + ":" + (f.tooLong ? "(too long)" : f.link));
    return out;
}

struct Text : test_support::NamedCase {
    std::string text;
    std::vector<std::string> found;
};

class FindsLinks : public ::testing::TestWithParam<Text> {};

TEST_P(FindsLinks, InPiecesOfAnySize)
{
    // Whole, and cut at every size from one byte up: a link split between
    // pieces is found the same.
    for (std::size_t piece : {std::size_t{1000000}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}})
        EXPECT_EQ(scan(GetParam().text, piece), GetParam().found) << "pieces of " << piece;
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, FindsLinks, ::testing::Values(
    Text{"Nothing", "no links here: http://srv/f.zip and thunder without a colon", {}},
    Text{"HtmlAttribute", "<a href=\"" + THUNDER + "\">下载</a>", {"1:" + THUNDER}},
    Text{"HtmlAmpersandStaysForTheReader", "<a href='" + FLASHGET + "&amp;n=f.zip'>", {"1:" + FLASHGET + "&amp;n=f.zip"}},
    Text{"JsonWithEscapedSlashes", R"({"url":"thunder:\/\/QUFodHRwOi8vc3J2L2YuemlwWlo\u003d"})", {"1:" + THUNDER}},
    // ESC, BEL or a blank written as an escape ends the link as the byte would:
    // a terminal that showed the link would act on ESC ] 52 (a clipboard write).
    Text{"JsonEscapedControlsEndTheLink", R"({"u":"thunder:\/\/\u001b\u005d52;c;Y3VybA==\u0007","v":"qqdl:\/\/QQ\u0020x\u0041"})",
         {"1:thunder://", "1:qqdl://QQ"}},
    Text{"ForumPostWithBrackets", "[url=" + THUNDER + "]下载[/url]\n(" + FLASHGET + ")", {"1:" + THUNDER, "2:" + FLASHGET}},
    Text{"ChineseRightAfter", "地址：" + THUNDER + "，谢谢", {"1:" + THUNDER}},
    Text{"AnyCaseAndVariants", "a FLASHGET://x b\nc fg://y d\nqqdl://z thunderxl://w", {"1:FLASHGET://x", "2:fg://y",
                                                                                        "3:qqdl://z", "3:thunderxl://w"}},
    Text{"PercentEncoded", "go?u=thunder%3A%2F%2FQUFo%3D&x=1", {"1:thunder%3A%2F%2FQUFo%3D&x=1"}},
    Text{"NotInsideAWord", "cfg://x 2fg://y xthunder://z", {}},
    Text{"SchemeWithNothingAfterIt", "thunder:// and qqdl://", {"1:thunder://", "1:qqdl://"}},
    Text{"LineNumbersCountEveryBreak", "\n\n\r\n  " + THUNDER, {"4:" + THUNDER}},
    Text{"BreaksCountedInLongStretches", std::string(40, '\n') + std::string(37, 'x') + "\n\n " + THUNDER, {"43:" + THUNDER}}),
    test_support::CaseName());
// clang-format on

TEST(LinkScanner, EndsALinkAtEachByteThatEndsOneWhereverItStands)
{
    // Every byte at each place of the sixteen-byte steps some builds read in.
    const std::string_view listed = "\"'`<>()[]{}|^,";
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<char>(b);
        const bool ends = b <= 0x20 || b >= 0x7F || listed.find(c) != std::string_view::npos;
        for (std::size_t at = 0; at < 32; ++at) {
            const std::string link = "qqdl://" + std::string(at, 'A');
            const std::string rest = std::string(1, c) + "BBBB";
            EXPECT_EQ(scan(link + rest, 1 << 20), std::vector<std::string>{"1:" + (ends ? link : link + rest)})
                << "byte " << b << " after " << at;
        }
    }
}

TEST(LinkScanner, ReportsALinkLongerThanTheLimitWithoutItsBytes)
{
    LinkScanner scanner;
    std::vector<FoundLink> found;
    scanner.feed("qqdl://", found);
    const std::string chunk(1 << 20, 'A');
    for (std::size_t n = 0; n <= LinkScanner::MAX_LINK >> 20; ++n)
        scanner.feed(chunk, found);
    scanner.feed(" " + THUNDER + "\n", found);
    scanner.finish(found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].tooLong);
    EXPECT_TRUE(found[0].link.empty());
    EXPECT_EQ(found[1].link, THUNDER);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// What extract, the page and the extension share: links read in the text's
// order, bare schemes skipped, a link too long handed on without a reading.
TEST(LinkExtractor, ReadsEachLinkFoundInOrder)
{
    LinkExtractor extractor;
    std::vector<std::string> got;
    const auto each = [&](const ExtractedLink& found) {
        got.push_back(std::to_string(found.line) + ":" +
                      (found.tooLong        ? "(too long)"
                       : found.reading.ok() ? found.reading.address
                                            : "(" + std::string(errorKey(found.reading.error)) + ")"));
    };
    extractor.feed("thunder:// links are like " + THUNDER.substr(0, 20), each);
    extractor.feed(THUNDER.substr(20) + "\nqqdl://!!!\n", each);
    extractor.feed("fg://", each);
    extractor.feed(std::string(LinkScanner::MAX_LINK, 'A'), each);
    extractor.finish(each);
    extractor.feed(FLASHGET, each);  // a new text: its lines count from 1
    extractor.finish(each);
    EXPECT_EQ(got,
              (std::vector<std::string>{"1:http://srv/f.zip", "2:(bad-base64)", "3:(too long)", "1:http://srv/f.zip"}));
}

}  // namespace
}  // namespace vantrel
