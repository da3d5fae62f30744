// What the page asks of the reader and the codec, as vantrel-cli's extract
// and encode do it, with each result as the record `vantrel-cli --json`
// writes (vantrel/record.h), without its "file". Pure C++: built into the
// WebAssembly module, and natively for the tests.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/charset.h"
#include "vantrel/encoder.h"
#include "vantrel/extractor.h"
#include "vantrel/reader.h"
#include "vantrel/record.h"

namespace vantrel::web {

// Every result of one text, in order, kept as what it was read or made from
// (a few bytes, and those of its address, link and input where its record
// shows them) until it is asked for: the page counts them all, but shows a
// screenful and copies on demand, so JSON is written only for those.
class Records {
public:
    std::size_t size() const { return kept_.size(); }
    std::size_t failures() const { return failures_; }
    // Appends records [from, from + count), those there are, as one JSON array.
    void json(std::size_t from, std::size_t count, std::string& json);

protected:
    // `url`: links read also give their addresses as URLs.
    explicit Records(bool url);
    // Each call keeps its results' bytes together, in about `size` bytes,
    // and gives back the room it did not use.
    void beginCall(std::size_t size);
    void endCall();
    void keep(std::uint64_t line, std::string_view link, const Reading& reading);
    void keepTooLong(std::uint64_t line);
    void keep(std::uint64_t line, std::string_view input, LinkFormat format, const Encoding& encoding);

private:
    enum class Kind : std::uint8_t { Reading, TooLong, Encoding };
    struct Kept {
        std::uint64_t line = 0;
        std::uint32_t block = 0;  // in blocks_, from `at`: input, address, link
        std::uint32_t at = 0;
        std::uint32_t input = 0;
        std::uint32_t address = 0;
        std::uint32_t link = 0;
        Kind kind = Kind::Reading;
        LinkFormat format = LinkFormat::None;
        Charset charset = Charset::Ascii;
        Charset text = Charset::Ascii;  // encoding: how the address's text was read
        std::uint8_t error = 0;         // a ReadError or an EncodeError
        Repairs repairs;
    };
    Kept& add(Kind kind, std::uint64_t line, bool failure, std::string_view input, std::string_view address = {},
              std::string_view link = {});

    bool url_;
    std::deque<Kept> kept_;            // which grows without copying, or leaving room it outgrew
    std::vector<std::string> blocks_;  // one a call: none is copied as more come
    std::size_t failures_ = 0;
    RecordWriter writer_;
    Reading shownReading_;  // a kept result made whole again, to write
    Encoding shownEncoding_;
};

// Every link in a text that arrives in pieces cut anywhere, read as
// `vantrel-cli extract --json` reads it; "input" only where the link could
// not be read. A link too long to hold has a null "input" and the code
// "too-long".
class Extractor : public Records {
public:
    Extractor(std::optional<Charset> charset, bool url);
    void feed(std::string_view piece);
    void finish();

private:
    void keep(const ExtractedLink& found);

    LinkExtractor extractor_;
};

// The lines of one text in order, a run of whole lines at a time ("\n" or
// "\r\n" between them), encoded as `vantrel-cli encode --json` encodes a
// file, the run's lines numbered from `firstLine`; blank lines give none.
class Encoder : public Records {
public:
    explicit Encoder(const EncodeOptions& options);
    void encode(std::string_view lines, std::uint64_t firstLine);

private:
    LinkEncoder encoder_;
    Encoding encoding_;
};

}  // namespace vantrel::web
