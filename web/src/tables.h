// What the page's and the extension's scripts must agree on with the C++
// side: the codes the page passes to the module, and what the extension
// takes from a web page. The scripts get these, and the reader's schemes and
// limits, as one JSON table written at build time (tables.cpp); none of them
// is written in JavaScript.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "vantrel/charset.h"
#include "vantrel/reader.h"

namespace vantrel::web {

// The page's charset choice, by its code: detected, GBK, UTF-8.
inline constexpr std::optional<Charset> CHARSET_CHOICES[] = {std::nullopt, Charset::Gbk, Charset::Utf8};
// The page's link format choice, by its code.
inline constexpr LinkFormat FORMAT_CHOICES[] = {LinkFormat::Thunder, LinkFormat::Flashget, LinkFormat::Qqdl};

// What the extension takes from one web page: at most this many links,
// their targets together at most this many characters, and at most this
// much of its visible text; more is counted and left, and the listing says so.
inline constexpr std::size_t MAX_PAGE_LINKS = 50'000;
inline constexpr std::size_t MAX_PAGE_HREF_CHARACTERS = std::size_t{16} << 20;
inline constexpr std::size_t MAX_PAGE_TEXT_CHARACTERS = std::size_t{8} << 20;

[[nodiscard]] constexpr std::optional<Charset> charsetChoice(int code) noexcept
{
    return code >= 0 && code < static_cast<int>(std::size(CHARSET_CHOICES)) ? CHARSET_CHOICES[code] : std::nullopt;
}

[[nodiscard]] constexpr LinkFormat formatChoice(int code) noexcept
{
    return code >= 0 && code < static_cast<int>(std::size(FORMAT_CHOICES)) ? FORMAT_CHOICES[code] : LinkFormat::Thunder;
}

}  // namespace vantrel::web
