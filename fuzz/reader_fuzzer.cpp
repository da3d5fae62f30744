// Throws arbitrary bytes at the reader, the link scanner and the charset
// converter. None may crash, and the reader must keep its promises: an
// address whenever it says it read one, the exact reading, unchanged,
// whenever the link is well framed, and every link the codec writes read
// back as its address.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/charset.h"
#include "vantrel/links.h"
#include "vantrel/reader.h"
#include "vantrel/shown.h"
#include "vantrel/scanner.h"

#include "ascii.h"

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "reader_fuzzer: %s\n", what);
        std::abort();
    }
}

using vantrel::detail::startsWithIgnoringCase;

// The exact reading, from the codec itself, for the scheme the input names;
// `framed` says whether the link is well framed.
std::string exactAddress(std::string_view input, bool& framed)
{
    using namespace vantrel;
    std::string address;
    framed = false;
    if (startsWithIgnoringCase(input, "thunder://"))
        framed = fromThunderLink(input, address);
    else if (input.find("Flashget://") != std::string_view::npos)
        framed = fromFlashgetLink(input, address);
    else if (startsWithIgnoringCase(input, "qqdl://"))
        framed = fromQqdlLink(input, address);
    return address;
}

// Whether valid UTF-8 holds a hidden character.
bool holdsHiddenCharacter(std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? lead : lead & (0x3Fu >> (n - 1));
        for (std::size_t k = 1; k < n; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        if (vantrel::isHiddenCharacter(c))
            return true;
        i += n;
    }
    return false;
}

bool isLink(std::string_view address)
{
    return std::any_of(std::begin(vantrel::LINK_SCHEMES), std::end(vantrel::LINK_SCHEMES),
                       [&](const vantrel::LinkScheme& scheme) {
                           return startsWithIgnoringCase(address, scheme.name) &&
                                  address.substr(scheme.name.size()).starts_with("://");
                       });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const Reading reading = readLink(input);
    check(!reading.ok() || !reading.address.empty(), "an empty success");
    bool framed = false;
    const std::string exact = exactAddress(input, framed);
    check(!reading.ok() || framed || isPlausibleAddress(reading.address), "an address that is not plausible");
    if (framed && !isLink(exact)) {
        check(reading.ok() && reading.address == exact, "the reader differs from a well-framed reading");
        check(reading.repairs.empty(), "repairs on a well-framed link");
    } else if (isPlausibleAddress(exact) && !isLink(exact)) {
        // A plausible reading stands unless the repairs show it misread.
        // A FlashGet link that the repairs find cut short is an error.
        const bool misread = reading.repairs.contains(Repair::UrlSafe) || reading.repairs.contains(Repair::OneMarker);
        const bool cut = reading.error == ReadError::CutShort && reading.format == LinkFormat::Flashget;
        check(cut || (reading.ok() && (misread || (reading.address == exact && reading.repairs.empty()))),
              "the reader differs from a plausible exact reading");
    }
    const Reading strict = readLink(input, {.strict = true, .charset = {}});
    check(!strict.ok() || strict.address == exact, "the strict reading differs from the exact one");

    // Every link the codec writes reads back as its address, the input's
    // bytes up to a zero, in every format: unless that address is itself a
    // link, which is then read through and says so.
    const std::string_view address = input.substr(0, input.find('\0'));
    if (!address.empty()) {
        std::string link;
        Reading back;
        using Writer = void (*)(std::string_view, std::string&);
        for (const Writer write : {Writer{toThunderLink}, Writer{toFlashgetLink}, Writer{toQqdlLink}}) {
            write(address, link);
            readLink(link, back);
            check(back.ok(), "a link the codec wrote is refused");
            check(back.address == address || back.repairs.contains(Repair::Nested),
                  "a link the codec wrote reads as another address");
        }
    }

    // Found links do not depend on where the text is cut.
    std::vector<FoundLink> whole;
    std::vector<FoundLink> pieces;
    LinkScanner a;
    a.feed(input, whole);
    a.finish(whole);
    LinkScanner b;
    const std::size_t step = size > 0 ? 1 + data[0] % 7 : 1;
    for (std::size_t at = 0; at < size; at += step)
        b.feed(input.substr(at, step), pieces);
    b.finish(pieces);
    check(whole.size() == pieces.size(), "the scanner's findings depend on the pieces");
    for (std::size_t i = 0; i < whole.size() && i < pieces.size(); ++i)
        check(whole[i].link == pieces[i].link && whole[i].line == pieces[i].line,
              "the scanner's findings depend on the pieces");

    // Whatever goes through the converter comes out as valid UTF-8 or GBK.
    GbkConverter gbk;
    std::string utf8;
    gbk.appendUtf8(input, utf8);
    check(isValidUtf8(utf8), "GBK to UTF-8 gave bytes that are not UTF-8");
    std::string back;
    gbk.appendGbkFromUtf8(utf8, back);
    check(back.find('\0') == std::string::npos, "a zero byte in GBK made from text");
    std::string fromBytes;
    check(gbk.appendGbkFromUtf8(input, fromBytes) == isValidUtf8(input), "UTF-8 checked otherwise when converted");
    check(fromBytes.find('\0') == std::string::npos, "a zero byte in GBK made from bytes");
    std::u16string units(size, u'\0');
    check(gbk.toUtf16(input, units.data()) <= units.data() + size, "more UTF-16 units than bytes");
    // Every address shows as UTF-8 that hides nothing, whatever its bytes and charset.
    std::string shown;
    appendAsUtf8(reading.address, reading.charset, gbk, shown);
    check(isValidUtf8(shown), "an address shown as bytes that are not UTF-8");
    for (const Charset charset : {Charset::Ascii, Charset::Utf8, Charset::Gbk, Charset::Binary}) {
        if (charset == Charset::Ascii && !isPlainAscii(input))
            continue;
        shown.clear();
        appendAsUtf8(input, charset, gbk, shown);
        check(isValidUtf8(shown) && !holdsHiddenCharacter(shown), "an address shown with a hidden character");
    }
    return 0;
}
