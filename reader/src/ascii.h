// The ASCII character tests that links are read with, once for the reader
// and the scanner: the same bytes whatever the locale.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::detail {

constexpr char lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool isAlpha(char c) noexcept
{
    return lower(c) >= 'a' && lower(c) <= 'z';
}

constexpr bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// 0-15 for a hexadecimal digit in either case; -1 for any other byte.
constexpr int hexValue(char c) noexcept
{
    return isDigit(c) ? c - '0' : lower(c) >= 'a' && lower(c) <= 'f' ? lower(c) - 'a' + 10 : -1;
}

// The byte that a percent escape at `at` stands for (0x2F for "%2F"), or -1
// where none begins there.
constexpr int escapedByteAt(std::string_view text, std::size_t at) noexcept
{
    if (at + 2 >= text.size() || text[at] != '%')
        return -1;
    const int high = hexValue(text[at + 1]);
    const int low = hexValue(text[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Writes a byte as its percent escape ("%2F"); returns the end.
constexpr char* putPercentEscape(unsigned char byte, char* out) noexcept
{
    constexpr std::string_view HEX = "0123456789ABCDEF";
    *out++ = '%';
    *out++ = HEX[byte >> 4];
    *out++ = HEX[byte & 0xF];
    return out;
}

inline void appendPercentEscape(unsigned char byte, std::string& out)
{
    char escape[3];
    out.append(escape, putPercentEscape(byte, escape));
}

// Whether `text` begins with `prefix` in any case.
inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept
{
    // Equal bytes first: links are mostly written in the prefix's own case.
    const auto sameLetter = [](char a, char b) { return lower(a) == lower(b); };
    return text.starts_with(prefix) ||
           (text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), sameLetter));
}

}  // namespace vantrel::detail
