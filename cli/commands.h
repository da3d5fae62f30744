// The three commands of vantrel-cli, each a function over the parsed options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vantrel/charset.h"
#include "vantrel/reader.h"

namespace vantrel::cli {

class Reporter;

struct Options {
    std::vector<std::string> files;  // empty or "-": standard input
    bool json = false;
    bool strict = false;
    bool raw = false;
    bool links = false;                   // extract: the link before each address
    bool unique = false;                  // extract: each link once
    bool keep = false;                    // decode: lines that are not links written unchanged
    bool url = false;                     // decode, extract: addresses as URLs in their own bytes
    bool unescape = false;                // decode, extract: UTF-8 escapes shown as characters
    std::optional<Charset> charset;       // unset: detected (decode) or GBK (encode)
    std::optional<Charset> inputCharset;  // encode: the text's; unset: UTF-8 where valid, else GBK
    LinkFormat to = LinkFormat::Thunder;  // encode
};

// Exit statuses.
inline constexpr int ALL_CONVERTED = 0;
inline constexpr int SOME_FAILED = 1;  // or extract found no link
inline constexpr int TROUBLE = 2;      // a usage error, an unreadable file, a failed write

int decodeCommand(const Options& options, Reporter& reporter);
int encodeCommand(const Options& options, Reporter& reporter);
int extractCommand(const Options& options, Reporter& reporter);

}  // namespace vantrel::cli
