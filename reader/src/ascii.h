// The ASCII character tests that links are read with, once for the reader
// and the scanner: the same bytes whatever the locale.
#pragma once

#include <algorithm>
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

// Whether `text` begins with `prefix` in any case.
inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept
{
    // Equal bytes first: links are mostly written in the prefix's own case.
    const auto sameLetter = [](char a, char b) { return lower(a) == lower(b); };
    return text.starts_with(prefix) ||
           (text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), sameLetter));
}

}  // namespace vantrel::detail
