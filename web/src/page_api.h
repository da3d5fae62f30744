// What the page asks of the reader and the codec, as vantrel-cli's extract
// and encode do it, with each result as a JSON record for the page's script.
// Pure C++: built into the WebAssembly module, and natively for the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/charset.h"
#include "vantrel/reader.h"
#include "vantrel/scanner.h"

namespace vantrel::web {

// Every link in a text that arrives in pieces cut anywhere, read as
// `vantrel-cli extract` reads it. Each call appends a JSON array of the
// records of the links that end in that piece:
//   read:      {"line", "format", "address", "url" (with `url`), "charset", "repairs": [...]}
//   not read:  {"line", "link", "format", "repairs": [...], "error": a key, "message": English}
// A link too long to hold has a null "link" and the error "too-long".
class Extractor {
public:
    Extractor(std::optional<Charset> charset, bool url);
    void feed(std::string_view piece, std::string& json);
    void finish(std::string& json);
    // How many records the last call wrote, and how many of them are failures:
    // the page counts without reading the records.
    std::size_t records() const { return records_; }
    std::size_t failures() const { return failures_; }

private:
    void write(std::string& json);

    ReadOptions options_;
    bool url_;
    LinkScanner scanner_;
    std::vector<FoundLink> found_;
    Reading reading_;
    GbkConverter gbk_;
    std::string address_;
    std::size_t records_ = 0;
    std::size_t failures_ = 0;
};

// Encodes each line of `text` ("\n" or "\r\n" between lines; blank lines
// give nothing) as `vantrel-cli encode --to format --charset charset` does:
// a line is read as UTF-8 where it is valid UTF-8 or `utf8Text` says so, as
// GBK otherwise. Appends a JSON array of records
//   {"line", "input", "format", "link" (null on failure), "charset", "error": null or a key, "message"}
// numbered from `firstLine`.
void encodeLines(std::string_view text, std::uint64_t firstLine, LinkFormat format, Charset charset, bool utf8Text,
                 GbkConverter& gbk, std::string& json);

// Appends bytes as a JSON string: UTF-8 as it is, U+FFFD for bytes that are not.
void appendJsonString(std::string_view bytes, std::string& json);

}  // namespace vantrel::web
