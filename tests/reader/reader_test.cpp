#include "vantrel/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "gb2312.h"
#include "hostile_addresses.h"
#include "vantrel/links.h"
#include "vantrel/shown.h"

namespace vantrel {
namespace {

using enum Repair;

const std::string ADDRESS = "http://srv/f.zip";
const std::string THUNDER = "thunder://QUFodHRwOi8vc3J2L2YuemlwWlo=";
const std::string FLASHGET = "Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd";
const std::string QQDL_PAYLOAD = "aHR0cDovL3Nydi9mLnppcA==";

// A line as it circulates, and what the reader makes of it.
struct Row : test_support::NamedCase {
    std::string input;
    LinkFormat format;
    std::string address;  // for an error: empty
    std::vector<Repair> repairs;
    ReadError error = ReadError::None;
};

class Reads : public ::testing::TestWithParam<Row> {};

TEST_P(Reads, AddressRepairsOrError)
{
    const Row& row = GetParam();
    const Reading reading = readLink(row.input);
    EXPECT_EQ(reading.error, row.error) << errorMessage(reading.error);
    EXPECT_EQ(reading.format, row.format);
    Repairs expected;
    for (Repair r : row.repairs)
        expected.add(r);
    std::string got;
    reading.repairs.forEach([&](Repair r) { got.append(repairName(r)).append(" "); });
    EXPECT_EQ(reading.repairs, expected) << "repairs made: " << got;
    if (row.error == ReadError::None) {
        EXPECT_EQ(reading.address, row.address);
    }
}

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Exact, Reads, ::testing::Values(
    Row{"Thunder", THUNDER, LinkFormat::Thunder, ADDRESS, {}},
    Row{"ThunderSchemeInCapitals", "THUNDER://QUFodHRwOi8vc3J2L2YuemlwWlo=", LinkFormat::Thunder, ADDRESS, {}},
    Row{"FlashgetWithItsAmpersandTail", FLASHGET + "&n=f.zip", LinkFormat::Flashget, ADDRESS, {}},
    Row{"Qqdl", "qqdl://" + QQDL_PAYLOAD, LinkFormat::Qqdl, ADDRESS, {}},
    // A well-framed link is its address, whatever bytes that holds.
    Row{"SchemelessAddress", "qqdl://c3J2L2YuemlwCg==", LinkFormat::Qqdl, "srv/f.zip\n", {}},
    // What only looks like a link inside a well-framed one is its address.
    Row{"WellFramedAroundABrokenLink", "Flashget://W0ZMQVNIR0VUXXRodW5kZXI6Ly8hISEhW0ZMQVNIR0VUXQ==",
        LinkFormat::Flashget, "thunder://!!!!", {}},
    Row{"AddressWithATab", toThunderLink(Text("http://srv/a\tb.zip")).str(), LinkFormat::Thunder,
        "http://srv/a\tb.zip", {}},
    Row{"SurplusPadsThatStillRead", THUNDER + "====", LinkFormat::Thunder, ADDRESS, {}},
    // Every marker is deleted wherever it stands, so none at all is no loss.
    Row{"FlashgetWithoutMarkers", "Flashget://" + QQDL_PAYLOAD, LinkFormat::Flashget, ADDRESS, {}}),
    test_support::CaseName());
// clang-format on

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Repaired, Reads, ::testing::Values(
    Row{"FlashgetInLowerCase", "flashget://" + FLASHGET.substr(11), LinkFormat::Flashget, ADDRESS, {SchemeCase}},
    Row{"TrailingSlash", THUNDER + "/", LinkFormat::Thunder, ADDRESS, {TrailingSlash}},
    Row{"MissingPad", THUNDER.substr(0, THUNDER.size() - 1), LinkFormat::Thunder, ADDRESS, {Padding}},
    Row{"SurplusPad", "qqdl://" + QQDL_PAYLOAD + "=", LinkFormat::Qqdl, ADDRESS, {Padding}},
    Row{"AmpersandTailAfterThunder", THUNDER + "&name=f.zip", LinkFormat::Thunder, ADDRESS, {Tail}},
    Row{"HtmlAmpersandTail", THUNDER + "&amp;name=f.zip", LinkFormat::Thunder, ADDRESS, {Tail}},
    Row{"WholeLinkPercentEncoded", "thunder%3A%2F%2FQUFodHRwOi8vc3J2L2YuemlwWlo%3D", LinkFormat::Thunder, ADDRESS,
        {PercentEncoded}},
    Row{"PercentEncodedWithStraySpace", "Thunder%3a%2f%2fQUFodHRwOi8v%20c3J2L2YuemlwWlo%3D", LinkFormat::Thunder,
        ADDRESS, {PercentEncoded, Blanks}},
    Row{"PercentEncodedPads", "thunder://QUFodHRwOi8vc3J2L2YuemlwWlo%3D", LinkFormat::Thunder, ADDRESS,
        {PercentEncoded}},
    Row{"ThunderXl", "thunderxl://" + QQDL_PAYLOAD, LinkFormat::Thunder, ADDRESS, {VariantScheme}},
    Row{"Fg", "fg://" + QQDL_PAYLOAD, LinkFormat::Flashget, ADDRESS, {VariantScheme}},
    Row{"BlanksAroundAndInside", "  thunder://QUFodHRwOi8v\r\nc3J2L2YuemlwWlo=\r\n", LinkFormat::Thunder, ADDRESS,
        {Blanks}},
    Row{"UrlSafeWithoutPads", "thunder://QUFodHRwOi8vc3J2L2Y_Pj4-Wlo", LinkFormat::Thunder, "http://srv/f?>>>",
        {UrlSafe, Padding}},
    // Read exactly, "-" and "_" count as "+" and still give an address, a wrong one.
    Row{"UrlSafeOverAnExactMisreading", "thunder://QUFodHRwOi8vc3J2L2Y_Pj4-Wlo=", LinkFormat::Thunder,
        "http://srv/f?>>>", {UrlSafe}},
    Row{"UrlSafeGbk", "thunder://QUFodHRwOi8vYS_W0M7ELnppcFpa", LinkFormat::Thunder, "http://a/\xD6\xD0\xCE\xC4.zip",
        {UrlSafe}},
    Row{"FlashgetWithItsOpeningMarkerOnly", "Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXA=", LinkFormat::Flashget,
        ADDRESS, {OneMarker}},
    Row{"WrappedInProse", "(" + THUNDER + ").", LinkFormat::Thunder, ADDRESS, {Punctuation}},
    Row{"WrappedInChineseQuotes", "\xE2\x80\x9C" + THUNDER + "\xE2\x80\x9D\xE3\x80\x82", LinkFormat::Thunder, ADDRESS,
        {Punctuation}},
    Row{"ThunderWithoutMarkers", "thunder://" + QQDL_PAYLOAD, LinkFormat::Thunder, ADDRESS, {NoMarkers}},
    Row{"ThunderInsideFlashget",
        "Flashget://W0ZMQVNIR0VUXXRodW5kZXI6Ly9RVUZvZEhSd09pOHZjM0oyTDJZdWVtbHdXbG89W0ZMQVNIR0VUXQ==",
        LinkFormat::Flashget, ADDRESS, {Nested}},
    Row{"NestedLinkRepairedToo", "flashget://" + toFlashgetLink(Text(THUNDER + "/")).str().substr(11),
        LinkFormat::Flashget, ADDRESS, {SchemeCase, TrailingSlash, Nested}}),
    test_support::CaseName());
