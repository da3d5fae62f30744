#include "vantrel/record.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

// JSON written through a pointer into the string, room made ahead and the
// string cut to what was written at the end: in WebAssembly each of
// std::string's appends is a call, which costs more than the reading itself.
class JsonOut {
public:
    explicit JsonOut(std::string& json)
        : json_(json)
        , at_(json.size())
    {}
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;
    ~JsonOut() { json_.resize(at_); }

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
        if (!isValidUtf8(bytes)) {
            std::string utf8;
            appendUtf8Replacing(bytes, utf8);
            string(utf8);
            return;
        }
        static constexpr char HEX[] = "0123456789abcdef";
        // At most six bytes for each, and the quotes.
        char* const start = room(6 * bytes.size() + 2);
        char* p = start;
        *p++ = '"';
        // Eight bytes at a time while none of them needs an escape: none below
        // 0x20, none a quote or a backslash (the tests borrow only from a byte
        // that matched, so a false match only sends eight bytes the slow way).
        constexpr std::uint64_t ONES = 0x0101010101010101;
        constexpr std::uint64_t HIGHS = 0x8080808080808080;
        const auto zeroByte = [](std::uint64_t v) { return (v - ONES) & ~v & HIGHS; };
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t v;
            std::memcpy(&v, bytes.data() + i, 8);
            if (((v - ONES * 0x20) & ~v & HIGHS) | zeroByte(v ^ (ONES * '"')) | zeroByte(v ^ (ONES * '\\')))
                break;
            std::memcpy(p, &v, 8);
            p += 8;
        }
        for (const char c : bytes.substr(i)) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x20 && c != '"' && c != '\\') {
                *p++ = c;
                continue;
            }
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
                const char escape[] = {'u', '0', '0', HEX[b >> 4], HEX[b & 0xF]};
                std::memcpy(p, escape, sizeof escape);
                p += sizeof escape;
            }
            }
        }
        *p++ = '"';
        at_ += static_cast<std::size_t>(p - start);
    }
    void key(std::string_view name)
    {
        put(',');
        put('"');
        raw(name);
        raw("\":");
    }
    void stringOrNull(std::optional<std::string_view> text) { text ? string(*text) : null(); }

    void repairs(Repairs repairs)
    {
        key("repairs");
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
    char* room(std::size_t size)
    {
        // Made a little ahead of need: each record ends cut to what it
        // wrote, so room made in proportion to the whole string would be
        // zeroed again for every record. The string's capacity still grows
        // geometrically.
        if (json_.size() - at_ < size)
            json_.resize(at_ + size + 256);
        return json_.data() + at_;
    }

    std::string& json_;
    std::size_t at_;
};

void openRecord(JsonOut& out, const RecordPlace& at, std::optional<std::string_view> input, bool withInput = true)
{
    out.put('{');
    if (at.file) {
        out.raw("\"file\":");
        out.string(*at.file);
        out.put(',');
    }
    out.raw("\"line\":");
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
    JsonOut(json).string(bytes);
}

void RecordWriter::reading(const RecordPlace& at, std::string_view input, const Reading& reading, bool url,
                           std::string& json, bool asAddress)
{
    JsonOut out(json);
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
    JsonOut out(json);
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
    JsonOut out(json);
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
