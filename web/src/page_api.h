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

// What the last call wrote: how many records, how many of them failures,
// and where each begins in its JSON, so that the page counts without reading
// the records and reads only those it shows.
class Batch {
public:
    std::size_t records() const { return starts_.size(); }
    std::size_t failures() const { return failures_; }
    const std::vector<std::uint32_t>& starts() const { return starts_; }

protected:
    void open(std::string& json);
    // Before each record: its separator, and where it begins.
    void next(std::string& json, bool failure);

private:
    std::size_t base_ = 0;
    std::vector<std::uint32_t> starts_;
    std::size_t failures_ = 0;
};

// Every link in a text that arrives in pieces cut anywhere, read as
// `vantrel-cli extract --json` reads it. Each call appends a JSON array of
// the records of the links that end in that piece; "input" only where the
// link could not be read. A link too long to hold has a null "input" and the
// code "too-long".
class Extractor : public Batch {
public:
    Extractor(std::optional<Charset> charset, bool url);
    void feed(std::string_view piece, std::string& json);
    void finish(std::string& json);

private:
    void write(std::string& json);

    ReadOptions options_;
    bool url_;
    LinkScanner scanner_;
    std::vector<FoundLink> found_;
    Reading reading_;
    RecordWriter writer_;
};

// The lines of one text in order, a run of whole lines at a time ("\n" or
// "\r\n" between them), encoded as `vantrel-cli encode --json` encodes a
// file: each call appends a JSON array of the records of the run's lines,
// numbered from `firstLine`; blank lines give none.
class Encoder : public Batch {
public:
    explicit Encoder(const EncodeOptions& options);
    void encode(std::string_view lines, std::uint64_t firstLine, std::string& json);

private:
    LinkEncoder encoder_;
    Encoding encoding_;
    RecordWriter records_;
};

}  // namespace vantrel::web
