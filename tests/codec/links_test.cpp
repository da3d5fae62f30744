/*
 * Tests the three link formats built on Base64: thunder links, whose decoded payload is framed by
 * AA and ZZ; Flashget links, framed by [FLASHGET] markers; and qqdl links, which carry the address
 * as plain Base64. Each format is checked on fixed examples in both directions, on pasted links
 * with the results the decoders must give, and on the marker stripping used for thunder payloads.
 * Two decoder styles are covered: the Text-returning decoders, which give an empty Text for a link
 * they cannot read, and the bulk forms, which write into a std::string and report whether the link
 * was well framed. Random addresses and links check round trips and exact agreement with the
 * literal reference decoders.
 */
#include "vantrel/links.h"

#include <gtest/gtest.h>

#include "case_name.h"

#include <string>

#include "literal_codec.h"
#include "random_inputs.h"
#include "vantrel/base64.h"

namespace vantrel {
namespace {

// An address and its links.
struct Example : test_support::NamedCase {
    Text address;
    // The full link, scheme included, exactly as the matching to*Link function writes it.
    Text thunder;
    Text flashget;
    Text qqdl;
};

class LinkExamples : public ::testing::TestWithParam<Example> {};

TEST_P(LinkExamples, EncodeAndDecodeEveryFormat)
{
    const Example& e = GetParam();
    // Each address is encoded in all three formats, and each link is decoded back to the same
    // address.
    EXPECT_EQ(toThunderLink(e.address), e.thunder);
    EXPECT_EQ(toFlashgetLink(e.address), e.flashget);
    EXPECT_EQ(toQqdlLink(e.address), e.qqdl);
    EXPECT_EQ(fromThunderLink(e.thunder), e.address);
    EXPECT_EQ(fromFlashgetLink(e.flashget), e.address);
    EXPECT_EQ(fromQqdlLink(e.qqdl), e.address);
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Formats, LinkExamples, ::testing::Values(
    Example{"NoPad", "ftp://srv/a", "thunder://QUFmdHA6Ly9zcnYvYVpa",
            "Flashget://W0ZMQVNIR0VUXWZ0cDovL3Nydi9hW0ZMQVNIR0VUXQ==", "qqdl://ZnRwOi8vc3J2L2E="},
    Example{"OnePad", "http://srv/f.zip", "thunder://QUFodHRwOi8vc3J2L2YuemlwWlo=",
            "Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd", "qqdl://aHR0cDovL3Nydi9mLnppcA=="},
    Example{"TwoPads", "http://srv/file", "thunder://QUFodHRwOi8vc3J2L2ZpbGVaWg==",
            "Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZmlsZVtGTEFTSEdFVF0=", "qqdl://aHR0cDovL3Nydi9maWxl"},
    Example{"GbkBytes", "http://srv/\xD6\xD0\xCE\xC4.txt", "thunder://QUFodHRwOi8vc3J2L9bQzsQudHh0Wlo=",
            "Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYv1tDOxC50eHRbRkxBU0hHRVRd", "qqdl://aHR0cDovL3Nydi/W0M7ELnR4dA=="},
    Example{"Blanks", "   ", "thunder://QUEgICBaWg==", "Flashget://W0ZMQVNIR0VUXSAgIFtGTEFTSEdFVF0=",
            "qqdl://ICAg"}),
    test_support::CaseName());
// clang-format on

// Links as users paste them, and what each decoder makes of them.
struct Reading : test_support::NamedCase {
    // A pointer to the decoder under test, so one table can cover both the thunder and the
    // Flashget decoders.
    Text (*decode)(const Text&);
    Text link;
    Text expected;
};

class LinkReading : public ::testing::TestWithParam<Reading> {};

TEST_P(LinkReading, DecodesAsExpected)
{
    EXPECT_EQ(GetParam().decode(GetParam().link), GetParam().expected);
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, LinkReading, ::testing::Values(
    Reading{"ThunderSchemeIsNotRead", fromThunderLink, "Thunder://QUFodHRwOi8vc3J2L2YuemlwWlo=", "http://srv/f.zip"},
    Reading{"ThunderAnyTenBytesBeforePayload", fromThunderLink, "0123456789QUFodHRwOi8vc3J2L2YuemlwWlo=",
            "http://srv/f.zip"},
    Reading{"ThunderBlanksInFrontShiftThePayload", fromThunderLink, "  thunder://QUFodHRwOi8vc3J2L2YuemlwWlo=", ""},
    Reading{"ThunderTrailingLineBreak", fromThunderLink, "thunder://QUFodHRwOi8vc3J2L2YuemlwWlo=\n", ""},
    Reading{"ThunderPrefixOnly", fromThunderLink, "thunder://", ""},
    Reading{"ThunderShorterThanPrefix", fromThunderLink, "thun", ""},
    Reading{"ThunderNotALink", fromThunderLink, "http://srv/f.zip", ""},
    Reading{"FlashgetAmpersandTailDropped", fromFlashgetLink,
            "Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd&abc", "http://srv/f.zip"},
    Reading{"FlashgetTextInFront", fromFlashgetLink,
            "see Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd", "http://srv/f.zip"},
    Reading{"FlashgetLowerCaseSchemeNotFound", fromFlashgetLink,
            "flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd", ""},
    Reading{"FlashgetMixedCaseSchemeNotFound", fromFlashgetLink,
            "FlashGet://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd", ""},
    Reading{"FlashgetAmpersandBeforePrefix", fromFlashgetLink,
            "&Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd", ""},
    // Not framed by markers at both ends: every marker goes, wherever it stands.
    Reading{"FlashgetStrayMarkersDeleted", fromFlashgetLink, "Flashget://W0ZMQVNIR0VUXWFiW0ZMQVNIR0VUXWNk", "abcd"},
    Reading{"FlashgetNoMarkers", fromFlashgetLink, "Flashget://YWJj", "abc"}),
    test_support::CaseName());
// clang-format on

struct Stripping : test_support::NamedCase {
    // A thunder payload after Base64 decoding, with the markers still around the address.
    Text decoded;
    Text expected;
};

class StripThunderMarkers : public ::testing::TestWithParam<Stripping> {};

TEST_P(StripThunderMarkers, CutsTheAddressOut)
{
    EXPECT_EQ(stripThunderMarkers(GetParam().decoded), GetParam().expected);
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, StripThunderMarkers, ::testing::Values(
    Stripping{"Framed", "AAhttp://srv/f.zipZZ", "http://srv/f.zip"},
    Stripping{"FramedEmpty", "AAZZ", ""},
    Stripping{"FramedHoldingMarkers", "AAx/ZZ/AA/ZZ.zipZZ", "x/ZZ/AA/ZZ.zip"},
    // Unframed texts: the address runs from after the first "AA" for b - 3 bytes.
    Stripping{"TrailingJunk", "AAabcZZjunk", "abc"},
    Stripping{"JunkInFront", "xAAhelloZZ", "helloZ"},
    Stripping{"NoOpeningMarker", "helloZZ", "hel"},
    Stripping{"NoClosingMarker", "AAhello", ""},
    Stripping{"ClosingBeforeOpening", "ZZAA", ""},
    Stripping{"Overlapping", "AAZ", ""},
    Stripping{"Empty", "", ""}),
    test_support::CaseName());
// clang-format on

// Faults of the older decoders that lost part of the address.
TEST(LinkRegression, ThunderAddressHoldingZZComesBackWhole)
{
    // The address contains ZZ in its middle, so stripping must keep it and not cut at the first
    // ZZ.
    const Text address("http://srv/ZZ9.zip");
    EXPECT_EQ(fromThunderLink(toThunderLink(address)), address);
}

TEST(LinkRegression, FlashgetAddressHoldingMarkerComesBackWhole)
{
    // The address contains the Flashget marker itself, which must survive the round trip.
    const Text address("http://srv/[FLASHGET]/a.zip");
    EXPECT_EQ(fromFlashgetLink(toFlashgetLink(address)), address);
}

TEST(LinkRegression, AddressesLongerThanAThousandBase64BytesComeBackWhole)
{
    // About 5000 bytes of address, whose Base64 runs to well over a thousand characters in each
    // link.
    const Text address("http://cdn.srv/file.zip?sig=" + std::string(5000, 'q'));
    EXPECT_EQ(fromThunderLink(toThunderLink(address)), address);
    EXPECT_EQ(fromFlashgetLink(toFlashgetLink(address)), address);
}

TEST(LinkProperty, EveryAddressSurvivesEveryLinkWellFramed)
{
    test_support::RandomInputs random(11);
    std::string read;
    for (int i = 0; i < 5000; ++i) {
        // Every address is at least one byte long; random.length(20000) adds the rest.
        const Text address(random.address(1 + random.length(20000)));
        ASSERT_EQ(fromThunderLink(toThunderLink(address)), address) << address;
        ASSERT_EQ(fromFlashgetLink(toFlashgetLink(address)), address) << address;
        ASSERT_EQ(fromQqdlLink(toQqdlLink(address)), address) << address;
        // The bulk decoders must report every link made by a to*Link function as well framed.
        ASSERT_TRUE(fromThunderLink(toThunderLink(address).view(), read)) << address;
        ASSERT_TRUE(fromFlashgetLink(toFlashgetLink(address).view(), read)) << address;
        ASSERT_TRUE(fromQqdlLink(toQqdlLink(address).view(), read)) << address;
    }
}

TEST(LinkFraming, OnlyWhatAWriterMakesIsWellFramed)
{
    const std::string thunder = "thunder://QUFodHRwOi8vc3J2L2YuemlwWlo=";
    const auto base64Of = [](const std::string& bytes) { return base64Encode(bytes).str(); };
    std::string read;
    // The scheme is not compared, so a capitalised scheme is still well framed.
    EXPECT_TRUE(fromThunderLink("Thunder://" + thunder.substr(10), read));
    EXPECT_TRUE(fromThunderLink("0123456789" + thunder.substr(10), read));  // any ten bytes in front
    EXPECT_TRUE(fromFlashgetLink("x Flashget://" + base64Of("[FLASHGET]a[FLASHGET]") + "&n=1", read));
    EXPECT_EQ(read, "a");
    for (const std::string& link : {
             thunder.substr(0, thunder.size() - 1),                  // a pad missing
             thunder + "\n",                                         // a line break after it
             thunder.substr(4),                                      // misaligned
             "thunder://" + base64Of("AAZZ"),                        // no address
             "thunder://" + base64Of("AAhttp://a"),                  // no closing marker
             "thunder://" + base64Of("http://a"),                    // no markers
             std::string("thunder://QUFodHRwOi8vc3J2L2Y_Pj4-Wlo="),  // URL-safe characters
         })
        EXPECT_FALSE(fromThunderLink(link, read)) << link;
    EXPECT_FALSE(fromThunderLink("thunder://" + base64Of(std::string("AAa\0bZZ", 7)), read));  // a zero byte is lost
    // An opening Flashget marker with no closing one is not well framed.
    EXPECT_FALSE(fromFlashgetLink("Flashget://" + base64Of("[FLASHGET]http://a"), read));
    // An empty qqdl payload is not well framed.
    EXPECT_FALSE(fromQqdlLink("qqdl://", read));
    EXPECT_FALSE(fromQqdlLink("qqdl://QUJ=", read));  // pad bits that are not zero
}

// The bulk forms read their input as a Text would: up to the first zero byte.
TEST(LinkBulkForms, MatchTheTextFormsAndStopAtAZero)
{
    using namespace std::string_literals;
    const std::string address = "http://srv/f.zip"s;
    // The stale contents are longer than the new link, so any part left over would show in the
    // comparison.
    std::string link = "stale and longer than the link that replaces it, to be shrunk";
    // Everything from the zero byte on is ignored, so the result matches the link of the address
    // alone.
    toThunderLink(address + "\0ignored"s, link);
    EXPECT_EQ(link, toThunderLink(Text(address)).str());
    toFlashgetLink(address, link);
    EXPECT_EQ(link, toFlashgetLink(Text(address)).str());
    toQqdlLink(address, link);
    EXPECT_EQ(link, toQqdlLink(Text(address)).str());

    std::string read = "stale";
    // The Base64 after the zero byte is not read, so only the real address is decoded.
    fromThunderLink(toThunderLink(Text(address)).str() + "\0QUFh"s, read);
    EXPECT_EQ(read, address);
    // The '&' tail is dropped before decoding, as in the Text form.
    fromFlashgetLink(toFlashgetLink(Text(address)).str() + "&tail"s, read);
    EXPECT_EQ(read, address);
    fromQqdlLink(toQqdlLink(Text(address)).str(), read);
    EXPECT_EQ(read, address);
    // A link that cannot be read empties read instead of leaving the previous address in it.
    fromThunderLink("not a link", read);
    EXPECT_EQ(read, "");
}

TEST(LinkDecoders, MatchTheLiteralDecodersOnRandomLinks)
{
    // Fronts include both scheme spellings, text before a scheme, '&' before a scheme, and fronts
    // with no scheme at all, so each decoder also meets the other format's links.
    static constexpr const char* FRONTS[] = {
        "thunder://", "Thunder://", "Flashget://", "flashget://", "x Flashget://", "", "&", "AA", "Flashget://&",
    };
    // Two of the eight tails are empty, so about one link in four ends right after its payload.
    static constexpr const char* TAILS[] = {"", "", "&", "&n=a.zip", "\n", " ", "==", "ZZ"};
    test_support::RandomInputs random(1005);
    for (int i = 0; i < 20000; ++i) {
        std::string payload;
        switch (random.below(3)) {
        case 0: payload = random.base64ish(random.length(1600)); break;
        case 1:  // a real payload, possibly damaged below
            payload = toThunderLink(Text(random.address(random.length(1200)))).str().substr(10);
            break;
        default: payload = toFlashgetLink(Text(random.address(random.length(1200)))).str().substr(11); break;
        }
        // In one link in four, a single payload character is overwritten to produce near-valid
        // damaged links.
        if (!payload.empty() && random.below(4) == 0)
            payload[random.below(payload.size())] = random.base64ish(1)[0];
        const std::string link =
            FRONTS[random.below(std::size(FRONTS))] + payload + TAILS[random.below(std::size(TAILS))];
        // Both decoders run on every link, whatever its front, and must match the literal decoders
        // exactly.
        ASSERT_EQ(fromThunderLink(Text(link)).str(), literal::fromThunderLink(link)) << link;
        ASSERT_EQ(fromFlashgetLink(Text(link)).str(), literal::fromFlashgetLink(link)) << link;
        std::string bulk;
        // The same bulk string is reused across links, so each call must overwrite what the
        // previous call left.
        fromThunderLink(link, bulk);
        ASSERT_EQ(bulk, literal::fromThunderLink(link)) << link;
        fromFlashgetLink(link, bulk);
        ASSERT_EQ(bulk, literal::fromFlashgetLink(link)) << link;
    }
}

}  // namespace
}  // namespace vantrel
