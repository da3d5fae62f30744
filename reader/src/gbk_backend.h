// The platform's code page 936, behind the one interface that charset.cpp
// builds GbkConverter on. One implementation is compiled in: ICU's on Linux
// (gbk_icu.cpp), the Windows code page API's on Windows (gbk_windows.cpp),
// and in WebAssembly tables made from ICU at build time (gbk_table.cpp).
#pragma once

#include <string>
#include <string_view>

#include "vantrel/charset.h"

#include "unicode.h"

namespace vantrel::detail {

// GBK's byte ranges: a lead byte, and the byte that may follow one.
constexpr bool isGbkLead(unsigned char b) noexcept
{
    return b >= 0x81 && b <= 0xFE;
}

constexpr bool isGbkTrail(unsigned char b) noexcept
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// Where GBK bytes may be cut at or before `limit` without splitting a
// character: any byte 0x81-0xFE is taken with the byte after it, so that no
// cut falls between a lead byte and its trail byte. At least one byte when
// `limit` is at least two.
std::size_t gbkCut(std::string_view gbk, std::size_t limit) noexcept;

// Whether the converter exists, without opening it.
bool gbkBackendExists() noexcept;

// Null when the system has no converter.
GbkBackend* openGbkBackend() noexcept;

// Appends the GBK form of UTF-16 text that holds no U+0000. A character the
// code page cannot hold, and half a surrogate pair (as U+FFFD), go through
// appendPercentEncoded; no best-fit stand-ins, no "?".
void gbkFromUtf16(GbkBackend& backend, std::u16string_view text, std::string& out);

// Writes the UTF-16 form of any bytes, U+FFFD for each byte sequence that is
// not a character of the code page, at most one unit per byte; returns the end.
char16_t* gbkToUtf16(GbkBackend& backend, std::string_view gbk, char16_t* out);

}  // namespace vantrel::detail
