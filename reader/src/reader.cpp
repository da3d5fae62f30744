#include "vantrel/reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "vantrel/base64.h"
#include "vantrel/links.h"

#include "ascii.h"
#include "byte_scan.h"
#include "unicode.h"

namespace vantrel {

namespace {

using detail::escapedByteAt;
using detail::isAlpha;
using detail::isDigit;
using detail::lower;
using detail::startsWithIgnoringCase;

constexpr bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The characters of standard and URL-safe Base64, and its pad.
constexpr bool isBase64Text(char c) noexcept
{
    return isAlpha(c) || isDigit(c) || c == '+' || c == '/' || c == '=' || c == '-' || c == '_';
}

// The scheme at the start of `text`, followed by `separator` ("://" or its
// percent-encoded form); null when there is none.
const LinkScheme* schemeAt(std::string_view text, std::string_view separator) noexcept
{
    for (const LinkScheme& s : LINK_SCHEMES)
        // The separator's first byte first: it rules out most names at once.
        if (text.size() > s.name.size() && text[s.name.size()] == separator[0] &&
            startsWithIgnoringCase(text, s.name) && startsWithIgnoringCase(text.substr(s.name.size()), separator))
            return &s;
    return nullptr;
}

// Quotes and brackets that wrap links in prose, ASCII and the full-width
// forms that Chinese text uses (in UTF-8).
// clang-format off
constexpr std::string_view OPENERS[] = {"(", "[", "{", "<", "\"", "'", "`", "\xE2\x80\x9C", "\xE2\x80\x98",
                                        "\xEF\xBC\x88", "\xE3\x80\x90", "\xE3\x80\x8C", "\xE3\x80\x8E", "\xE3\x80\x8A"};
constexpr std::string_view CLOSERS[] = {")", "]", "}", ">", "\"", "'", "`", ".", ",", ";", ":", "!", "?",
                                        "\xE2\x80\x9D", "\xE2\x80\x99", "\xEF\xBC\x89", "\xE3\x80\x91", "\xE3\x80\x8D",
                                        "\xE3\x80\x8F", "\xE3\x80\x8B", "\xE3\x80\x82", "\xEF\xBC\x8C", "\xEF\xBC\x9B"};
// clang-format on

bool stripOne(std::string_view& text, bool front, std::span<const std::string_view> marks) noexcept
{
    for (std::string_view m : marks) {
        if (front ? text.starts_with(m) : text.ends_with(m)) {
            front ? text.remove_prefix(m.size()) : text.remove_suffix(m.size());
            return true;
        }
    }
    return false;
}

// Percent-decodes `text` into `out`; says whether there was anything to decode.
bool percentDecode(std::string_view text, std::string& out)
{
    out.clear();
    bool decoded = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (const int byte = escapedByteAt(text, i); byte >= 0) {
            out += static_cast<char>(byte);
            i += 2;
            decoded = true;
        } else {
            out += text[i];
        }
    }
    return decoded;
}

bool removeBlanks(std::string& text)
{
    const std::size_t before = text.size();
    std::erase_if(text, isBlank);
    return text.size() != before;
}

// "name:" and something after it: the name two or more letters, digits, "+",
// "-" or ".", the first a letter. A scheme alone, or a single letter (which
// a few random bytes often give), names no address.
bool hasScheme(std::string_view address) noexcept
{
    if (address.empty() || !isAlpha(address[0]))
        return false;
    const auto end = std::find_if_not(address.begin() + 1, address.end(), [](char c) {
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
    });
    return end != address.end() && *end == ':' && end - address.begin() >= 2 && end + 1 != address.end();
}

// Whether `text` ends with the first bytes of `marker`, but not all of them.
bool endsInPartOf(std::string_view text, std::string_view marker) noexcept
{
    for (std::size_t n = std::min(text.size(), marker.size() - 1); n > 0; --n)
        if (text.ends_with(marker.substr(0, n)))
            return true;
    return false;
}

struct ExactReading {
    LinkFormat format = LinkFormat::None;
    bool framed = false;  // the link is well framed: the address is exactly what was written
};

// The codec function for the link's scheme ("thunder://" or "qqdl://" in any
// case at the start, or "Flashget://" anywhere, as fromFlashgetLink finds
// it); LinkFormat::None, and no address, when there is no such scheme.
ExactReading readExactly(std::string_view input, std::string& address)
{
    address.clear();
    if (startsWithIgnoringCase(input, THUNDER_PREFIX))
        return {LinkFormat::Thunder, fromThunderLink(input, address)};
    if (input.find(FLASHGET_PREFIX) != std::string_view::npos)
        return {LinkFormat::Flashget, fromFlashgetLink(input, address)};
    if (startsWithIgnoringCase(input, QQDL_PREFIX))
        return {LinkFormat::Qqdl, fromQqdlLink(input, address)};
    return {LinkFormat::None, false};
}

// The same with the given format's codec function, whatever the scheme.
ExactReading readExactlyAs(LinkFormat format, std::string_view input, std::string& address)
{
    switch (format) {
    case LinkFormat::Thunder: return {format, fromThunderLink(input, address)};
    case LinkFormat::Flashget: return {format, fromFlashgetLink(input, address)};
    case LinkFormat::Qqdl: return {format, fromQqdlLink(input, address)};
    case LinkFormat::None: break;
    }
    return {};
}

class Reader {
public:
    Reader(Reading& reading, const ReadOptions& options)
        : r_(reading)
        , options_(options)
    {}

