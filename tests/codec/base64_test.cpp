/*
 * Checks the library's Base64 encoder and decoder on RFC 4648 vectors, on a table of lenient
 * inputs, and on random data compared with the literal reference coder. Every vector goes through
 * the Text-returning forms, the forms that refill a std::string, and the raw-buffer forms sized by
 * base64EncodedSize and base64DecodedCapacity, so all three must agree. The expected decoder
 * output leaves out zero bytes, which withoutZeros applies to the bytes each test expects.
 * isStrictBase64 is checked to accept encoder output and to reject each lenient form listed.
 */
#include "vantrel/base64.h"

#include <gtest/gtest.h>

#include "case_name.h"

#include <algorithm>
#include <memory>
#include <string>

#include "literal_codec.h"
#include "random_inputs.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

// Gives what the decoder is expected to return for bytes that contain zeros, e.g. "\0\xFF" becomes
// "\xFF", as in the LeadingZeroByte case.
std::string withoutZeros(std::string bytes)
{
    std::erase(bytes, '\0');
    return bytes;
}

// A Base64 text and its bytes, as any RFC 4648 coder has them.
struct Vector : test_support::NamedCase {
    // Held as std::string so that embedded zero bytes count toward the length that is encoded.
    std::string bytes;
    const char* base64;
};

class StandardVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(StandardVectors, EncodeDecodeAndBothRoundTrips)
{
    const Vector& v = GetParam();
    EXPECT_EQ(base64Encode(v.bytes), Text(v.base64));
    EXPECT_EQ(base64Decode(v.base64), withoutZeros(v.bytes));
    EXPECT_EQ(base64Decode(base64Encode(v.bytes)), withoutZeros(v.bytes));
    EXPECT_EQ(base64Encode(base64Decode(v.base64)), Text(v.base64)) << "holds for vectors without zero bytes";
}

TEST_P(StandardVectors, BulkFormsGiveTheSameBytes)
{
    const Vector& v = GetParam();
    std::string reused(100, '#');  // longer than any vector: it must shrink
    // The refill form must replace the stale contents, not append to them.
    base64Encode(v.bytes, reused);
    EXPECT_EQ(reused, v.base64);
    base64Decode(v.base64, reused);
    EXPECT_EQ(reused, withoutZeros(v.bytes));

    const std::string_view text(v.base64);
    // The buffer has exactly base64EncodedSize bytes, so the returned end pointer must be its last
    // position plus one: for "foob", 4 bytes give the 8 characters of "Zm9vYg==".
    std::string buffer(base64EncodedSize(v.bytes.size()), '#');
    EXPECT_EQ(base64Encode(v.bytes, buffer.data()), buffer.data() + buffer.size());
    EXPECT_EQ(buffer, v.base64);
    // The capacity only bounds the output; the returned end pointer gives the real decoded length
    // that the buffer is cut to.
    buffer.assign(base64DecodedCapacity(text.size()), '#');
    buffer.resize(static_cast<std::size_t>(base64Decode(text, buffer.data()) - buffer.data()));
    EXPECT_EQ(buffer, withoutZeros(v.bytes));
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Rfc4648, StandardVectors, ::testing::Values(
    Vector{"Empty", "", ""},
    Vector{"f", "f", "Zg=="},
    Vector{"fo", "fo", "Zm8="},
    Vector{"foo", "foo", "Zm9v"},
    Vector{"foob", "foob", "Zm9vYg=="},
    Vector{"fooba", "fooba", "Zm9vYmE="},
    Vector{"foobar", "foobar", "Zm9vYmFy"}),
    test_support::CaseName());
// clang-format on

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Links, StandardVectors, ::testing::Values(
    Vector{"OneByte", "A", "QQ=="},
    Vector{"TwoBytes", "AB", "QUI="},
    Vector{"ThreeBytes", "ABC", "QUJD"},
    Vector{"FourBytes", "ABCD", "QUJDRA=="},
    Vector{"ThunderWrapped", "AAabcZZ", "QUFhYmNaWg=="},
    Vector{"ThunderWrappedFtp", "AAftp://x/1.zipZZ", "QUFmdHA6Ly94LzEuemlwWlo="},
    Vector{"FlashgetWrapped", "[FLASHGET]abc[FLASHGET]", "W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0="},
    Vector{"GbkDoubleByte", "AA\xD6\xD0ZZ", "QUHW0Fpa"},
    Vector{"AllOnes", "\xFF\xFF\xFF", "////"}),
    test_support::CaseName());
