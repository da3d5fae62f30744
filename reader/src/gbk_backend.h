// The platform's code page 936, behind the one interface that charset.cpp
// builds GbkConverter on. One implementation is compiled in: ICU's on Linux
// (gbk_icu.cpp), the Windows code page API's on Windows (gbk_windows.cpp),
// and in WebAssembly tables made from ICU at build time (gbk_table.cpp).
// GbkConverter asks it about one character or one byte run at a time and
// keeps the answers; it handles ASCII, U+0000, surrogates and what the code
// page lacks itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::detail {

// Each backend defines it; GbkConverter (charset.h) holds one.
struct GbkBackend;

// GBK's byte ranges: a lead byte, and the byte that may follow one.
constexpr bool isGbkLead(unsigned char b) noexcept
{
    return b >= 0x81 && b <= 0xFE;
}

constexpr bool isGbkTrail(unsigned char b) noexcept
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// Whether the converter exists, without opening it.
bool gbkBackendExists() noexcept;

// Null when the system has no converter.
GbkBackend* openGbkBackend() noexcept;

// What the code page writes for a character of the Basic Multilingual Plane,
// neither U+0000 nor a surrogate: one byte (below 0x100), or a lead byte and
// a trail byte (lead << 8 | trail); NO_GBK_BYTES where it has no such
// character, rather than a best-fit stand-in or "?".
inline constexpr std::uint16_t NO_GBK_BYTES = 0xFFFF;
std::uint16_t gbkBytesOf(GbkBackend& backend, char16_t c);

// Writes the UTF-16 form of any bytes, U+FFFD for each byte sequence that is
// not a character of the code page, at most one unit per byte; returns the end.
char16_t* gbkToUtf16(GbkBackend& backend, std::string_view gbk, char16_t* out);

}  // namespace vantrel::detail