// clang-format on

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Refused, Reads, ::testing::Values(
    Row{"Empty", "", LinkFormat::None, "", {}, ReadError::Empty},
    Row{"Blanks", " \t\r\n", LinkFormat::None, "", {}, ReadError::Empty},
    Row{"PlainAddress", ADDRESS, LinkFormat::None, "", {}, ReadError::NotALink},
    Row{"TextInFront", "link: " + THUNDER, LinkFormat::None, "", {}, ReadError::NotALink},
    Row{"OneCharacterOfBase64", "thunder://Q", LinkFormat::Thunder, "", {}, ReadError::BadBase64},
    Row{"NothingAfterTheScheme", "qqdl://", LinkFormat::Qqdl, "", {}, ReadError::BadBase64},
    Row{"InnerPad", "qqdl://QQ==QUJD", LinkFormat::Qqdl, "", {}, ReadError::BadBase64},
    Row{"CutShort", "thunder://QUFodHRwOi8vc3J2L2Yuemk=", LinkFormat::Thunder, "", {}, ReadError::CutShort},
    // Cut in its Base64 text, a FlashGet link lacks its pads as well as its
    // closing marker; cut in that marker, it ends in part of it.
    Row{"FlashgetCutShort", "Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9maWxlcy5leGFtcGxlLmNvbS9", LinkFormat::Flashget, "",
        {}, ReadError::CutShort},
    Row{"FlashgetCutInItsClosingMarker", "Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxB", LinkFormat::Flashget,
        "", {}, ReadError::CutShort},
    Row{"FlashgetCutShortInLowerCase", "flashget://W0ZMQVNIR0VUXWh0dHA6Ly9maWxlcy5leGFtcGxlLmNvbS9",
        LinkFormat::Flashget, "", {}, ReadError::CutShort},
    Row{"ZeroBytes", "thunder://AAAA", LinkFormat::Thunder, "", {}, ReadError::NoAddress},
    // Readings that are not well framed must look like an address.
    Row{"NoScheme", "qqdl://c3J2L2YuemlwCg", LinkFormat::Qqdl, "", {}, ReadError::NoAddress},
    Row{"ControlByteNearTheEnd", "qqdl://aHR0cDovL3Nydi9hYmNkZWZnaGlqAS56aXA", LinkFormat::Qqdl, "", {}, ReadError::NoAddress},
    Row{"AFewRandomCharacters", "thunder://ZTr", LinkFormat::Thunder, "", {}, ReadError::NoAddress},
    Row{"BrokenLinkInside", "flashget://W0ZMQVNIR0VUXXRodW5kZXI6Ly8hISEhW0ZMQVNIR0VUXQ==", LinkFormat::Flashget, "",
        {}, ReadError::BadNestedLink}),
    test_support::CaseName());
