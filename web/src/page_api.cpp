#include "page_api.h"

namespace vantrel::web {

namespace {

// Prose mentions schemes too ("thunder:// links"): a scheme with nothing
// after it is no link and no failure, as on the command line.
bool isBareScheme(std::string_view link)
{
    const std::size_t separator = link.find("//");
    return separator != std::string_view::npos && separator + 2 == link.size();
}

// The keys the page translates; the messages are the command line's.
std::string_view errorKey(ReadError error)
{
    switch (error) {
    case ReadError::None: return "";
    case ReadError::Empty: return "empty";
    case ReadError::NotALink: return "not-a-link";
    case ReadError::BadBase64: return "bad-base64";
    case ReadError::CutShort: return "cut-short";
    case ReadError::NoAddress: return "no-address";
    case ReadError::BadNestedLink: return "bad-nested-link";
    }
    return "unknown";
}

void appendField(std::string_view name, std::string& json)
{
    if (json.back() != '{')
        json += ',';
    json += '"';
    json.append(name);
    json.append("\":");
}

void appendNumber(std::uint64_t value, std::string& json)
{
    json.append(std::to_string(value));
}

void appendError(std::string_view key, std::string_view message, std::string& json)
{
    appendField("error", json);
    appendJsonString(key, json);
    appendField("message", json);
    appendJsonString(message, json);
}

void appendNoError(std::string& json)
{
    appendField("error", json);
    json.append("null");
    appendField("message", json);
    json.append("null");
}

void openRecord(std::string& json)
{
    if (json.back() != '[')
        json += ',';
    json += '{';
}

std::string_view trimBlanks(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t\f\v\r");
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\f\v\r") - first + 1);
}

constexpr std::string_view NOT_UTF8 = "not UTF-8 text";
constexpr std::string_view NOT_GBK = "not GBK text";
constexpr std::string_view LINK_TOO_LONG = "its link would be longer than 4 MiB";

}  // namespace

void appendJsonString(std::string_view bytes, std::string& json)
{
    std::string utf8;
    if (!isValidUtf8(bytes)) {
        appendUtf8Replacing(bytes, utf8);
        bytes = utf8;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    json += '"';
    // Runs that need no escape go in whole: most strings are one such run.
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && c != '"' && c != '\\')
            continue;
        json.append(bytes.substr(run, i - run));
        run = i + 1;
        if (b >= 0x20) {
            json += '\\';
            json += c;
        } else {
            const char escape[] = {'\\', 'u', '0', '0', HEX[b >> 4], HEX[b & 0xF]};
            json.append(escape, sizeof escape);
        }
    }
    json.append(bytes.substr(run));
    json += '"';
}

Extractor::Extractor(std::optional<Charset> charset, bool url)
    : options_{.strict = false, .charset = charset}
    , url_(url)
{}

void Extractor::feed(std::string_view piece, std::string& json)
{
    scanner_.feed(piece, found_);
    write(json);
}

void Extractor::finish(std::string& json)
{
    scanner_.finish(found_);
    write(json);
}

void Extractor::write(std::string& json)
{
    json += '[';
    records_ = 0;
    failures_ = 0;
    for (const FoundLink& f : found_) {
        if (f.tooLong) {
            ++records_;
            ++failures_;
            openRecord(json);
            appendField("line", json);
            appendNumber(f.line, json);
            appendField("link", json);
            json.append("null");
            appendError("too-long", "link longer than 4 MiB, skipped", json);
            json += '}';
            continue;
        }
        if (isBareScheme(f.link))
            continue;
        readLink(f.link, reading_, options_);
        ++records_;
        failures_ += reading_.ok() ? 0 : 1;
        openRecord(json);
        appendField("line", json);
        appendNumber(f.line, json);
        // The link itself only where it could not be read, to be shown then:
        // the records of 10,000 links are read back by the page's script.
        if (!reading_.ok()) {
            appendField("link", json);
            appendJsonString(f.link, json);
        }
        appendField("format", json);
        if (reading_.format == LinkFormat::None)
            json.append("null");
        else
            appendJsonString(formatName(reading_.format), json);
        if (reading_.ok()) {
            address_.clear();
            appendAsUtf8(reading_.address, reading_.charset, gbk_, address_);
            appendField("address", json);
            appendJsonString(address_, json);
            if (url_) {
                address_.clear();
                appendAsUrl(reading_.address, address_);
                appendField("url", json);
                appendJsonString(address_, json);
            }
            appendField("charset", json);
            appendJsonString(charsetName(reading_.charset), json);
        }
        appendField("repairs", json);
        json += '[';
        reading_.repairs.forEach([&](Repair r) {
            if (json.back() != '[')
                json += ',';
            appendJsonString(repairName(r), json);
        });
        json += ']';
        if (!reading_.ok())
            appendError(errorKey(reading_.error), errorMessage(reading_.error), json);
        json += '}';
    }
    json += ']';
    found_.clear();
}

void encodeLines(std::string_view text, std::uint64_t firstLine, LinkFormat format, Charset charset, bool utf8Text,
                 GbkConverter& gbk, std::string& json)
{
    json += '[';
    std::string bytes;
    std::string link;
    std::string shown;
    std::uint64_t number = firstLine;
    for (std::size_t start = 0; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Blanks around an address are no part of it; a blank line is no address.
        const std::string_view address = trimBlanks(line);
        if (address.empty())
            continue;
        const bool utf8 = utf8Text || isValidUtf8(address);
        openRecord(json);
        appendField("line", json);
        appendNumber(number, json);
        appendField("input", json);
        shown.clear();
        if (utf8)
            shown.assign(address);
        else
            gbk.appendUtf8(address, shown);
        appendJsonString(shown, json);

        std::string_view error;
        std::string_view message;
        const auto fail = [&](std::string_view key, std::string_view why) {
            error = key;
            message = why;
        };
        bytes.clear();
        if (isPlainAscii(address)) {
            bytes.assign(address);
        } else if (utf8) {
            if (charset == Charset::Gbk ? !gbk.appendGbkFromUtf8(address, bytes) : !isValidUtf8(address))
                fail("not-utf8", NOT_UTF8);
            else if (charset != Charset::Gbk)
                bytes.assign(address);
        } else if (!isValidGbk(address)) {
            fail("not-gbk", NOT_GBK);
        } else if (charset == Charset::Gbk) {
            bytes.assign(address);
        } else {
            gbk.appendUtf8(address, bytes);
        }
        // A zero byte cannot travel in a link; it goes percent-encoded.
        if (error.empty() && bytes.find('\0') != std::string::npos) {
            std::string escaped;
            for (const char c : bytes)
                c == '\0' ? escaped.append("%00") : escaped.append(1, c);
            bytes = std::move(escaped);
        }
        if (error.empty()) {
            writeLink(format, bytes, link);
            if (link.size() > MAX_LINK_SIZE)
                fail("link-too-long", LINK_TOO_LONG);
        }
        appendField("format", json);
        appendJsonString(formatName(format == LinkFormat::None ? LinkFormat::Thunder : format), json);
        appendField("link", json);
        if (error.empty())
            appendJsonString(link, json);
        else
            json.append("null");
        appendField("charset", json);
        appendJsonString(charsetName(charset), json);
        if (error.empty())
            appendNoError(json);
        else
            appendError(error, message, json);
        json += '}';
    }
    json += ']';
}

}  // namespace vantrel::web
