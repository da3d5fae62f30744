// One table of conversions for every backend of the GBK converter: ICU's on
// Linux, the Windows code page API's on Windows. Where the two code pages
// differ, the row says what each gives.
#include "vantrel/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "case_name.h"
#include "gbk_backend.h"

#ifdef VANTREL_TEST_WITH_ICU
#include <unicode/uchar.h>
#endif

namespace vantrel {
namespace {

using namespace std::string_literals;

#ifdef _WIN32
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

std::u16string utf16(std::string_view utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (std::size_t k = 1; k < n; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

// `start`, then `unit` `count` times. Built by appending: GCC 12 warns
// wrongly (-Wrestrict) about prepending to a string at -O2 and above.
std::string repeated(std::string start, std::string_view unit, int count)
{
    for (int i = 0; i < count; ++i)
        start += unit;
    return start;
}

struct ToGbk : test_support::NamedCase {
    std::string utf8;
    std::string gbk;
};

class UnicodeToGbk : public ::testing::TestWithParam<ToGbk> {};

TEST_P(UnicodeToGbk, FromUtf8AndUtf16)
{
    GbkConverter converter;
    ASSERT_TRUE(converter.available());
    std::string fromUtf8 = "kept ";
    EXPECT_TRUE(converter.appendGbkFromUtf8(GetParam().utf8, fromUtf8));
    EXPECT_EQ(fromUtf8, "kept " + GetParam().gbk);
    std::string fromUtf16;
    converter.appendGbk(utf16(GetParam().utf8), fromUtf16);
    EXPECT_EQ(fromUtf16, GetParam().gbk);
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, UnicodeToGbk, ::testing::Values(
    ToGbk{"Empty", "", ""},
    ToGbk{"Ascii", "http://srv/f.zip?a=1&b=2", "http://srv/f.zip?a=1&b=2"},
    ToGbk{"Chinese", "下载/中文.txt", "\xCF\xC2\xD4\xD8/\xD6\xD0\xCE\xC4.txt"},
    ToGbk{"QuestionMarkStays", "a?b", "a?b"},
    ToGbk{"EuroSign", "€", "\x80"},
    ToGbk{"UserDefinedArea", "\uE000", "\xAA\xA1"},
    // Both write 0xFF; Windows reads it as no character, so it keeps the
    // character whole (ICU reads 0xFF back as U+F8F5).
    ToGbk{"PrivateUseF8F5", "\uF8F5", WINDOWS ? "%EF%A3%B5" : "\xFF"},
    // Outside GBK: UTF-8 bytes, percent-encoded, never "?" or a look-alike.
    ToGbk{"Emoji", "a😀b", "a%F0%9F%98%80b"},
    ToGbk{"PlaneTwoIdeograph", "𠀀", "%F0%A0%80%80"},
    ToGbk{"Hangul", "한", "%ED%95%9C"},
    ToGbk{"MixedWithChinese", "中😀文", "\xD6\xD0%F0%9F%98%80\xCE\xC4"},
    ToGbk{"Zero", "a\0b"s, "a%00b"},
    ToGbk{"ZeroInALongRun", "http://a/\0bcdefghijklmnopqrstu"s, "http://a/%00bcdefghijklmnopqrstu"},
    ToGbk{"LongChinese", repeated(std::string(3000, 'x'), "中", 3000),
          repeated(std::string(3000, 'x'), "\xD6\xD0", 3000)},
    // A character refused deep in a long text, as a pair cut by where
    // converters take their pieces (8192 units is one of them).
    ToGbk{"EmojiInALongText", repeated("", "中", 8191) + "😀" + repeated("", "文", 100),
          repeated("", "\xD6\xD0", 8191) + "%F0%9F%98%80" + repeated("", "\xCE\xC4", 100)}),
    test_support::CaseName());
// clang-format on

TEST(UnicodeToGbk, BrokenUnicodeBecomesAPercentEncodedReplacementCharacter)
{
    GbkConverter converter;
    std::string gbk;
    converter.appendGbk(u"x\xD800y", gbk);                              // a lone high surrogate
    converter.appendGbk(std::u16string(u"z") + char16_t(0xD83D), gbk);  // one at the end
    EXPECT_FALSE(converter.appendGbkFromUtf8("\xFF|\xE4\xB8", gbk));    // bytes that are not UTF-8
    EXPECT_EQ(gbk, "x%EF%BF%BDyz%EF%BF%BD%EF%BF%BD|%EF%BF%BD");
}

struct FromGbk : test_support::NamedCase {
    std::string gbk;
    std::string utf8;
};

class GbkToUnicode : public ::testing::TestWithParam<FromGbk> {};

TEST_P(GbkToUnicode, ToUtf8AndUtf16)
{
    GbkConverter converter;
    std::string utf8 = "kept ";
    converter.appendUtf8(GetParam().gbk, utf8);
    EXPECT_EQ(utf8, "kept " + GetParam().utf8);

    std::u16string units(GetParam().gbk.size(), u'#');
    const char16_t* end = converter.toUtf16(GetParam().gbk, units.data());
    units.resize(static_cast<std::size_t>(end - units.data()));
    EXPECT_EQ(units, utf16(GetParam().utf8));
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, GbkToUnicode, ::testing::Values(
    FromGbk{"Empty", "", ""},
    FromGbk{"Chinese", "http://srv/\xD6\xD0\xCE\xC4.txt", "http://srv/中文.txt"},
    FromGbk{"Zero", "a\0b"s, "a\0b"s},
    FromGbk{"BadTrailByte", "\x81\x30z", "\uFFFD0z"},
    FromGbk{"LeadByteAtTheEnd", "ab\xD6", "ab\uFFFD"},
    FromGbk{"LeadByteAlone", "\x81", "\uFFFD"},
    FromGbk{"DeleteCharacter", "a\x7F", "a\x7F"},
    FromGbk{"UserDefinedArea", "\xAA\xA1", "\uE000"},
    // Bytes no GBK character begins with. Both code pages read 0x80 as the
    // euro sign; 0xFF, ICU as U+F8F5, Windows as no character.
    FromGbk{"Byte80", "\x80", "\u20AC"},
    FromGbk{"ByteFF", "\xFF", WINDOWS ? "\uFFFD" : "\uF8F5"},
    FromGbk{"LeadByteBeforeFF", "\x81\xFF", WINDOWS ? "\uFFFD\uFFFD" : "\uFFFD\uF8F5"},
    FromGbk{"LongWithAnOddStart", repeated("x", "\xD6\xD0", 5000), repeated("x", "中", 5000)},
    // Bytes refused deep in a long text, where a 16384-byte piece would end
    // between the lead byte and the byte after it.
    FromGbk{"BadTrailByteInALongText", repeated("x", "\xD6\xD0", 8191) + "\x81\x30" + repeated("", "\xCE\xC4", 100),
            repeated("x", "中", 8191) + "\uFFFD0" + repeated("", "文", 100)}),
    test_support::CaseName());
// clang-format on

TEST(GbkConverter, RoundTripsEveryGbkCharacter)
{
    GbkConverter converter;
    std::u16string gbkChars;
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string one;
        converter.appendGbk(std::u16string(1, static_cast<char16_t>(c)), one);
        if (c == u'%' || one.front() != '%')
            gbkChars += static_cast<char16_t>(c);
    }
    EXPECT_GT(gbkChars.size(), 21000u) << "GBK holds more than 21000 characters";

    std::string gbk;
    converter.appendGbk(gbkChars, gbk);
    std::u16string back(gbk.size(), u'#');
    back.resize(static_cast<std::size_t>(converter.toUtf16(gbk, back.data()) - back.data()));
    EXPECT_TRUE(back == gbkChars);
}

// The converter keeps what the system's converter makes of each character:
// the whole of Unicode's first plane comes out as the system writes each of
// its characters (GBK is stateless), what it lacks percent-encoded, from
// UTF-16 and from UTF-8 alike, the first time and once known.
TEST(GbkConverter, GivesWhatTheSystemConverterGives)
{
    std::unique_ptr<detail::GbkBackend, detail::GbkBackendDeleter> system(detail::openGbkBackend());
    ASSERT_TRUE(system);
    std::u16string text;
    std::string expected;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        text += static_cast<char16_t>(c);
        const std::uint16_t bytes =
            c < 0x80 ? static_cast<std::uint16_t>(c) : detail::gbkBytesOf(*system, static_cast<char16_t>(c));
        if (bytes == detail::NO_GBK_BYTES)
            appendPercentEncoded(c, expected);
        else if (bytes < 0x100)
            expected += static_cast<char>(bytes);
        else
            expected.append({static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF)});
    }

