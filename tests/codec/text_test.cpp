#include "vantrel/text.h"

#include <gtest/gtest.h>

#include "case_name.h"
#include "text_helpers.h"

#include <string>

namespace vantrel {
namespace {

using namespace std::string_literals;

TEST(Text, BuiltFromBytesEndsAtTheFirstZero)
{
    EXPECT_EQ(Text("ab\0c"s), Text("ab"));
    EXPECT_EQ(Text(std::string_view("ab\0c", 4)), Text("ab"));
    EXPECT_EQ(bytesToText("\x61\x62\x00\x63"s), Text("ab"));
    EXPECT_EQ(bytesToText("\0"s), Text());
    EXPECT_EQ(bytesToText("\xD6\xD0"s), Text("\xD6\xD0"));
    EXPECT_EQ(textToBytes(Text("a\xD6\xD0")), "a\xD6\xD0"s);
    EXPECT_EQ(Text(nullptr), Text(""));
}

TEST(Text, CharTextOfZeroIsEmpty)
{
    EXPECT_EQ(textToBytes(charText(0)), ""s);
    EXPECT_EQ(textToBytes(charText(200)), "\xC8"s);
    EXPECT_EQ(charText('A'), Text("A"));
}

TEST(Text, ChineseCharactersCountTwoBytes)
{
    const Text text("\xD6\xD0\xCE\xC4"
                    "ab");  // two GBK characters, then ASCII
    EXPECT_EQ(textLength(text), 6);
    EXPECT_EQ(findText(text, "a"), 5);
    EXPECT_EQ(midText(text, 3, 2), Text("\xCE\xC4"));
}

struct FindCase : test_support::NamedCase {
    Text text;
    Text sought;
    std::ptrdiff_t start;
    std::ptrdiff_t expected;
};

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsTheFirstOccurrenceFromStart)
{
    const FindCase& c = GetParam();
    EXPECT_EQ(findText(c.text, c.sought, c.start), c.expected);
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FindTextTest, ::testing::Values(
    FindCase{"ClosingMarker", "AAftp://x/aZZ", "ZZ", 1, 12},
    FindCase{"EightByteAddress", "AAabcdefghZZ", "ZZ", 1, 11},
    FindCase{"Absent", "AAabcdefgh", "ZZ", 1, -1},
    FindCase{"CaseSensitive", "Thunder://", "thunder://", 1, -1},
    FindCase{"FirstOfSeveral", "xZZyZZ", "ZZ", 1, 2},
    FindCase{"FromStart", "xZZyZZ", "ZZ", 3, 5},
    FindCase{"StartBelowOne", "xZZ", "ZZ", -5, 2},
    FindCase{"StartPastEnd", "xZZ", "ZZ", 9, -1},
    FindCase{"InEmptyText", "", "ZZ", 1, -1},
    FindCase{"EmptySought", "abc", "", 2, 2}),
    test_support::CaseName());
// clang-format on

struct MidCase : test_support::NamedCase {
    Text text;
    std::ptrdiff_t start;
    std::ptrdiff_t count;
    Text expected;
};

class MidTextTest : public ::testing::TestWithParam<MidCase> {};

TEST_P(MidTextTest, TakesAtMostCountBytes)
{
    const MidCase& c = GetParam();
    EXPECT_EQ(midText(c.text, c.start, c.count), c.expected);
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MidTextTest, ::testing::Values(
    MidCase{"TextEndsFirst", "0123456789abcde", 11, 1000, "abcde"},
    MidCase{"StartJustPastEnd", "0123456789abcde", 16, 1000, ""},
    MidCase{"Middle", "0123456789abcde", 3, 2, "23"},
    MidCase{"StartBelowOneCountsFromOne", "abc", 0, 2, "ab"},
    MidCase{"NegativeStart", "abc", -1, 5, "abc"},
    MidCase{"ZeroCount", "abc", 1, 0, ""},
    MidCase{"NegativeCount", "abc", 1, -4, ""}),
    test_support::CaseName());
// clang-format on

TEST(Text, LeftTextTakesTheFirstBytes)
{
    EXPECT_EQ(leftText("abc", 2), Text("ab"));
    EXPECT_EQ(leftText("abc", 9), Text("abc"));
    EXPECT_EQ(leftText("abc", 0), Text());
    EXPECT_EQ(leftText("abc", -3), Text());
}

TEST(Text, ReplaceAllTextReplacesEveryOccurrenceWithoutOverlap)
{
    EXPECT_EQ(replaceAllText("[FLASHGET]x[FLASHGET]", "[FLASHGET]", ""), Text("x"));
    EXPECT_EQ(replaceAllText("aaaa", "aa", "b"), Text("bb"));
    EXPECT_EQ(replaceAllText("aaa", "aa", "b"), Text("ba"));
    EXPECT_EQ(replaceAllText("a.b.c", ".", "::"), Text("a::b::c"));
    EXPECT_EQ(replaceAllText("abc", "x", "y"), Text("abc"));
    EXPECT_EQ(replaceAllText("abc", "", "y"), Text("abc"));
}

TEST(Text, ConcatenationAndEquality)
{
    EXPECT_EQ(Text("AA") + Text("\xD6\xD0") + Text("ZZ"), Text("AA\xD6\xD0ZZ"));
    EXPECT_NE(Text(" "), Text());  // a blank is not empty
    EXPECT_TRUE(Text("").empty());
}

}  // namespace
}  // namespace vantrel
