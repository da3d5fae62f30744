// Hidden characters, which can make one address show as another, and the
// percent-encoding that makes them visible.
#include "vantrel/charset.h"

#include "ascii.h"
#include "byte_scan.h"
#include "unicode.h"
#include "utf8.h"

namespace vantrel {

namespace {

using namespace detail::utf8;

// The hidden characters (see isHiddenCharacter) of Unicode 15.0 from U+00A0
// on, as ranges: every character of categories Cf, Zl and Zp (there are no
// controls there). A test holds the table against ICU's categories.
// clang-format off
constexpr struct {
    char32_t first;
    char32_t last;
} HIDDEN_RANGES[] = {
    {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
    {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};
// clang-format on

}  // namespace

namespace detail {

std::size_t percentEncode(char32_t character, char* out) noexcept
{
    unsigned char utf8[4];
    const char32_t c = character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF) ? U'\uFFFD' : character;
    const unsigned char* end = putUtf8(c, utf8);
    char* o = out;
    for (const unsigned char* b = utf8; b != end; ++b)
        o = putPercentEscape(*b, o);
    return static_cast<std::size_t>(o - out);
}

void escapeHiddenCharacters(std::string& utf8, std::size_t from)
{
    // Most addresses hold none: printable ASCII goes sixteen bytes a step,
    // and U+3000 to U+EFFF (lead bytes 0xE3 to 0xEE), most CJK text, holds none.
    const auto hiddenAt = [](std::string_view text, std::size_t i, std::size_t& length) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            length = 1;
            return b < 0x20 || b == 0x7F;  // the tab and line breaks too: one line
        }
        if (b >= 0xE3 && b <= 0xEE && i + 3 <= text.size() && isContinuation(static_cast<unsigned char>(text[i + 1])) &&
            isContinuation(static_cast<unsigned char>(text[i + 2]))) {
            length = 3;
            return false;
        }
        char32_t c;
        length = decodeUtf8(text, i, c);
        return c != NOT_UTF8 && isHiddenCharacter(c);
    };
    std::size_t length = 0;
    std::size_t i = from;
    for (;;) {
        i += passingPrefix<PrintableAscii>(std::string_view(utf8).substr(i));
        if (i == utf8.size())
            return;
        if (hiddenAt(utf8, i, length))
            break;
        i += length;
    }
    const std::string rest = utf8.substr(i);
    utf8.resize(i);
    for (std::size_t k = 0; k < rest.size(); k += length) {
        if (!hiddenAt(rest, k, length)) {
            utf8.append(rest, k, length);
            continue;
        }
        for (std::size_t b = k; b < k + length; ++b)
            appendPercentEscape(static_cast<unsigned char>(rest[b]), utf8);
    }
}

}  // namespace detail

bool isHiddenCharacter(char32_t c) noexcept
{
    if (c < 0xA0)
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x7F;
    if (c >= 0x2070 && c < 0xFEFF)
        return false;
    for (const auto& range : HIDDEN_RANGES)
        if (c <= range.last)
            return c >= range.first;
    return false;
}

}  // namespace vantrel