    // `as`: the format whose exact reading to take; None for the one the
    // input's scheme names.
    void read(std::string_view input, LinkFormat as, bool nested)
    {
        r_.repairs = {};
        r_.error = ReadError::None;

        ExactReading exact{};
        if (as != LinkFormat::None)
            exact = readExactlyAs(as, input, r_.address);
        // Not well framed as the format asked for: read by the scheme the input names.
        if (!exact.framed)
            exact = readExactly(input, r_.address);
        r_.format = exact.format;
        // A well-framed link is its address, whatever bytes that holds.
        if (!exact.framed) {
            if (options_.strict) {
                if (r_.format == LinkFormat::None || !isPlausibleAddress(r_.address))
                    fail(input.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos ? ReadError::Empty
                         : r_.format == LinkFormat::None                                  ? ReadError::NotALink
                                                                                          : ReadError::NoAddress);
            } else if (r_.format != LinkFormat::None && isPlausibleAddress(r_.address)) {
                judgeAgainstRepairs(input);
            } else {
                repair(input);
            }
        }
        if (r_.ok() && !nested && !options_.strict)
            readThrough(exact.framed);
        // Also on an error: whatever was decoded is then shown for what it is.
        r_.charset = options_.charset.value_or(detectCharset(r_.address));
    }

private:
    // A plausible reading that is not well framed stands, unless the repairs
    // show how it was misread: Base64 written with the URL-safe alphabet,
    // which the exact reading takes for other characters, or a FlashGet link
    // with only its opening marker. A FlashGet link that they find cut short
    // is an error: the exact reading deletes the one marker it finds and
    // gives the address up to the cut.
    void judgeAgainstRepairs(std::string_view input)
    {
        const LinkFormat format = r_.format;
        exact_.swap(r_.address);
        repair(input);
        const bool misread =
            r_.ok() && ((r_.repairs.contains(Repair::UrlSafe) && !r_.repairs.contains(Repair::NoMarkers)) ||
                        r_.repairs.contains(Repair::OneMarker));
        const bool cut = r_.error == ReadError::CutShort && r_.format == LinkFormat::Flashget;
        if (misread || cut)
            return;
        r_.address.swap(exact_);
        r_.format = format;
        r_.repairs = {};
        r_.error = ReadError::None;
    }

    // An error says why; the repairs tried on the way are no part of it.
    void fail(ReadError error) noexcept
    {
        r_.error = error;
        r_.repairs = {};
    }

