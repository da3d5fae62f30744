// What the page asks of the reader and the codec, as vantrel-cli's extract
// and encode do it, with each result as the record `vantrel-cli --json`
// writes (vantrel/record.h), without its "file". Pure C++: built into the
// WebAssembly module, and natively for the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/charset.h"
#include "vantrel/encoder.h"
#include "vantrel/reader.h"
#include "vantrel/record.h"
#include "vantrel/scanner.h"

namespace vantrel::web {

// Every link in a text that arrives in pieces cut anywhere, read as
// `vantrel-cli extract --json` reads it. Each call appends a JSON array of
// the records of the links that end in that piece; "input" only where the
// link could not be read. A link too long to hold has a null "input" and the
// code "too-long".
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
    RecordWriter writer_;
    std::size_t records_ = 0;
    std::size_t failures_ = 0;
};

// The lines of one text in order, a run of whole lines at a time ("\n" or
// "\r\n" between them), encoded as `vantrel-cli encode --json` encodes a
// file: each call appends a JSON array of the records of the run's lines,
// numbered from `firstLine`; blank lines give none.
class Encoder {
public:
    explicit Encoder(const EncodeOptions& options);
    void encode(std::string_view lines, std::uint64_t firstLine, std::string& json);

private:
    LinkEncoder encoder_;
    Encoding encoding_;
    RecordWriter records_;
};

}  // namespace vantrel::web