// clang-format on

TEST(Reader, ReadsAsTheFormatAsked)
{
    const std::string payload = THUNDER.substr(10);
    struct Case {
        LinkFormat as;
        std::string input;
        LinkFormat format;
        std::string address;  // empty: refused
    } cases[] = {
        {LinkFormat::Thunder, "0123456789" + payload, LinkFormat::Thunder, ADDRESS},  // any 10 bytes in front
        {LinkFormat::Thunder, "    " + THUNDER, LinkFormat::Thunder, ADDRESS},      // blanks, not a misaligned reading
        {LinkFormat::Thunder, "\xCF\xC2\xD4\xD8" + THUNDER, LinkFormat::None, ""},  // "下载" in front
        {LinkFormat::Thunder, FLASHGET, LinkFormat::Flashget, ADDRESS},
        {LinkFormat::Flashget, "qqdl://" + QQDL_PAYLOAD, LinkFormat::Qqdl, ADDRESS},
        {LinkFormat::Qqdl, "qqdl://" + QQDL_PAYLOAD, LinkFormat::Qqdl, ADDRESS},
    };
    for (const Case& c : cases) {
        const Reading reading = readLinkAs(c.as, c.input);
        EXPECT_EQ(reading.format, c.format) << c.input;
        EXPECT_EQ(reading.ok(), !c.address.empty()) << c.input;
        EXPECT_EQ(reading.address, c.address) << c.input;
    }
}

// Whether `bytes` are valid UTF-8 whose every character beyond ASCII is a CJK
// ideograph, CJK punctuation or kana, or a full-width form.
bool isUtf8OfCjkOnly(std::string_view bytes)
{
    if (!isValidUtf8(bytes))
        return false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
        for (std::size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
        const bool cjk = (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0xFF00 && c <= 0xFFEF);
        if (c >= 0x80 && !cjk)
            return false;
        i += length;
    }
    return true;
}

// What encode writes, decode reads back: the address's very bytes, and GBK as their charset.
TEST(Reader, GbkAddressesReadBackExactlyInEveryFormat)
{
    std::vector<std::string> words = test_support::gb2312Hanzi();
    ASSERT_EQ(words.size(), 6763u);
    test_support::RandomInputs random(14);
    for (int i = 0; i < 100000; ++i)
        words.push_back(test_support::gb2312Word(random, 1 + random.below(6)));
    void (*const writers[])(std::string_view, std::string&) = {toThunderLink, toFlashgetLink, toQqdlLink};
    std::string link;
    Reading reading;
    int misread = 0;
    std::string example;
    for (const std::string& word : words) {
        const std::string address = "http://a.com/" + word + ".txt";
        // The one ambiguity left: a few words are also a UTF-8 word of CJK
        // characters ("\xE4\xBC\xB7\xE4\xBB\xBC" is 伷仼), and read so; their bytes
        // still come back. Any other word must read as GBK.
        const bool gbkOnly = !isUtf8OfCjkOnly(word);
        for (const auto write : writers) {
            write(address, link);
            readLink(link, reading);
            if (reading.address != address || (gbkOnly && reading.charset != Charset::Gbk) ||
                !reading.repairs.empty()) {
                ++misread;
                example = link;
            }
        }
    }
    EXPECT_EQ(misread, 0) << "for example " << example;
}

