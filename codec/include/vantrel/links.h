// Thunder, FlashGet and qqdl links.
//
//   Thunder link:  "thunder://"  + Base64("AA" + address + "ZZ")
//   FlashGet link: "Flashget://" + Base64("[FLASHGET]" + address + "[FLASHGET]")
//   qqdl link:     "qqdl://"     + Base64(address)
//
// The address is a Text of GBK bytes, used as it is: nothing is trimmed,
// checked or escaped. Base64 is that of base64.h; a link written here ends
// with its Base64 text.
//
// Reading a link never fails; a malformed link gives some text, often empty:
//   - fromThunderLink skips the first 10 bytes, whatever they are, and decodes
//     the rest; fromQqdlLink does the same with the first 7;
//   - fromFlashgetLink finds "Flashget://" case-sensitively (when it is absent
//     the Base64 text is taken from byte 10), ignores everything from the first
//     "&" on, and decodes what follows the prefix;
//   - a decoded text that begins and ends with the format's markers gives
//     exactly what lies between them; any other keeps an older reading: see
//     stripThunderMarkers, and for FlashGet every "[FLASHGET]" is deleted.
// Every link written here reads back as its address, whatever its bytes and
// length: fromThunderLink(toThunderLink(a)) == a, and the same for the others.
//
// Each function also comes in a form for bulk work that takes the bytes as a
// view and replaces the content of a string the caller reuses. It gives the
// same bytes as the Text form given Text(view), which ends at the first zero.
// The reading forms also say whether the link is well framed: its Base64 text
// is strict (isStrictBase64) and decodes, without a zero byte, to the format's
// markers around a non-empty address (for qqdl, to a non-empty address). A
// well-framed link reads as exactly the address it was written from; any
// other reading is a guess that its caller may want to judge.
#pragma once

#include <string>
#include <string_view>

#include "vantrel/text.h"

namespace vantrel {

inline constexpr std::string_view THUNDER_PREFIX = "thunder://";
inline constexpr std::string_view THUNDER_OPEN = "AA";
inline constexpr std::string_view THUNDER_CLOSE = "ZZ";
inline constexpr std::string_view FLASHGET_PREFIX = "Flashget://";
inline constexpr std::string_view FLASHGET_MARKER = "[FLASHGET]";
inline constexpr std::string_view QQDL_PREFIX = "qqdl://";

[[nodiscard]] Text toThunderLink(const Text& address);
[[nodiscard]] Text toFlashgetLink(const Text& address);
[[nodiscard]] Text toQqdlLink(const Text& address);

[[nodiscard]] Text fromThunderLink(const Text& link);
[[nodiscard]] Text fromFlashgetLink(const Text& link);
[[nodiscard]] Text fromQqdlLink(const Text& link);

void toThunderLink(std::string_view address, std::string& link);
void toFlashgetLink(std::string_view address, std::string& link);
void toQqdlLink(std::string_view address, std::string& link);

bool fromThunderLink(std::string_view link, std::string& address);
bool fromFlashgetLink(std::string_view link, std::string& address);
bool fromQqdlLink(std::string_view link, std::string& address);

// A decoded text that begins with `open` and ends with `close` is one that a
// link of this format was written from: the address is exactly what lies
// between, even when it holds the markers itself. Cuts the markers off in
// place and says whether it did; any other text is left as it is.
bool unwrapMarkers(std::string& decoded, std::string_view open, std::string_view close);

// The address inside the decoded text of a Thunder link. A text that begins
// with "AA" and ends with "ZZ" gives what lies between them. Any other text
// gives, with a and b the 1-based positions of the first "AA" and the first
// "ZZ" (-1 when absent), at most b - 3 bytes from position a + 2 on: empty
// when there is no "ZZ".
[[nodiscard]] Text stripThunderMarkers(Text decoded);

}  // namespace vantrel
