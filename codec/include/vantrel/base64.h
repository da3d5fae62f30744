// Base64 as Thunder, FlashGet and qqdl links use it.
//
// The encoder writes RFC 4648 section 4 exactly: the standard alphabet, "=" as
// the pad, no line breaks. The decoder is lenient in a way of its own, and the
// links in circulation depend on it:
//   - input whose length is 0 or not a multiple of 4 decodes to nothing;
//   - "=" is a pad only as the last byte, and as the one before it when the last
//     is a pad too; a pad stands for zero bits;
//   - every other byte outside the alphabet ("=" elsewhere, blanks, "-", "_",
//     high bytes) decodes exactly as "+" would;
//   - zero bytes never reach the output: neither those the pads produce nor
//     those in the data;
//   - the output is not shortened by the pads, so pad bits that are not zero
//     give a further byte ("QUJ=" is 41 42 40).
// For every byte string d, base64Decode(base64Encode(d)) is d without its zero
// bytes. Both run in linear time and report nothing.
//
// Each direction comes in three forms: one returns a new value; one replaces
// the content of a string the caller reuses; one writes into memory the
// caller owns and returns the end of what it wrote. The last two are for bulk
// work: after the first call they allocate nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vantrel/text.h"

namespace vantrel {

// A 6-bit value v is written as BASE64_ALPHABET[v].
inline constexpr std::string_view BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 4 * ceil(n / 3): the length of the Base64 text of n bytes.
constexpr std::size_t base64EncodedSize(std::size_t bytes) noexcept
{
    return (bytes + 2) / 3 * 4;
}

// The most bytes a text of n bytes decodes to: 3 * n / 4, or 0 when n is not
// a multiple of 4.
constexpr std::size_t base64DecodedCapacity(std::size_t textBytes) noexcept
{
    return textBytes % 4 == 0 ? textBytes / 4 * 3 : 0;
}

// The Base64 text of any bytes, zeros included; the empty text for none.
[[nodiscard]] Text base64Encode(std::string_view bytes);
// The same text, replacing the content of `out`.
void base64Encode(std::string_view bytes, std::string& out);
// Writes exactly base64EncodedSize(bytes.size()) characters; returns their end.
char* base64Encode(std::string_view bytes, char* out) noexcept;

// Whether a text is Base64 as an encoder writes it, read with none of the
// departures above: a multiple of 4 characters from the alphabet, but for one
// or two "=" at its end, and zero bits where the pads begin. Such a text of
// n characters stands for 3 * n / 4 bytes less one for each pad; the decoder
// gives exactly those, unless some are zero.
[[nodiscard]] bool isStrictBase64(std::string_view base64) noexcept;

// The bytes of a Base64 text: at most 3 * n / 4 for n bytes, none of them zero.
[[nodiscard]] ByteString base64Decode(const Text& base64);
// The same bytes, replacing the content of `out`. The text is read as given:
// a zero byte in it (which a Text never holds) is one more byte outside the
// alphabet.
void base64Decode(std::string_view base64, std::string& out);
// Writes at most base64DecodedCapacity(base64.size()) bytes; returns their end.
char* base64Decode(std::string_view base64, char* out) noexcept;

}  // namespace vantrel
