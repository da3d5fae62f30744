/*
 * LinkEncoder turns one line of text into a Thunder, FlashGet or qqdl link. It trims blanks unless
 * asTyped is set, and settles which charset the line is in: the one given, one proved by an
 * earlier line, or one detected. It converts the bytes into the link's charset, GBK or UTF-8,
 * percent-encodes zero bytes, and passes them to writeLink. finish then drops a link longer than
 * MAX_LINK_SIZE. proved_ lasts across lines, so notice can feed lines ahead of encode to settle
 * it, and bytes_ and gbk_ are buffers reused by every call.
 */
#include "vantrel/encoder.h"

namespace vantrel {

namespace {

constexpr std::string_view BLANKS = " \t\f\v\r";

template <class Char>
std::basic_string_view<Char> trimBlanks(std::basic_string_view<Char> line) noexcept
{
    std::size_t first = 0;
    std::size_t end = line.size();
    // Only units below 0x80 are tested, because the cast keeps just the low byte: U+0120 would
    // otherwise turn into 0x20 and be trimmed as a space.
    const auto blank = [](Char c) { return c < 0x80 && BLANKS.find(static_cast<char>(c)) != std::string_view::npos; };
    while (first < end && blank(line[first]))
        ++first;
    while (end > first && blank(line[end - 1]))
        --end;
    return line.substr(first, end - first);
}

// A zero byte cannot travel in a link: it goes percent-encoded.
void escapeZeros(std::string& bytes)
{
    std::size_t zero = bytes.find('\0');
    if (zero == std::string::npos)
        return;
    // Copies the bytes before the first zero, then rebuilds the rest, so "a\0b" becomes "a%00b".
    std::string escaped(bytes, 0, zero);
    for (; zero < bytes.size(); ++zero)
        bytes[zero] == '\0' ? escaped.append("%00") : escaped.append(1, bytes[zero]);
    bytes.swap(escaped);
}

}  // namespace

std::string_view errorMessage(EncodeError error) noexcept
{
    switch (error) {
    case EncodeError::None: return "";
    case EncodeError::NotUtf8: return "not UTF-8 text";
    case EncodeError::NotGbk: return "not GBK text";
    case EncodeError::LinkTooLong: return "its link would be longer than 4 MiB, skipped";
    }
    return "unknown error";
}

std::string_view errorKey(EncodeError error) noexcept
{
    switch (error) {
    case EncodeError::None: return "";
    case EncodeError::NotUtf8: return "not-utf8";
    case EncodeError::NotGbk: return "not-gbk";
    case EncodeError::LinkTooLong: return "link-too-long";
    }
    return "unknown";
}

// The LinkTooLong text in errorMessage states the limit, so both have to change together.
static_assert(MAX_LINK_SIZE == std::size_t{4} << 20, "the message names the limit");

LinkEncoder::LinkEncoder(const EncodeOptions& options)
    : options_(options)
{
    // After these two steps the format is never None and the link charset is only Utf8 or Gbk,
    // which encode relies on.
    if (options_.format == LinkFormat::None)
        options_.format = LinkFormat::Thunder;
    if (options_.link != Charset::Utf8)
        options_.link = Charset::Gbk;
}

void LinkEncoder::startsWithByteOrderMark() noexcept
{
    // A charset given in the options wins over the mark.
    if (!options_.text)
        options_.text = Charset::Utf8;
}

std::string_view LinkEncoder::addressIn(std::string_view line) const noexcept
{
    return options_.asTyped ? line : trimBlanks(line);
}

Charset LinkEncoder::readAs(std::string_view address) noexcept
{
    if (options_.text)
        return *options_.text;
    if (proved_ == Charset::Gbk)
        return Charset::Gbk;
    // Bytes that are not UTF-8 cannot be: GBK is what is left.
    if (!isValidUtf8(address)) {
        // value_or keeps an earlier proof of UTF-8, so one stray line does not overturn it,
        // although that line still reads as GBK.
        proved_ = proved_.value_or(Charset::Gbk);
        return Charset::Gbk;
    }
    if (proved_)
        return Charset::Utf8;
    const Charset found = detectCharset(address);
    if (found == Charset::Utf8)
        proved_ = Charset::Utf8;
    // A short GBK word that is valid UTF-8 too reads as GBK, and proves nothing.
    return found;
}

void LinkEncoder::notice(std::string_view line)
{
    // Once the charset is given or proved, or bytes go unconverted, further lines cannot change
    // anything.
    if (options_.raw || options_.text || proved_)
        return;
    const std::string_view address = addressIn(line);
    // Plain ASCII reads the same in both charsets, so it proves nothing.
    if (!isPlainAscii(address))
        (void)readAs(address);
}

void LinkEncoder::encode(std::string_view line, Encoding& out)
{
    out.link.clear();
    out.error = EncodeError::None;
    out.address = addressIn(line);
    // With asTyped an empty line still gets a link.
    out.blank = out.address.empty() && !options_.asTyped;
    if (out.blank)
        return;
    out.charset = options_.link;
    // Most addresses are ASCII without a zero: the same bytes in every charset.
    if (isPlainAscii(out.address)) {
        out.text = Charset::Ascii;
        writeLink(options_.format, out.address, out.link);
        return finish(out);
    }
    bytes_.clear();
    if (options_.raw) {
        bytes_.assign(out.address);
        escapeZeros(bytes_);
        // Raw bytes go unconverted, so the link's charset is whatever the bytes look like, not
        // options_.link.
        out.text = out.charset = detectCharset(bytes_);
    } else {
        out.text = readAs(out.address);
        if (out.text == Charset::Utf8) {
            // For a GBK link the converter both checks the UTF-8 and writes the GBK; for a UTF-8
            // link the text only needs checking.
            if (options_.link == Charset::Gbk ? !gbk_.appendGbkFromUtf8(out.address, bytes_)
                                              : !isValidUtf8(out.address)) {
                out.error = EncodeError::NotUtf8;
                return;
            }
            if (options_.link == Charset::Utf8)
                bytes_.assign(out.address);
        } else {
            // GBK, or ASCII with a zero byte: the same bytes in both.
            if (!isValidGbk(out.address)) {
                out.error = EncodeError::NotGbk;
                return;
            }
            if (options_.link == Charset::Gbk || out.text == Charset::Ascii)
                bytes_.assign(out.address);
            else
                gbk_.appendUtf8(out.address, bytes_);
        }
        // This runs after conversion, so the zeros in the final bytes are the ones escaped.
        escapeZeros(bytes_);
    }
    writeLink(options_.format, bytes_, out.link);
    finish(out);
}

void LinkEncoder::encode(std::u16string_view line, Encoding& out)
{
    out.link.clear();
    out.error = EncodeError::None;
    // The address stays empty because the UTF-16 line cannot be viewed as bytes.
    out.address = {};
    const std::u16string_view address = options_.asTyped ? line : trimBlanks(line);
    out.blank = address.empty() && !options_.asTyped;
    if (out.blank)
        return;
    // UTF-16 input is already Unicode, so it is reported as UTF-8 text.
    out.text = Charset::Utf8;
    out.charset = options_.link;
    bytes_.clear();
    // The converter writes U+0000 and what GBK lacks percent-encoded.
    if (options_.link == Charset::Gbk) {
        gbk_.appendGbk(address, bytes_);
    } else {
        appendUtf8(address, bytes_);
        escapeZeros(bytes_);
    }
    writeLink(options_.format, bytes_, out.link);
    finish(out);
}

void LinkEncoder::finish(Encoding& out)
{
    // Nothing reads a longer link; the windows show whatever was typed.
    if (!options_.asTyped && out.link.size() > MAX_LINK_SIZE) {
        // The link is emptied rather than cut, so no partial link is ever written out.
        out.link.clear();
        out.error = EncodeError::LinkTooLong;
    }
}

}  // namespace vantrel
