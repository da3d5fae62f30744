// The record of one result, as `vantrel-cli --json` writes it (one a line)
// and the offline page reads it: a JSON object whose keys are, in order,
//   file      the input's name ("-" for standard input; none on the page)
//   line      the 1-based line the input, or the link found, stands on
//   input     that line, or that link; null for one too long to keep
//   format    "thunder", "flashget" or "qqdl"; null when there is none
//   address   the address as UTF-8; null when there is none
//   charset   of the address's bytes: "ascii", "utf-8", "gbk" or "binary"
//   url       when asked for: the address as a URL in its own bytes
//   link      in encode's records: the link written, or null
//   repairs   the names of the reader's repairs, [] for none
//   error     why there is no result, in English; null when there is one
//   code      the same as a key ("cut-short", "not-gbk", "too-long", ...:
//             errorKey in reader.h and encoder.h); null when there is none
// Bytes that are not UTF-8 are written as U+FFFD. The page's records of
// links read leave out "input" where the link was read: it reads tens of
// thousands of records back at once, and shows a link only when it failed.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantrel/charset.h"
#include "vantrel/encoder.h"
#include "vantrel/reader.h"

namespace vantrel {

// The keys above, in that order: the one list of them, which the writer and
// the command line's help take theirs from.
inline constexpr std::array<std::string_view, 11> RECORD_KEYS{"file", "line", "input",   "format", "address", "charset",
                                                              "url",  "link", "repairs", "error",  "code"};

// A key of RECORD_KEYS, checked as the code is compiled: a name that is not
// one does not build.
class RecordKey {
public:
    // Implicit, so that a key is written as its name.
    consteval RecordKey(const char* name)
        : name_(name)
    {
        if (std::find(RECORD_KEYS.begin(), RECORD_KEYS.end(), name_) == RECORD_KEYS.end())
            throw "not a key of RECORD_KEYS";
    }
    [[nodiscard]] constexpr std::string_view name() const noexcept { return name_; }

private:
    std::string_view name_;
};

// A line, or a link found, longer than MAX_LINK_SIZE is skipped: its code
// and messages.
inline constexpr std::string_view TOO_LONG = "too-long";
inline constexpr std::string_view LINE_TOO_LONG = "line longer than 4 MiB, skipped";
inline constexpr std::string_view FOUND_LINK_TOO_LONG = "link longer than 4 MiB, skipped";

// Where a record's input stands.
struct RecordPlace {
    std::optional<std::string_view> file;  // no "file" key without one
    std::uint64_t line = 0;
};

// Writes records into a string the caller owns, each as one JSON object
// without a line break. Keeps its scratch space from one to the next.
class RecordWriter {
public:
    // `linkOnlyOnFailure`: the page's records, as said above.
    explicit RecordWriter(bool linkOnlyOnFailure = false)
        : linkOnlyOnFailure_(linkOnlyOnFailure)
    {}

    // A link read (decode, extract). `asAddress`: the input is no link and is
    // taken as the address (decode --keep).
    void reading(const RecordPlace& at, std::string_view input, const Reading& reading, bool url, std::string& json,
                 bool asAddress = false);
    // A line encoded, or refused (blank lines have none).
    void encoding(const RecordPlace& at, std::string_view input, LinkFormat format, const Encoding& encoding,
                  std::string& json);
    // A line or link that gave nothing for a reason of the front end's: no
    // address, charset or repairs. `format` null when unknown; `withLink` for
    // encode's records.
    void failure(const RecordPlace& at, std::optional<std::string_view> input, std::optional<LinkFormat> format,
                 bool withLink, std::string_view error, std::string_view code, std::string& json);

    // Bytes as a JSON string: UTF-8 as it is, U+FFFD for bytes that are not.
    static void appendString(std::string_view bytes, std::string& json);

private:
    bool linkOnlyOnFailure_;
    GbkConverter gbk_;
    std::string text_;
    std::string scratch_;  // each record is written here first
};

}  // namespace vantrel
