#include "page_api.h"

#include <algorithm>
#include <cstring>

namespace vantrel::web {

namespace {

// Prose mentions schemes too ("thunder:// links"): a scheme with nothing
// after it is no link and no failure, as on the command line.
bool isBareScheme(std::string_view link)
{
    const std::size_t separator = link.find("//");
    return separator != std::string_view::npos && separator + 2 == link.size();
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

// JSON written through a pointer into the string, room made ahead and the
// string cut to what was written at the end: in WebAssembly each of
// std::string's appends is a call, which cost more than the reading itself.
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
    char back() const { return json_[at_ - 1]; }
    void number(std::uint64_t value)
    {
        char digits[20];
        char* end = digits + sizeof digits;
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
            } else if (b >= 0x20) {
                *p++ = '\\';
                *p++ = c;
            } else {
                const char escape[] = {'\\', 'u', '0', '0', HEX[b >> 4], HEX[b & 0xF]};
                std::memcpy(p, escape, sizeof escape);
                p += sizeof escape;
            }
        }
        *p++ = '"';
        at_ += static_cast<std::size_t>(p - start);
    }
    void field(std::string_view name)
    {
        if (back() != '{')
            put(',');
        put('"');
        raw(name);
        raw("\":");
    }

private:
    char* room(std::size_t size)
    {
        if (json_.size() - at_ < size)
            json_.resize(std::max(2 * json_.size(), at_ + size + 4096));
        return json_.data() + at_;
    }

    std::string& json_;
    std::size_t at_;
};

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
    JsonOut out(json);
    out.put('[');
    records_ = 0;
    failures_ = 0;
    const auto open = [&] {
        if (out.back() != '[')
            out.put(',');
        out.put('{');
    };
    const auto error = [&](std::string_view key, std::string_view message) {
        out.field("error");
        out.string(key);
        out.field("message");
        out.string(message);
    };
    for (const FoundLink& f : found_) {
        if (f.tooLong) {
            ++records_;
            ++failures_;
            open();
            out.field("line");
            out.number(f.line);
            out.field("link");
            out.raw("null");
            error("too-long", "link longer than 4 MiB, skipped");
            out.put('}');
            continue;
        }
        if (isBareScheme(f.link))
            continue;
        readLink(f.link, reading_, options_);
        ++records_;
        failures_ += reading_.ok() ? 0 : 1;
        open();
        out.field("line");
        out.number(f.line);
        // The link itself only where it could not be read, to be shown then:
        // the records of 10,000 links are read back by the page's script.
        if (!reading_.ok()) {
            out.field("link");
            out.string(f.link);
        }
        out.field("format");
        if (reading_.format == LinkFormat::None)
            out.raw("null");
        else
            out.string(formatName(reading_.format));
        if (reading_.ok()) {
            address_.clear();
            appendAsUtf8(reading_.address, reading_.charset, gbk_, address_);
            out.field("address");
            out.string(address_);
            if (url_) {
                address_.clear();
                appendAsUrl(reading_.address, address_);
                out.field("url");
                out.string(address_);
            }
            out.field("charset");
            out.string(charsetName(reading_.charset));
        }
        out.field("repairs");
        out.put('[');
        reading_.repairs.forEach([&](Repair r) {
            if (out.back() != '[')
                out.put(',');
            out.string(repairName(r));
        });
        out.put(']');
        if (!reading_.ok())
            error(errorKey(reading_.error), errorMessage(reading_.error));
        out.put('}');
    }
    out.put(']');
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