    void repair(std::string_view input)
    {
        r_.address.clear();
        // Blanks and wrapping punctuation around the link, in any mix.
        std::string_view text = input;
        for (bool again = true; again;) {
            again = false;
            const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
            const std::size_t last = text.find_last_not_of(" \t\r\n\f\v");
            if (first == std::string_view::npos)
                return fail(ReadError::Empty);
            if (first > 0 || last + 1 < text.size()) {
                text = text.substr(first, last - first + 1);
                r_.repairs.add(Repair::Blanks);
            }
            while (stripOne(text, true, OPENERS) || stripOne(text, false, CLOSERS)) {
                r_.repairs.add(Repair::Punctuation);
                again = true;
            }
        }

        // A link percent-encoded as a whole, as some pages pass it on.
        if (schemeAt(text, "%3A%2F%2F") != nullptr) {
            percentDecode(text, work_);
            r_.repairs.add(Repair::PercentEncoded);
        } else {
            work_.assign(text);
        }
        if (removeBlanks(work_))
            r_.repairs.add(Repair::Blanks);

        const LinkScheme* scheme = schemeAt(work_, "://");
        if (scheme == nullptr)
            return fail(ReadError::NotALink);
        r_.format = scheme->format;
        if (scheme->variant)
            r_.repairs.add(Repair::VariantScheme);
        else if (scheme->format == LinkFormat::Flashget && !work_.starts_with(FLASHGET_PREFIX))
            r_.repairs.add(Repair::SchemeCase);
        std::string_view payload = std::string_view(work_).substr(scheme->name.size() + 3);

        // FlashGet links end at "&" by their own rule; after the others it is
        // a tail that pages append.
        if (const std::size_t amp = payload.find('&'); amp != std::string_view::npos) {
            payload = payload.substr(0, amp);
            if (scheme->format != LinkFormat::Flashget)
                r_.repairs.add(Repair::Tail);
        }
        if (percentDecode(payload, payloadWork_)) {
            r_.repairs.add(Repair::PercentEncoded);
            if (removeBlanks(payloadWork_))
                r_.repairs.add(Repair::Blanks);
        }
        payload = payloadWork_;
        const std::size_t end =
            static_cast<std::size_t>(std::find_if_not(payload.begin(), payload.end(), isBase64Text) - payload.begin());
        if (end < payload.size()) {
            payload = payload.substr(0, end);
            r_.repairs.add(Repair::Tail);
        }

        // A "/" after the Base64 text is also a Base64 character: it is taken
        // as a stray only when the text does not read with it.
        const Repairs before = r_.repairs;
        const ReadError first = decode(payload, *scheme);
        if (first == ReadError::None)
            return;
        if (payload.ends_with('/')) {
            r_.repairs = before;
            r_.repairs.add(Repair::TrailingSlash);
            while (payload.ends_with('/'))
                payload.remove_suffix(1);
            if (decode(payload, *scheme) == ReadError::None)
                return;
        }
        r_.repairs = before;
        fail(first);
    }

    // Decodes a cleaned Base64 text, unwraps the format's markers and checks
    // the address.
    ReadError decode(std::string_view payload, const LinkScheme& scheme)
    {
        base64_.assign(payload);
        if (base64_.find_first_of("-_") != std::string::npos) {
            std::replace(base64_.begin(), base64_.end(), '-', '+');
            std::replace(base64_.begin(), base64_.end(), '_', '/');
            r_.repairs.add(Repair::UrlSafe);
        }
        const std::size_t pads = base64_.size() - std::min(base64_.size(), base64_.find_last_not_of('=') + 1);
        base64_.resize(base64_.size() - pads);
        if (base64_.empty() || base64_.size() % 4 == 1 || base64_.find('=') != std::string::npos)
            return ReadError::BadBase64;
        const std::size_t needed = (4 - base64_.size() % 4) % 4;
        if (pads != needed)
            r_.repairs.add(Repair::Padding);
        // Made strict, as an encoder writes it: the pads it needs, and zero
        // bits where they begin (some writers leave others there).
        if (needed > 0) {
            char& last = base64_.back();
            const auto sextet = static_cast<std::size_t>(BASE64_ALPHABET.find(last));
            last = BASE64_ALPHABET[sextet & (needed == 1 ? 0x3C : 0x30)];
            base64_.append(needed, '=');
        }
        base64Decode(base64_, r_.address);
        // Fewer bytes than the text stands for: the codec left out zero
        // bytes, which no address holds.
        if (r_.address.size() != base64_.size() / 4 * 3 - needed)
            return ReadError::NoAddress;

        // The format's markers around the address; qqdl links have none.
        std::string& a = r_.address;
        std::string_view open;
        std::string_view close;
        if (scheme.format == LinkFormat::Thunder) {
            open = THUNDER_OPEN;
            close = THUNDER_CLOSE;
        } else if (scheme.format == LinkFormat::Flashget) {
            open = close = FLASHGET_MARKER;
        }
        if (!open.empty() && !unwrapMarkers(a, open, close)) {
            if (a.starts_with(open)) {
                // Some writers leave out FlashGet's closing marker on purpose,
                // but they write whole Base64 text: without its pads, or
                // ending in part of the marker, the link was cut short, as a
                // Thunder link without its "ZZ" is.
                if (scheme.format != LinkFormat::Flashget || a.find(close, open.size()) != std::string::npos ||
                    pads < needed || endsInPartOf(a, close))
                    return ReadError::CutShort;
                a.erase(0, open.size());
                r_.repairs.add(Repair::OneMarker);
            } else if (!scheme.variant) {
                r_.repairs.add(Repair::NoMarkers);
            }
        }
        return isPlausibleAddress(a) ? ReadError::None : ReadError::NoAddress;
    }