TEST(Reader, AnyAddressOfAWellFramedLinkReadsBack)
{
    void (*const writers[])(std::string_view, std::string&) = {toThunderLink, toFlashgetLink, toQqdlLink};
    std::string link;
    for (const std::string& address :
         std::vector<std::string>{"www.example.com/a.zip", "file.zip", "http://srv/a\tb.zip", "a",
                                  "http://srv/" + std::string(100000, 'x')}) {
        for (const auto write : writers) {
            write(address, link);
            for (const bool strict : {false, true}) {
                const Reading reading = readLink(link, {.strict = strict, .charset = {}});
                EXPECT_TRUE(reading.ok()) << link.substr(0, 80) << ": " << errorMessage(reading.error);
                EXPECT_EQ(reading.address, address);
            }
        }
    }
}

TEST(Reader, NeverAnEmptySuccess)
{
    for (const char* input : {"thunder://", "Flashget://", "thunder://AAAA", "qqdl://====", "fg://QUFBQQ=="}) {
        const Reading reading = readLink(input);
        EXPECT_TRUE(!reading.ok() || !reading.address.empty()) << input;
        EXPECT_FALSE(reading.ok()) << input;
    }
}

TEST(Reader, StrictUsesTheExactReadingsOnly)
{
    const ReadOptions strict{.strict = true, .charset = {}};
    EXPECT_EQ(readLink(THUNDER, strict).address, ADDRESS);
    EXPECT_EQ(readLink("flashget://" + FLASHGET.substr(11), strict).error, ReadError::NotALink);
    EXPECT_EQ(readLink(THUNDER + "/", strict).error, ReadError::NoAddress);
    // A link inside a link stays as the codec gives it.
    const Reading nested = readLink(toFlashgetLink(Text(THUNDER)).str(), strict);
    EXPECT_EQ(nested.address, THUNDER);
    EXPECT_TRUE(nested.repairs.empty());
}

TEST(Reader, ReportsTheCharsetOrTakesTheOneGiven)
{
    const auto thunderOf = [](const std::string& address) { return toThunderLink(Text(address)).str(); };
    EXPECT_EQ(readLink(THUNDER).charset, Charset::Ascii);
    EXPECT_EQ(readLink(thunderOf("http://srv/\xE4\xB8\xAD\xE6\x96\x87.zip")).charset, Charset::Utf8);
    EXPECT_EQ(readLink(thunderOf("http://srv/\xD6\xD0\xCE\xC4.zip")).charset, Charset::Gbk);
    EXPECT_EQ(readLink(thunderOf("http://srv/\x80\xFF.zip")).charset, Charset::Binary);
    EXPECT_EQ(readLink(thunderOf("http://srv/\xE4\xB8\xAD.zip"), {.strict = false, .charset = Charset::Gbk}).charset,
              Charset::Gbk);
}

TEST(Reader, AReusedReadingLeavesNothingBehind)
{
    Reading reading;
    readLink("thunder://QUFodHRwOi8vc3J2L2Y_Pj4-Wlo", reading);
    ASSERT_TRUE(reading.ok());
    readLink("not a link", reading);
    EXPECT_EQ(reading.error, ReadError::NotALink);
    EXPECT_TRUE(reading.repairs.empty());
    readLink(THUNDER, reading);
    EXPECT_TRUE(reading.ok());
    EXPECT_EQ(reading.address, ADDRESS);
    EXPECT_TRUE(reading.repairs.empty());
}

TEST(Reader, UnescapesUtf8CharactersOnly)
{
    struct Case {
        std::string address;
        std::string unescaped;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"http://srv/%E4%B8%AD%E6%96%87.zip", "http://srv/中文.zip"},
             {"http://srv/%e4%b8%ad/a%20b", "http://srv/中/a%20b"},   // a blank stays escaped
             {"http://srv/%2F%E4%B8%AD%2F", "http://srv/%2F中%2F"},   // so do "/" and the like
             {"http://srv/%E4%B8/%AD", "http://srv/%E4%B8/%AD"},      // half a character
             {"http://srv/%D6%D0%CE%C4", "http://srv/%D6%D0%CE%C4"},  // GBK escaped, not UTF-8
             {"http://srv/100%", "http://srv/100%"},
         }) {
        std::string address = c.address;
        EXPECT_EQ(unescapeUtf8(address), c.address != c.unescaped) << c.address;
        EXPECT_EQ(address, c.unescaped);
    }
}

