// Writing links: one address a line in, one link or a reason out.
//
// LinkEncoder takes the lines of one input in order, as LinkScanner takes
// its pieces, and writes each address as a link of the chosen format:
//   - blanks (space, tab, CR, FF, VT) around an address are no part of it,
//     and a blank line gives nothing;
//   - the line's text is read as the input's charset: GBK, UTF-8, or found
//     out as below;
//   - the address goes into the link as GBK, what the download managers
//     expect, or as UTF-8; a character GBK cannot hold goes as its UTF-8
//     bytes, percent-encoded, and a zero byte as "%00";
//   - a link longer than MAX_LINK_SIZE is not written: nothing reads it.
//
// Finding out the charset. The bytes of a line do not always say: many
// short GBK words are valid UTF-8 too ("小说" is the bytes of "С˵"). So the
// encoder goes by what the input has proved so far, then by the line's own
// evidence, in this order:
//   - a UTF-8 byte-order mark at the start says UTF-8, as options.text
//     does: a line that is not UTF-8 is refused;
//   - a line that is not valid UTF-8 is GBK, and proves the input GBK;
//   - in an input proved GBK every line is GBK, in one proved UTF-8 every
//     valid UTF-8 line is UTF-8;
//   - otherwise the line is what detectCharset finds in it: a line with
//     evidence for UTF-8 is UTF-8 and proves the input UTF-8; a short GBK
//     word that happens to be valid UTF-8 is GBK, and proves nothing.
// The first proof stands for the rest of the input. What no rule decides:
// a file of UTF-8 lines each of which also reads as plain GB2312 text (such
// as "café", or "С˵") before any proof, and a file that mixes the two
// charsets after one proved.
//
// Text already decoded (UTF-16, as windows hold it) needs no charset: it is
// written in the link's charset as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantrel/charset.h"
#include "vantrel/reader.h"

namespace vantrel {

enum class EncodeError : std::uint8_t {
    None,
    NotUtf8,      // the text was to be UTF-8 and is not
    NotGbk,       // the text was to be GBK and is not
    LinkTooLong,  // the link would be longer than MAX_LINK_SIZE
};

// A short English sentence without a final stop, for messages.
[[nodiscard]] std::string_view errorMessage(EncodeError error) noexcept;
// "not-utf8", "not-gbk", "link-too-long": for programs, and for texts in
// other languages.
[[nodiscard]] std::string_view errorKey(EncodeError error) noexcept;

struct EncodeOptions {
    LinkFormat format = LinkFormat::Thunder;  // None writes Thunder
    // The input's charset, GBK or UTF-8; unset: found out as above.
    std::optional<Charset> text;
    // The address's charset in the link: GBK or UTF-8.
    Charset link = Charset::Gbk;
    // The line's bytes go into the link as they are, whatever they are.
    bool raw = false;
    // The text exactly as typed, as the windows write it: blanks kept, a
    // blank line written too, no limit on the link's length.
    bool asTyped = false;
};

// One line's result, in a struct the caller reuses: once its strings have
// room, encoding a line allocates nothing.
struct Encoding {
    // Empty for a blank line or on an error.
    std::string link;
    // The address, inside the line given (bytes only; empty for UTF-16).
    std::string_view address;
    // How the address's text was read: ascii, utf-8 or gbk (with `raw`, what
    // detectCharset finds; UTF-16 text counts as utf-8).
    Charset text = Charset::Ascii;
    // Of the address's bytes in the link.
    Charset charset = Charset::Ascii;
    EncodeError error = EncodeError::None;
    bool blank = false;  // nothing to write

    [[nodiscard]] bool ok() const noexcept { return error == EncodeError::None && !blank; }
};

class LinkEncoder {
public:
    explicit LinkEncoder(const EncodeOptions& options = {});

    // The input began with a UTF-8 byte-order mark (left out of its first line).
    void startsWithByteOrderMark() noexcept;

    // Encodes the next line of the input (without its line break).
    void encode(std::string_view line, Encoding& out);
    void encode(std::u16string_view line, Encoding& out);

    // For an input whose lines are encoded out of order (by several
    // threads): what the lines so far proved, noted without encoding them,
    // and that proof given to an encoder that is to go on from there.
    void notice(std::string_view line);
    [[nodiscard]] std::optional<Charset> proved() const noexcept { return proved_; }
    void goOnFrom(std::optional<Charset> proved) noexcept { proved_ = proved; }

    [[nodiscard]] const EncodeOptions& options() const noexcept { return options_; }

private:
    [[nodiscard]] std::string_view addressIn(std::string_view line) const noexcept;
    // How a non-ASCII address reads, and what it proves.
    Charset readAs(std::string_view address) noexcept;
    void finish(Encoding& out);

    EncodeOptions options_;
    std::optional<Charset> proved_;
    GbkConverter gbk_;
    std::string bytes_;
};

}  // namespace vantrel
