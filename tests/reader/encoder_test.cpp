/*
 * Tests a LinkEncoder that turns text lines into download links. Each link is read back strictly,
 * so the test compares the address bytes the link carries. Parameterized rows feed several lines
 * through one encoder, so charset evidence from earlier lines decides how later, ambiguous lines
 * are treated. Other tests cover UTF-16 input and the link size limit. The last test hands proved
 * evidence to a second encoder through notice, proved and goOnFrom.
 */
#include "vantrel/encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace vantrel {
namespace {

// The address bytes a link carries, "!key" for an error, "" for a blank line.
std::string outcome(const Encoding& e)
{
    // A blank line yields "", so the expected vectors can list blank lines in place.
    if (e.blank)
        return "";
    if (!e.ok())
        return "!" + std::string(errorKey(e.error));
    // Strict reading accepts only exactly framed links, so a badly framed link shows as
    // "(unreadable link)" rather than as a repaired address.
    const Reading r = readLink(e.link, {.strict = true, .charset = {}});
    return r.ok() ? r.address : "(unreadable link)";
}

const std::string ZHONGWEN_GBK = "\xD6\xD0\xCE\xC4";           // 中文, not UTF-8
const std::string ZHONGWEN_UTF8 = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文, valid GBK too
// These bytes are valid in both charsets, so only evidence from other lines, a byte order mark or
// the options can decide how they are read.
const std::string XIAOSHUO_GBK = "\xD0\xA1\xCB\xB5";           // 小说, also UTF-8 "С˵"
const std::string CAFE_UTF8 = "caf\xC3\xA9";                   // café, also GBK "caf茅"
const std::string CAFE_GBK = "caf\xA8\xA6";

// Fixes the text charset instead of letting the encoder infer it from the lines.
EncodeOptions told(Charset text)
{
    EncodeOptions o;
    o.text = text;
    return o;
}
// Writes UTF-8 into links; by default the Charsets rows expect GBK in the link, as CAFE_UTF8
// coming out as CAFE_GBK shows.
EncodeOptions utf8Links()
{
    EncodeOptions o;
    o.link = Charset::Utf8;
    return o;
}
// In the Raw row, the bytes go into the link unchanged, even when they are invalid in every
// charset.
EncodeOptions raw()
{
    EncodeOptions o;
    o.raw = true;
    return o;
}
// Keeps surrounding blanks instead of trimming them, and a blanks-only line is then not reported
// as blank.
EncodeOptions asTyped()
{
    EncodeOptions o;
    o.asTyped = true;
    return o;
}

// One encoder run: its options, whether a byte order mark came first, the input lines and the
// expected outcome of each line, in order.
struct Lines : test_support::NamedCase {
    EncodeOptions options;
    bool byteOrderMark;
    std::vector<std::string> lines;
    std::vector<std::string> want;
};

class EncodesLines : public ::testing::TestWithParam<Lines> {};

TEST_P(EncodesLines, InOrder)
{
    const Lines& row = GetParam();
    LinkEncoder encoder(row.options);
    // Called before the first line, so all lines are taken as UTF-8 and invalid UTF-8 becomes
    // "!not-utf8".
    if (row.byteOrderMark)
        encoder.startsWithByteOrderMark();
    // The same Encoding is reused for every line, so each outcome is read before the next encode.
    Encoding e;
    std::vector<std::string> got;
    for (const std::string& line : row.lines) {
        encoder.encode(line, e);
        got.push_back(outcome(e));
    }
    EXPECT_EQ(got, row.want);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Charsets, EncodesLines, ::testing::Values(
    Lines{{"ShortGbkWordValidAsUtf8IsGbk"}, {}, false, {XIAOSHUO_GBK, XIAOSHUO_GBK}, {XIAOSHUO_GBK, XIAOSHUO_GBK}},
    Lines{{"CafeAloneReadsAsGbk"}, {}, false, {CAFE_UTF8}, {CAFE_UTF8}},
    Lines{{"NotUtf8ProvesGbk"}, {}, false, {ZHONGWEN_GBK, ZHONGWEN_UTF8}, {ZHONGWEN_GBK, ZHONGWEN_UTF8}},
    Lines{{"Utf8EvidenceProvesUtf8"}, {}, false, {XIAOSHUO_GBK, ZHONGWEN_UTF8, CAFE_UTF8, ZHONGWEN_GBK},
          {XIAOSHUO_GBK, ZHONGWEN_GBK, CAFE_GBK, ZHONGWEN_GBK}},
    Lines{{"ByteOrderMarkMeansUtf8"}, {}, true, {CAFE_UTF8, ZHONGWEN_GBK}, {CAFE_GBK, "!not-utf8"}},
    Lines{{"ToldGbk"}, told(Charset::Gbk), false, {ZHONGWEN_UTF8, "\x80"}, {ZHONGWEN_UTF8, "!not-gbk"}},
    Lines{{"ToldUtf8"}, told(Charset::Utf8), false, {CAFE_UTF8, ZHONGWEN_GBK}, {CAFE_GBK, "!not-utf8"}},
    Lines{{"Utf8InTheLink"}, utf8Links(), false, {ZHONGWEN_UTF8, ZHONGWEN_GBK}, {ZHONGWEN_UTF8, ZHONGWEN_UTF8}},
    Lines{{"NotGbkEither"}, {}, false, {"a\x80"}, {"!not-gbk"}},
    Lines{{"Raw"}, raw(), false, {"\xFF\x80", ZHONGWEN_UTF8}, {"\xFF\x80", ZHONGWEN_UTF8}}),
    test_support::CaseName());

INSTANTIATE_TEST_SUITE_P(Blanks, EncodesLines, ::testing::Values(
    Lines{{"AroundTheAddress"}, {}, false, {" \thttp://a/f.zip \r", " \t\v\f\r", ""}, {"http://a/f.zip", "", ""}},
    Lines{{"AsTyped"}, asTyped(), false, {" a b\t", " "}, {" a b\t", " "}},
    Lines{{"ZerosPercentEncoded"}, {}, false, {std::string("a\0b", 3), std::string("\0", 1) + ZHONGWEN_GBK},
          {"a%00b", "%00" + ZHONGWEN_GBK}}),
    test_support::CaseName());
// clang-format on

TEST(LinkEncoder, WritesDecodedTextInTheLinksCharset)
{
    Encoding e;
    EncodeOptions flashget = asTyped();
    flashget.format = LinkFormat::Flashget;
    LinkEncoder gbk(flashget);
    // Length 7 keeps the embedded NUL and counts the emoji as two UTF-16 units. The NUL becomes
    // %00, and the emoji has no GBK form, so it is percent-encoded as its UTF-8 bytes F0 9F 98 80.
    gbk.encode(std::u16string_view(u" 中文\0😀 ", 7), e);
    EXPECT_EQ(outcome(e), " " + ZHONGWEN_GBK + "%00%F0%9F%98%80 ");
    EXPECT_TRUE(e.link.starts_with("Flashget://"));
    LinkEncoder utf8(utf8Links());
    // Six units: the lone surrogate D800 becomes U+FFFD (EF BF BD), and the tab and the carriage
    // return are trimmed.
    utf8.encode(std::u16string_view(u"\t中文\xD800\0\r", 6), e);
    EXPECT_EQ(outcome(e), ZHONGWEN_UTF8 + "\xEF\xBF\xBD%00");
    utf8.encode(u" \t", e);
    EXPECT_TRUE(e.blank);
}

TEST(LinkEncoder, RefusesALinkLongerThanAnyReaderTakes)
{
    // "thunder://" and the Base64 of "AA", the address and "ZZ": 2 bytes short
    // of the limit, which the next byte of address passes.
    const std::string longest((MAX_LINK_SIZE - 10) / 4 * 3 - 4, 'a');
    Encoding e;
    LinkEncoder encoder;
    encoder.encode(longest, e);
    EXPECT_EQ(e.link.size(), MAX_LINK_SIZE - 2);
    encoder.encode(longest + "a", e);
    EXPECT_EQ(e.error, EncodeError::LinkTooLong);
    EXPECT_TRUE(e.link.empty());
    LinkEncoder typed(asTyped());
    typed.encode(longest + "aaaa", e);
    EXPECT_TRUE(e.ok());
}

// An input encoded by several encoders: each goes on from what the lines
// before its own proved, and reads them as one encoder would.
TEST(LinkEncoder, GoesOnFromAProofNoticedElsewhere)
{
    const std::vector<std::string> lines{"http://a/f.zip", XIAOSHUO_GBK, ZHONGWEN_UTF8, CAFE_UTF8, XIAOSHUO_GBK};
    LinkEncoder whole;
    Encoding e;
    std::vector<std::string> want;
    for (const std::string& line : lines) {
        whole.encode(line, e);
        want.push_back(e.link);
    }
    // The cut runs from 0 to lines.size() inclusive, so the watcher sees no lines, then every
    // prefix, then all lines. Each time, the second encoder must still match the single encoder
    // link for link.
    for (std::size_t cut = 0; cut <= lines.size(); ++cut) {
        LinkEncoder watcher;
        for (std::size_t i = 0; i < cut; ++i)
            watcher.notice(lines[i]);
        LinkEncoder rest;
        rest.goOnFrom(watcher.proved());
        for (std::size_t i = cut; i < lines.size(); ++i) {
            rest.encode(lines[i], e);
            EXPECT_EQ(e.link, want[i]) << "cut before line " << cut << ", line " << i;
        }
    }
}

}  // namespace
}  // namespace vantrel