// Each hidden character percent-encoded as UTF-8, in every charset, and
// nothing else changed: what shows is what a download tool fetches.
TEST(Reader, ShowsAddressesWithTheirHiddenCharactersEscaped)
{
    struct Case {
        std::string address;
        Charset charset;
        std::string shown;
    };
    // clang-format off
    const Case cases[] = {
        {"http://srv/files/\u202Eexe.piz", Charset::Utf8, "http://srv/files/%E2%80%AEexe.piz"},  // shows as "zip.exe"
        {"http://srv/a\u200Bb\uFEFFc\u00ADd", Charset::Utf8, "http://srv/a%E2%80%8Bb%EF%BB%BFc%C2%ADd"},
        {"http://srv/\u2028\u0085\U000E0041", Charset::Utf8, "http://srv/%E2%80%A8%C2%85%F3%A0%81%81"},
        {"http://srv/a\x1B[2Jb\x7F\x08", Charset::Ascii, "http://srv/a%1B[2Jb%7F%08"},
        {"http://srv/a\tb\r\nc", Charset::Ascii, "http://srv/a%09b%0D%0Ac"},  // one line, whatever it holds
        {"http://srv/\xD6\xD0\xCE\xC4.zip", Charset::Gbk, "http://srv/中文.zip"},
        {"http://srv/\xFF\xE2\x80\xAE", Charset::Utf8, "http://srv/\uFFFD%E2%80%AE"},  // forced, not UTF-8
        {"http://srv/中文/é/😀/%E2%80%AE/100%", Charset::Utf8, "http://srv/中文/é/😀/%E2%80%AE/100%"},
        {"", Charset::Ascii, ""},
    };
    // clang-format on
    GbkConverter gbk;
    for (const Case& c : cases) {
        std::string shown = "before ";
        appendAsUtf8(c.address, c.charset, gbk, shown);
        EXPECT_EQ(shown, "before " + c.shown) << c.address;
    }
    // Every bidirectional control, at every place around the sixteen-byte steps.
    for (const char32_t control : {U'\u202A', U'\u202B', U'\u202C', U'\u202D', U'\u202E', U'\u2066', U'\u2067',
                                   U'\u2068', U'\u2069', U'\u200E', U'\u200F', U'\u061C'}) {
        std::string character;
        std::string escaped;
        appendPercentEncoded(control, escaped);
        for (std::size_t k = 0; k < escaped.size(); k += 3)
            character += static_cast<char>(std::stoi(escaped.substr(k + 1, 2), nullptr, 16));
        for (std::size_t at = 0; at <= 20; ++at) {
            const std::string address = std::string(at, 'a') + character + "b";
            std::string shown;
            appendAsUtf8(address, detectCharset(address), gbk, shown);
            EXPECT_EQ(shown, std::string(at, 'a') + escaped + "b") << std::hex << static_cast<std::uint32_t>(control);
        }
    }
}

// The table every front end's tests share: each address reads back from its
// link byte for byte, and shows as one line of visible text.
TEST(Reader, HostileAddressesShowOnOneLine)
{
    GbkConverter gbk;
    for (const test_support::HostileAddress& row : test_support::hostileAddresses()) {
        for (const LinkFormat format : {LinkFormat::Thunder, LinkFormat::Flashget, LinkFormat::Qqdl}) {
            std::string link;
            writeLink(format, row.address, link);
            const Reading reading = readLink(link);
            ASSERT_TRUE(reading.ok()) << row.name;
            EXPECT_EQ(reading.address, row.address) << row.name;
            std::string shown;
            appendAsUtf8(reading.address, reading.charset, gbk, shown);
            EXPECT_EQ(shown, row.shown) << row.name << " in " << formatName(format);
        }
    }
}

TEST(Reader, PlausibleAddresses)
{
    // Bytes 0x80 to 0x9F are no control characters in GBK or UTF-8, also before a blank.
    for (const char* good : {"http://a", "ed2k://|file|a|1|0|/", "magnet:?xt=urn:btih:0", "x-y.z+1:rest",
                             "http://srv/\xE4\xB8\x80 \x81\x20\x9F~.zip"})
        EXPECT_TRUE(isPlausibleAddress(good)) << good;
    for (const char* bad : {"", "://a", "1http://a", "http", "http:", "e:", "e:x", "http://a\tb", "http://a\x7F",
                            "\xD6\xD0:x", "http://0123456789\x1F",
                            "http://01234567\x7F"
                            "89abcdef",
                            "http://a\x01"
                            "bcdefghijklmn",
                            "http://srv/abcdefghij\x01.zip"})
        EXPECT_FALSE(isPlausibleAddress(bad)) << bad;
}

}  // namespace
}  // namespace vantrel