    GbkConverter converter;
    for (int pass = 0; pass < 2; ++pass) {  // asking, then known
        std::string gbk;
        converter.appendGbk(text, gbk);
        EXPECT_TRUE(gbk == expected) << "pass " << pass;
    }
    std::string utf8;
    appendUtf8(text, utf8);
    std::string fromUtf8;
    EXPECT_TRUE(GbkConverter().appendGbkFromUtf8(utf8, fromUtf8));
    EXPECT_TRUE(fromUtf8 == expected);
}

// GBK to Unicode the same way: every two-byte sequence, in one text where
// each leans on its neighbours, and random bytes, read as the system's
// converter reads them in one go.
TEST(GbkConverter, ReadsBytesAsTheSystemConverterReadsThem)
{
    std::string text = "a";
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            text += static_cast<char>(lead);
            text += static_cast<char>(trail);
        }
        text += static_cast<char>(lead);  // shifts the pairs by one from here on
    }
    std::mt19937 random(8);
    for (int i = 0; i < 1 << 18; ++i)
        text += static_cast<char>(random() % 3 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
    std::unique_ptr<detail::GbkBackend, detail::GbkBackendDeleter> system(detail::openGbkBackend());
    ASSERT_TRUE(system);
    std::u16string expected(text.size(), u'#');
    expected.resize(static_cast<std::size_t>(detail::gbkToUtf16(*system, text, expected.data()) - expected.data()));

    // UTF-8 straight from GBK, as the command line and the windows read it, says the same.
    std::string expectedUtf8;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        char32_t c = expected[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < expected.size() && expected[i + 1] >= 0xDC00 &&
            expected[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (expected[++i] - 0xDC00u);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        std::string percent;  // percent-encoded UTF-8, decoded back to bytes
        appendPercentEncoded(c, percent);
        for (std::size_t k = 0; k < percent.size(); k += 3)
            expectedUtf8 += static_cast<char>(std::stoi(percent.substr(k + 1, 2), nullptr, 16));
    }
    GbkConverter converter;
    for (int pass = 0; pass < 2; ++pass) {  // learning, then known
        std::u16string units(text.size(), u'#');
        units.resize(static_cast<std::size_t>(converter.toUtf16(text, units.data()) - units.data()));
        EXPECT_TRUE(units == expected) << "pass " << pass;
        std::string utf8;
        converter.appendUtf8(text, utf8);
        EXPECT_TRUE(utf8 == expectedUtf8) << "pass " << pass;
    }
}

TEST(GbkConverter, OpensOnFirstUse)
{
    EXPECT_TRUE(GbkConverter::systemHasGbk());
    GbkConverter converter;
    std::string gbk;
    converter.appendGbk(u"中", gbk);
    EXPECT_EQ(gbk, "\xD6\xD0");
    GbkConverter moved = std::move(converter);
    EXPECT_TRUE(moved.available());
}

struct Detection : test_support::NamedCase {
    std::string bytes;
    Charset charset;
};

class DetectsCharset : public ::testing::TestWithParam<Detection> {};

TEST_P(DetectsCharset, AsTheRulesSay)
{
    EXPECT_EQ(detectCharset(GetParam().bytes), GetParam().charset);
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, DetectsCharset, ::testing::Values(
    Detection{"Empty", "", Charset::Ascii},
    Detection{"Ascii", "http://srv/f.zip", Charset::Ascii},
    Detection{"Utf8", "http://srv/\xE4\xB8\xAD\xE6\x96\x87", Charset::Utf8},
    Detection{"Utf8FourBytes", "\xF0\x9F\x98\x80", Charset::Utf8},
    Detection{"Gbk", "http://srv/\xD6\xD0\xCE\xC4", Charset::Gbk},
    Detection{"GbkWithAsciiTrailByte", "\x81\x40", Charset::Gbk},
    Detection{"OverlongUtf8IsGbk", "\xC0\x80", Charset::Gbk},
    Detection{"Utf8SurrogateIsNeither", "\xED\xA0\x80", Charset::Binary},
    Detection{"Byte80", "a\x80", Charset::Binary},
    Detection{"ByteFF", "\xFF\xFE", Charset::Binary},
    Detection{"GbkLeadByteAtTheEnd", "\xD6\xD0\xD6", Charset::Binary},
    Detection{"Utf8TooHigh", "\xF4\x90\x80\x80", Charset::Binary},
    // GBK words that are valid UTF-8 too stay GBK: "小说" is not "С˵", "一" not "һ".
    Detection{"GbkWordThatIsTwoByteUtf8", "http://a.com/\xD0\xA1\xCB\xB5.txt", Charset::Gbk},
    Detection{"GbkCharacterThatIsTwoByteUtf8", "\xD2\xBB", Charset::Gbk},
    Detection{"GbkWordThatIsUtf8WithHangul", "\xEC\xBA\xB7\xE9\xB9\xA1", Charset::Gbk},  // "旌烽埂", not "캷鹡"
    Detection{"Utf8ThatReadsAsGbkTooStaysGbk", "caf\xC3\xA9", Charset::Gbk},                 // "caf茅"
    // UTF-8 words whose GBK reading is not plain GB2312 text.
    Detection{"Utf8Chinese", "\xE4\xB8\x8B\xE8\xBD\xBD", Charset::Utf8},                          // 下载
    Detection{"Utf8Japanese", "\xE3\x83\x80\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89",
              Charset::Utf8},                                                                   // ダウンロード
    // One whose GBK reading is plain GB2312 too, but whose UTF-8 reading is all CJK.
    Detection{"Utf8ChineseThatReadsAsGb2312Too", "\xE4\xBA\xBA\xE4\xBB\xAC", Charset::Utf8},           // 人们
    Detection{"Utf8Kanji", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", Charset::Utf8},                 // 日本語
    Detection{"Utf8Russian", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", Charset::Utf8},   // Москва
    Detection{"Utf8Greek", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", Charset::Utf8}),  // Ελλάδα
    test_support::CaseName());
// clang-format on

TEST(Charset, PlainAsciiHoldsNoZeroAndNoHighByte)
{
    // Every length around the sixteen- and thirty-two-byte steps, a bad byte in every place.
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string clean(n, 'a');
        EXPECT_TRUE(isPlainAscii(clean)) << n;
        for (std::size_t at = 0; at < n; ++at) {
            for (const char bad : {'\0', '\x80', '\xFF'}) {
                std::string text = clean;
                text[at] = bad;
                EXPECT_FALSE(isPlainAscii(text)) << "length " << n << ", byte " << at;
            }
        }
    }
    EXPECT_TRUE(isPlainAscii("\x01 \x7F"));
}

TEST(Charset, Names)
{
    EXPECT_EQ(charsetName(Charset::Utf8), "utf-8");
    EXPECT_EQ(charsetName(Charset::Binary), "binary");
}

#ifdef VANTREL_TEST_WITH_ICU
// The hidden characters are Unicode 15.0's categories Cc (but the tab, CR
// and LF), Cf, Zl and Zp, as ICU has them (characters added since aside).
TEST(Charset, HiddenCharactersAreUnicodesControlsFormatCharactersAndSeparators)
{
    const UVersionInfo unicode15 = {15, 0, 0, 0};
    int hidden = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        UVersionInfo age;
        u_charAge(c, age);
        if (std::memcmp(age, unicode15, sizeof age) > 0)
            continue;
        const auto type = static_cast<UCharCategory>(u_charType(c));
        const bool expected = (type == U_CONTROL_CHAR && c != '\t' && c != '\n' && c != '\r') ||
                              type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
        EXPECT_EQ(isHiddenCharacter(static_cast<char32_t>(c)), expected) << std::hex << c;
        hidden += expected;
    }
    EXPECT_EQ(hidden, 62 + 170 + 2) << "Unicode 15.0 has 65 controls, 170 format characters and 2 separators";
}
#endif

TEST(Charset, Utf8WithReplacements)
{
    std::string out;
    appendUtf8Replacing("a\xE4\xB8\xAD\xFF\xE4\xB8z\xF0\x9F\x98\x80", out);
    EXPECT_EQ(out, "a中\uFFFD\uFFFDz😀");
}

}  // namespace
}  // namespace vantrel
