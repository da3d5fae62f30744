// How an address is shown and handed on, the same in every front end: as
// one line of visible UTF-8 text, or as the URL a download tool fetches.
#pragma once

#include <string>
#include <string_view>

#include "vantrel/charset.h"

namespace vantrel {

// Appends an address as a URL that a download tool fetches as it is: in its
// own bytes (GBK stays GBK), with every byte outside printable ASCII, the
// blank, and a "%" that begins no escape percent-encoded ("%D6%D0" for GBK's
// 中). Escapes already in it stay as they are.
void appendAsUrl(std::string_view address, std::string& url);

// Appends an address as UTF-8 text to show, as every front end shows one:
// one line of visible text. ASCII and UTF-8 as they are (with U+FFFD for
// bytes that are not UTF-8 when UTF-8 was forced), GBK and binary bytes
// through the converter (U+FFFD where they are not GBK); then every control
// character (C0 with the tab, CR and LF, DEL, C1) and every hidden character
// (isHiddenCharacter) percent-encoded as UTF-8. "/files/<U+202E>exe.piz"
// would show as "/files/zip.exe"; it shows as "/files/%E2%80%AEexe.piz",
// which a download tool fetches as the same address. An address holding
// "\r\n" would show as two; it shows as one, with "%0D%0A".
void appendAsUtf8(std::string_view address, Charset charset, GbkConverter& gbk, std::string& utf8);

}  // namespace vantrel
