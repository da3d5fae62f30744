// Code points in UTF-16, percent-encoded characters and hidden characters:
// what the converter and the reader share, written once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::detail {

// The character at `i`: a surrogate pair as one, `i` then on its second
// unit; half a pair, which is no character, as U+FFFD.
constexpr char32_t codePointAt(std::u16string_view text, std::size_t& i) noexcept
{
    const char32_t c = text[i];
    if (c < 0xD800 || c > 0xDFFF)
        return c;
    if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    return U'\uFFFD';
}

// Writes a character as its percent-encoded UTF-8 bytes into `out`, which
// holds at least PERCENT_ENCODED_MAX bytes; returns how many it wrote. A
// surrogate or a value beyond U+10FFFF is written as U+FFFD.
inline constexpr std::size_t PERCENT_ENCODED_MAX = 12;
std::size_t percentEncode(char32_t character, char* out) noexcept;

// Percent-encodes each control character (the tab and line breaks too) and
// each hidden character (isHiddenCharacter) of the UTF-8 text from `from`
// on, so that it shows as one line of visible text; bytes that are not
// UTF-8 stay as they are.
void escapeHiddenCharacters(std::string& utf8, std::size_t from);

}  // namespace vantrel::detail
