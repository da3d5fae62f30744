#include "vantrel/record.h"

#include <algorithm>
#include <cstring>

#include "byte_scan.h"
#include "vantrel/shown.h"

namespace vantrel {

namespace {

// JSON written through a pointer into scratch space that keeps its size
// from one record to the next, then appended to the caller's string in one
// copy: in WebAssembly each of std::string's appends is a call, which costs
// more than the reading itself, and room made in the string itself would be
// zeroed again for every record.
class JsonOut {
public:
    JsonOut(std::string& json, std::string& scratch)
        : json_(json)
        , scratch_(scratch)
    {}
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;
    ~JsonOut() { json_.append(scratch_.data(), at_); }

    void raw(std::string_view text)
    {
        std::memcpy(room(text.size()), text.data(), text.size());
        at_ += text.size();
    }
    void put(char c)
    {
        *room(1) = c;
        ++at_;
    }
    void null() { raw("null"); }
    void number(std::uint64_t value)
    {
        char digits[20];
        char* const end = digits + sizeof digits;
        char* p = end;
        do
            *--p = static_cast<char>('0' + value % 10);
        while ((value /= 10) != 0);
        raw(std::string_view(p, static_cast<std::size_t>(end - p)));
    }
    // Bytes as a JSON string: UTF-8 as it is, U+FFFD for bytes that are not.
    void string(std::string_view bytes)
    {
        // Most strings are ASCII with nothing to escape: copied whole.
        std::size_t i = detail::passingPrefix<detail::PlainJsonAscii>(bytes);
        if (i < bytes.size() && !isValidUtf8(bytes.substr(i))) {
            std::string utf8;
            appendUtf8Replacing(bytes, utf8);
            string(utf8);
            return;
        }
        // At most six bytes for each of the rest, and the quotes.
        char* const start = room(i + 6 * (bytes.size() - i) + 2);
        char* p = start;
        *p++ = '"';
        std::memcpy(p, bytes.data(), i);
        p += i;
        while (i < bytes.size()) {
            const std::size_t run = detail::passingPrefix<detail::NoJsonEscape>(bytes.substr(i));
            std::memcpy(p, bytes.data() + i, run);
            p += run;
            i += run;
            if (i < bytes.size())
                p = escape(bytes[i++], p);
        }
        *p++ = '"';
        at_ += static_cast<std::size_t>(p - start);
    }
    // `,"name":`, or `{"name":` for the first; no key needs an escape.
    void key(RecordKey key, char before = ',')
    {
        const std::string_view name = key.name();
        char* p = room(name.size() + 4);
        *p++ = before;
        *p++ = '"';
        std::memcpy(p, name.data(), name.size());
        p += name.size();
        *p++ = '"';
        *p = ':';
        at_ += name.size() + 4;
    }
    void stringOrNull(std::optional<std::string_view> text) { text ? string(*text) : null(); }

    void repairs(Repairs repairs)
    {
        key("repairs");
        if (repairs.empty()) {
            raw("[]");
            return;
        }
        put('[');
        bool first = true;
        repairs.forEach([&](Repair r) {
            if (!first)
                put(',');
            first = false;
            string(repairName(r));
        });
        put(']');
    }
    // The last two keys, and the record's end.
    void error(std::string_view error, std::string_view code)
    {
        key("error");
        error.empty() ? null() : string(error);
        key("code");
        code.empty() ? null() : string(code);
        put('}');
    }

private:
    static char* escape(char c, char* p)
    {
        static constexpr char HEX[] = "0123456789abcdef";
        *p++ = '\\';
        switch (c) {
        case '"':
        case '\\': *p++ = c; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default: {
            const auto b = static_cast<unsigned char>(c);
            const char escape[] = {'u', '0', '0', HEX[b >> 4], HEX[b & 0xF]};
            std::memcpy(p, escape, sizeof escape);
            p += sizeof escape;
        }
        }
        return p;
    }

    char* room(std::size_t size)
    {
        // Grown geometrically and never cut back, so that it is zeroed only
        // when it grows.
        if (scratch_.size() - at_ < size)
            scratch_.resize(std::max(2 * scratch_.size(), at_ + size + 256));
        return scratch_.data() + at_;
    }

    std::string& json_;
    std::string& scratch_;
    std::size_t at_ = 0;
};

void openRecord(JsonOut& out, const RecordPlace& at, std::optional<std::string_view> input, bool withInput = true)
{
    if (at.file) {
        out.key("file", '{');
        out.string(*at.file);
        out.key("line");
    } else {
        out.key("line", '{');
    }
    out.number(at.line);
    if (!withInput)
        return;
    out.key("input");
    out.stringOrNull(input);
}

std::string_view formatOf(LinkFormat format)
{
    return formatName(format == LinkFormat::None ? LinkFormat::Thunder : format);
}

}  // namespace

void RecordWriter::appendString(std::string_view bytes, std::string& json)
{
    std::string scratch;
    JsonOut(json, scratch).string(bytes);
}

void RecordWriter::reading(const RecordPlace& at, std::string_view input, const Reading& reading, bool url,
                           std::string& json, bool asAddress)
{
    JsonOut out(json, scratch_);
    openRecord(out, at, input, !linkOnlyOnFailure_ || !reading.ok());
    out.key("format");
    reading.format == LinkFormat::None ? out.null() : out.string(formatName(reading.format));
    out.key("address");
    if (asAddress) {
        out.string(input);
    } else if (reading.ok()) {
        text_.clear();
        appendAsUtf8(reading.address, reading.charset, gbk_, text_);
        out.string(text_);
    } else {
        out.null();
    }
    out.key("charset");
    reading.ok() ? out.string(charsetName(reading.charset)) : out.null();
    if (url && reading.ok()) {
        out.key("url");
        text_.clear();
        appendAsUrl(reading.address, text_);
        out.string(text_);
    }
    out.repairs(reading.repairs);
    if (reading.ok())
        out.error({}, {});
    else
        out.error(errorMessage(reading.error), errorKey(reading.error));
}

void RecordWriter::encoding(const RecordPlace& at, std::string_view input, LinkFormat format, const Encoding& encoding,
                            std::string& json)
{
    if (!encoding.ok()) {
        failure(at, input, format, true, errorMessage(encoding.error), errorKey(encoding.error), json);
        return;
    }
    JsonOut out(json, scratch_);
    openRecord(out, at, input);
    out.key("format");
    out.string(formatOf(format));
    out.key("address");
    // The text as it was read; ASCII and raw bytes that are not GBK as UTF-8.
    text_.clear();
    appendAsUtf8(encoding.address, encoding.text == Charset::Gbk ? Charset::Gbk : Charset::Utf8, gbk_, text_);
    out.string(text_);
    out.key("charset");
    out.string(charsetName(encoding.charset));
    out.key("link");
    out.string(encoding.link);
    out.repairs({});
    out.error({}, {});
}

void RecordWriter::failure(const RecordPlace& at, std::optional<std::string_view> input,
                           std::optional<LinkFormat> format, bool withLink, std::string_view error,
                           std::string_view code, std::string& json)
{
    JsonOut out(json, scratch_);
    openRecord(out, at, input);
    out.key("format");
    format ? out.string(formatOf(*format)) : out.null();
    out.key("address");
    out.null();
    out.key("charset");
    out.null();
    if (withLink) {
        out.key("link");
        out.null();
    }
    out.repairs({});
    out.error(error, code);
}

}  // namespace vantrel