// clang-format on

TEST(Base64Encode, EmptyAndNullViewsGiveTheEmptyText)
{
    // A default view's data() is null: nothing may be copied from it.
    EXPECT_EQ(base64Encode(std::string_view{}), Text());
    // A zero-length view whose data is not null must also give the empty text.
    EXPECT_EQ(base64Encode(std::string_view("x", 0)), Text());
    std::string reused = "old";
    base64Encode(std::string_view{}, reused);
    EXPECT_EQ(reused, "");
    base64Decode(std::string_view{}, reused);
    EXPECT_EQ(reused, "");
    char untouched = '#';
    // On empty input the raw-buffer forms write nothing and return the pointer they were given,
    // which the '#' check confirms.
    EXPECT_EQ(base64Encode(std::string_view{}, &untouched), &untouched);
    EXPECT_EQ(base64Decode(std::string_view{}, &untouched), &untouched);
    EXPECT_EQ(untouched, '#');
}

TEST(Base64Encode, EncodesZeroBytesLikeAnyOther)
{
    // The s suffix keeps the zero bytes inside the strings; plain "\0" would be an empty C string.
    EXPECT_EQ(base64Encode("\0"s), Text("AA=="));
    EXPECT_EQ(base64Encode("\0\0\0"s), Text("AAAA"));
    EXPECT_EQ(base64Encode("\0\xFF"s), Text("AP8="));
}

// Inputs no strict decoder accepts, and what the links in circulation expect of them.
struct Lenient : test_support::NamedCase {
    // The fields are in the opposite order from Vector: the text comes first and the expected
    // bytes second.
    const char* base64;
    std::string bytes;
};

class LenientDecoding : public ::testing::TestWithParam<Lenient> {};

TEST_P(LenientDecoding, DecodesAsLinksExpect)
{
    EXPECT_EQ(base64Decode(GetParam().base64), GetParam().bytes);
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, LenientDecoding, ::testing::Values(
    Lenient{"LengthThree", "QUI", ""},
    Lenient{"LengthSeven", "QUJDRA=", ""},
    Lenient{"Unpadded", "QUFhYmNaWg", ""},
    Lenient{"TrailingLineFeed", "QUJD\n", ""},
    Lenient{"LowerCaseIsOtherData", "qujd", "\xAA\xE8\xDD"},
    Lenient{"QuestionMarkAsPlus", "QU?D", "\x41\x4F\x83"},
    Lenient{"BlankAsPlus", "QU D", "\x41\x4F\x83"},
    Lenient{"UrlSafeMinusAsPlus", "QU-D", "\x41\x4F\x83"},
    Lenient{"UrlSafeUnderscoreAsPlus", "QU_D", "\x41\x4F\x83"},
    Lenient{"InnerPadAsPlus", "QU=D", "\x41\x4F\x83"},
    Lenient{"PadBeforeNonPad", "QQ=A", "\x41\x0F\x80"},
    Lenient{"PadsInsideTheText", "QUJDRA==QUJD", "\x41\x42\x43\x44\x0F\xBE\x41\x42\x43"},
    Lenient{"ThreePads", "A===", "\x03\xE0"},
    Lenient{"FourPads", "====", "\xFB\xE0"},
    Lenient{"ZerosOnly", "AAAA", ""},
    Lenient{"ZeroInTheData", "QQBC", "\x41\x42"},
    Lenient{"LeadingZeroByte", "AP8=", "\xFF"},
    Lenient{"NonZeroPadBitsGiveAByte", "QUJ=", "\x41\x42\x40"},
    Lenient{"NonZeroPadBitsTwoPads", "QR==", "\x41\x10"}),
    test_support::CaseName());
// clang-format on