    // A link inside a link (a Thunder link wrapped in a FlashGet link) is
    // read through, once.
    // `framed`: the outer link was well framed.
    void readThrough(bool framed)
    {
        const std::string_view a = r_.address;
        const char first = lower(a.empty() ? '\0' : a[0]);
        if ((first != 't' && first != 'f' && first != 'q') || schemeAt(a, "://") == nullptr)
            return;
        Reading inner;
        Reader(inner, options_).read(a, LinkFormat::None, true);
        // A well-framed link holding text that only looks like a link holds
        // that text. Read through a link that was not well framed, the
        // address must look like one, as every repaired reading must.
        if (!inner.ok() || (!framed && !isPlausibleAddress(inner.address))) {
            if (!framed)
                fail(ReadError::BadNestedLink);
            return;
        }
        r_.address = std::move(inner.address);
        r_.repairs.add(inner.repairs);
        r_.repairs.add(Repair::Nested);
    }

    Reading& r_;
    const ReadOptions& options_;
    std::string work_;
    std::string payloadWork_;
    std::string base64_;
    std::string exact_;
};

}  // namespace

std::string_view formatName(LinkFormat format) noexcept
{
    switch (format) {
    case LinkFormat::Thunder: return "thunder";
    case LinkFormat::Flashget: return "flashget";
    case LinkFormat::Qqdl: return "qqdl";
    case LinkFormat::None: break;
    }
    return "none";
}

std::string_view repairName(Repair repair) noexcept
{
    static constexpr std::string_view NAMES[REPAIR_COUNT] = {
        "blanks", "punctuation", "percent",  "scheme-case", "variant",    "tail",
        "slash",  "padding",     "url-safe", "no-markers",  "one-marker", "nested",
    };
    const auto i = static_cast<std::size_t>(repair);
    return i < std::size(NAMES) ? NAMES[i] : "unknown";
}

std::string_view errorMessage(ReadError error) noexcept
{
    switch (error) {
    case ReadError::None: return "";
    case ReadError::Empty: return "empty line";
    case ReadError::NotALink: return "not a Thunder, FlashGet or qqdl link";
    case ReadError::BadBase64: return "the link's Base64 text is damaged";
    case ReadError::CutShort: return "the link is cut short: its closing marker is missing";
    case ReadError::NoAddress: return "the link holds no address";
    case ReadError::BadNestedLink: return "the link holds another link that cannot be read";
    }
    return "unknown error";
}

std::string_view errorKey(ReadError error) noexcept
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

bool isPlausibleAddress(std::string_view address) noexcept
{
    return hasScheme(address) && detail::allBytesPass<detail::NoControlByte>(address);
}

bool unescapeUtf8(std::string& address)
{
    if (address.find('%') == std::string::npos)
        return false;
    std::string out;
    std::string bytes;  // a run of escapes, decoded
    std::size_t changed = 0;
    for (std::size_t i = 0; i < address.size();) {
        std::size_t j = i;
        bytes.clear();
        for (int byte; (byte = escapedByteAt(address, j)) >= 0; j += 3)
            bytes += static_cast<char>(byte);
        if (bytes.empty()) {
            out += address[i++];
            continue;
        }
        // Within the run: whole UTF-8 characters outside ASCII become
        // themselves; every other byte keeps its escape as written.
        for (std::size_t k = 0; k < bytes.size();) {
            const auto lead = static_cast<unsigned char>(bytes[k]);
            const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                                       : lead >= 0xE0 && lead <= 0xEF ? 3
                                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                      : 0;
            if (length > 0 && k + length <= bytes.size() && isValidUtf8(std::string_view(bytes).substr(k, length))) {
                out.append(bytes, k, length);
                k += length;
                ++changed;
            } else {
                out.append(address, i + 3 * k, 3);
                ++k;
            }
        }
        i = j;
    }
    if (changed == 0)
        return false;
    address = std::move(out);
    return true;
}

Reading readLink(std::string_view input, const ReadOptions& options)
{
    Reading reading;
    readLink(input, reading, options);
    return reading;
}

void readLink(std::string_view input, Reading& reading, const ReadOptions& options)
{
    Reader(reading, options).read(input, LinkFormat::None, false);
}

Reading readLinkAs(LinkFormat format, std::string_view input, const ReadOptions& options)
{
    Reading reading;
    readLinkAs(format, input, reading, options);
    return reading;
}

void readLinkAs(LinkFormat format, std::string_view input, Reading& reading, const ReadOptions& options)
{
    Reader(reading, options).read(input, format, false);
}

void writeLink(LinkFormat format, std::string_view address, std::string& link)
{
    switch (format) {
    case LinkFormat::Flashget: toFlashgetLink(address, link); break;
    case LinkFormat::Qqdl: toQqdlLink(address, link); break;
    case LinkFormat::Thunder:
    case LinkFormat::None: toThunderLink(address, link); break;
    }
}

}  // namespace vantrel
