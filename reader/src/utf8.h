// UTF-8, a byte sequence at a time: what the converter, the charset
// detection and the shown text share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel::detail::utf8 {

// Bytes of the UTF-8 sequence a lead byte opens: 1 for ASCII, 2-4 for a lead
// byte, 0 for a byte that cannot begin a sequence (a continuation byte, C0,
// C1, F5-FF). The second byte's range is checked apart: see secondByteOk.
inline constexpr std::array<std::uint8_t, 256> UTF8_LENGTH = [] {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t b = 0; b < 256; ++b)
        t[b] = b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
    return t;
}();

// The second byte's range rules out overlong forms, surrogates and code
// points above U+10FFFF (RFC 3629, table 3-7 of the Unicode standard).
constexpr bool secondByteOk(unsigned char lead, unsigned char second) noexcept
{
    switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return second >= 0x80 && second <= 0xBF;
    }
}

constexpr bool isContinuation(unsigned char b) noexcept
{
    return (b & 0xC0) == 0x80;
}

// What decodeUtf8 gives for bytes that are not UTF-8: no character has it.
inline constexpr char32_t NOT_UTF8 = 0x110000;

// Decodes one UTF-8 sequence at `at`; returns its length, or the length of the
// maximal invalid run (at least 1) with `character` set to NOT_UTF8.
inline std::size_t decodeUtf8(std::string_view bytes, std::size_t at, char32_t& character) noexcept
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = UTF8_LENGTH[lead];
    if (length == 1) {
        character = lead;
        return 1;
    }
    character = NOT_UTF8;
    if (length == 0)
        return 1;
    char32_t value = lead & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= bytes.size())
            return k;
        const auto b = static_cast<unsigned char>(bytes[at + k]);
        if (k == 1 ? !secondByteOk(lead, b) : !isContinuation(b))
            return k;
        value = value << 6 | (b & 0x3Fu);
    }
    character = value;
    return length;
}

// Writes a code point (at most U+10FFFF, no surrogate) as UTF-8; returns the end.
inline unsigned char* putUtf8(char32_t c, unsigned char* out) noexcept
{
    if (c < 0x80) {
        *out++ = static_cast<unsigned char>(c);
        return out;
    }
    if (c < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | c >> 6);
    } else if (c < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | c >> 12);
        *out++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | c >> 18);
        *out++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    }
    *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return out;
}

}  // namespace vantrel::detail::utf8
