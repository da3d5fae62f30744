// Base64 as Thunder and FlashGet links use it.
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
// bytes. Both run in linear time and never fail.
#pragma once

#include <string_view>

#include "vantrel/text.h"

namespace vantrel {

// A 6-bit value v is written as BASE64_ALPHABET[v].
inline constexpr std::string_view BASE64_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 4 * ceil(n / 3) characters for n input bytes; the empty text for none.
[[nodiscard]] Text base64Encode(std::string_view bytes);

// At most 3 * n / 4 bytes for a text of n bytes, none of them zero.
[[nodiscard]] ByteString base64Decode(const Text& base64);

}  // namespace vantrel