TEST(Base64Strict, TellsTheTextsThatEncodersWrite)
{
    // Lowercase letters, '+' and '/' are all alphabet characters, so these texts count as strict
    // even though "qujd" decodes to different bytes.
    for (const char* strict : {"", "QQ==", "QUI=", "QUJD", "qujd", "+/+/", "QUJDRA=="})
        EXPECT_TRUE(isStrictBase64(strict)) << strict;
    for (const char* lenient : {"QUI", "QUJDRA=", "QUJD\n", "QU?D", "QU D", "QU-D", "QU_D", "QU=D", "QQ=A",
                                "QUJDRA==QUJD", "A===", "====", "QUJ=", "QR=="})
        EXPECT_FALSE(isStrictBase64(lenient)) << lenient;
    // A byte outside the alphabet anywhere in a longer text, as SIMD steps see it.
    const std::string text = base64Encode(std::string(60, '\x5A')).str();
    for (std::size_t at = 0; at < text.size(); ++at)
        for (const char bad : {'-', '_', '=', ' ', '@', '[', '`', '{', '\x80', '\xFF', '\0'}) {
            std::string damaged = text;
            damaged[at] = bad;
            EXPECT_FALSE(isStrictBase64(damaged)) << at << " " << static_cast<int>(bad);
        }
    // A fixed seed makes every run check the same 2000 inputs.
    test_support::RandomInputs random(4648);
    for (int i = 0; i < 2000; ++i) {
        const std::string bytes = random.bytes(random.length(200));
        ASSERT_TRUE(isStrictBase64(base64Encode(bytes).view())) << base64Encode(bytes);
    }
}

TEST(Base64Decode, EveryByteOutsideTheAlphabetDecodesAsPlusAtEveryPosition)
{
    const std::string valid = "QUJDRA8AQUJD";
    for (int c = 1; c < 256; ++c) {
        if (BASE64_ALPHABET.find(static_cast<char>(c)) != std::string_view::npos)
            continue;
        for (std::size_t at = 0; at < valid.size(); ++at) {
            // An '=' in either of the last two of the 12 positions is read as padding rather than
            // as '+', so only those two positions are skipped for it.
            if (c == '=' && at >= valid.size() - 2)
                continue;  // a pad there
            std::string bad = valid;
            std::string plus = valid;
            bad[at] = static_cast<char>(c);
            plus[at] = '+';
            // Any byte outside the alphabet, once substituted, must decode exactly like '+' in the
            // same place.
            ASSERT_EQ(base64Decode(Text(bad)), base64Decode(Text(plus))) << "byte " << c << " at " << at;
        }
    }
}

TEST(Base64Encode, MatchesRfc4648OnRandomBytes)
{
    // A fixed seed makes the 3000 inputs repeat from run to run; their lengths come from
    // random.length(4096).
    test_support::RandomInputs random(20261213);
    for (int i = 0; i < 3000; ++i) {
        const std::string bytes = random.bytes(random.length(4096));
        // An exact-size heap copy, so that a sanitizer sees any read past the end.
        const auto exact = std::make_unique<char[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), exact.get());
        const std::string_view view(exact.get(), bytes.size());
        const Text encoded = base64Encode(view);
        // literal::rfc4648Encode is the reference encoder that the library's output must equal
        // byte for byte.
        ASSERT_EQ(encoded.str(), literal::rfc4648Encode(bytes)) << "length " << bytes.size();
        ASSERT_EQ(base64Decode(encoded), withoutZeros(bytes));

        // The raw-buffer forms, into buffers of exactly the stated sizes.
        const auto text = std::make_unique<char[]>(base64EncodedSize(bytes.size()));
        // The returned end shows that the raw form wrote exactly as many characters as the Text
        // form produced.
        ASSERT_EQ(base64Encode(view, text.get()), text.get() + encoded.size());
        ASSERT_EQ(std::string_view(text.get(), encoded.size()), encoded.view());
        // Exactly base64DecodedCapacity bytes on the heap, so a sanitizer also catches writes past
        // that bound.
        const auto decoded = std::make_unique<char[]>(base64DecodedCapacity(encoded.size()));
        const char* end = base64Decode(std::string_view(text.get(), encoded.size()), decoded.get());
        ASSERT_EQ(std::string_view(decoded.get(), static_cast<std::size_t>(end - decoded.get())), withoutZeros(bytes));
    }
}

TEST(Base64Decode, MatchesTheLiteralDecoderOnRandomText)
{
    test_support::RandomInputs random(4648);
    for (int i = 0; i < 20000; ++i) {
        std::size_t n = random.length(2048);
        // Three times in four the length is rounded down to a multiple of 4, e.g. 2047 becomes
        // 2044; otherwise it is left as drawn.
        if (random.below(4) != 0)
            n -= n % 4;  // mostly lengths that are decoded at all
        const std::string text = random.base64ish(n);
        // Arbitrary texts must decode exactly as the literal reference decoder decodes them.
        ASSERT_EQ(base64Decode(Text(text)), literal::base64Decode(text)) << "input " << text;
    }
}

}  // namespace
}  // namespace vantrel
