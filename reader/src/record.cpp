#include "vantrel/record.h"

namespace vantrel {

namespace {

void key(std::string_view name, std::string& json)
{
    json += ',';
    json += '"';
    json.append(name);
    json.append("\":");
}

void appendNull(std::string& json)
{
    json.append("null");
}

void appendRepairs(Repairs repairs, std::string& json)
{
    key("repairs", json);
    json += '[';
    bool first = true;
    repairs.forEach([&](Repair r) {
        if (!first)
            json += ',';
        first = false;
        RecordWriter::appendString(repairName(r), json);
    });
    json += ']';
}

void appendError(std::string_view error, std::string_view code, std::string& json)
{
    key("error", json);
    error.empty() ? appendNull(json) : RecordWriter::appendString(error, json);
    key("code", json);
    code.empty() ? appendNull(json) : RecordWriter::appendString(code, json);
}

}  // namespace

void RecordWriter::appendString(std::string_view bytes, std::string& json)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string replaced;
    if (!isValidUtf8(bytes)) {
        appendUtf8Replacing(bytes, replaced);
        bytes = replaced;
    }
    json += '"';
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"': json.append("\\\""); break;
        case '\\': json.append("\\\\"); break;
        case '\b': json.append("\\b"); break;
        case '\f': json.append("\\f"); break;
        case '\n': json.append("\\n"); break;
        case '\r': json.append("\\r"); break;
        case '\t': json.append("\\t"); break;
        default:
            if (b < 0x20) {
                json.append("\\u00");
                json += HEX[b >> 4];
                json += HEX[b & 0xF];
            } else {
                json += c;
            }
        }
    }
    json += '"';
}

void RecordWriter::begin(const RecordPlace& at, std::optional<std::string_view> input, std::string& json)
{
    json += '{';
    if (at.file) {
        json.append("\"file\":");
        appendString(*at.file, json);
        json += ',';
    }
    json.append("\"line\":");
    json.append(std::to_string(at.line));
    key("input", json);
    input ? appendString(*input, json) : appendNull(json);
}

void RecordWriter::appendAddress(std::string_view address, Charset charset, std::string& json)
{
    text_.clear();
    appendAsUtf8(address, charset, gbk_, text_);
    appendString(text_, json);
}

void RecordWriter::reading(const RecordPlace& at, std::string_view input, const Reading& reading, bool url,
                           std::string& json, bool asAddress)
{
    begin(at, input, json);
    key("format", json);
    reading.format == LinkFormat::None ? appendNull(json) : appendString(formatName(reading.format), json);
    const bool ok = reading.ok() || asAddress;
    key("address", json);
    if (asAddress)
        appendString(input, json);
    else if (ok)
        appendAddress(reading.address, reading.charset, json);
    else
        appendNull(json);
    key("charset", json);
    reading.ok() ? appendString(charsetName(reading.charset), json) : appendNull(json);
    if (url && reading.ok()) {
        key("url", json);
        text_.clear();
        appendAsUrl(reading.address, text_);
        appendString(text_, json);
    }
    appendRepairs(reading.repairs, json);
    appendError(reading.ok() ? std::string_view() : errorMessage(reading.error),
                reading.ok() ? std::string_view() : errorKey(reading.error), json);
    json += '}';
}

void RecordWriter::encoding(const RecordPlace& at, std::string_view input, LinkFormat format, const Encoding& encoding,
                            std::string& json)
{
    if (!encoding.ok()) {
        failure(at, input, format, true, errorMessage(encoding.error), errorKey(encoding.error), json);
        return;
    }
    begin(at, input, json);
    key("format", json);
    appendString(formatName(format == LinkFormat::None ? LinkFormat::Thunder : format), json);
    key("address", json);
    // The text as it was read; ASCII and raw bytes that are not GBK as UTF-8.
    appendAddress(encoding.address, encoding.text == Charset::Gbk ? Charset::Gbk : Charset::Utf8, json);
    key("charset", json);
    appendString(charsetName(encoding.charset), json);
    key("link", json);
    appendString(encoding.link, json);
    appendRepairs({}, json);
    appendError({}, {}, json);
    json += '}';
}

void RecordWriter::failure(const RecordPlace& at, std::optional<std::string_view> input,
                           std::optional<LinkFormat> format, bool withLink, std::string_view error,
                           std::string_view code, std::string& json)
{
    begin(at, input, json);
    key("format", json);
    format ? appendString(formatName(*format == LinkFormat::None ? LinkFormat::Thunder : *format), json)
           : appendNull(json);
    key("address", json);
    appendNull(json);
    key("charset", json);
    appendNull(json);
    if (withLink) {
        key("link", json);
        appendNull(json);
    }
    appendRepairs({}, json);
    appendError(error, code, json);
    json += '}';
}

}  // namespace vantrel
