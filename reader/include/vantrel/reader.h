// Reading links as they circulate, and saying what was repaired.
//
// readLink takes any bytes and returns a Reading: the link's format, the
// address's bytes, their charset, every repair it made, and, when it cannot
// read the link, why. It never returns an empty success.
//
// It tries the exact reading first: the codec's fromThunderLink,
// fromFlashgetLink or fromQqdlLink, chosen by the link's scheme. A well-framed
// link (see links.h) is the answer as it reads, whatever its address holds: a
// link that this codec writes always reads back as its address. A reading
// that is not well framed is the answer only when it gives a plausible
// address and the repairs below do not show it misread. Otherwise the reader
// repairs what links in circulation are known to suffer, in this order, and
// records each repair it made:
//   blanks        blanks and line breaks around or inside the link
//   punctuation   quotes, brackets and sentence marks around it: ( " < [ ) . ,
//   percent       the whole link percent-encoded ("thunder%3A%2F%2F..."),
//                 or its Base64 text ("%3D" for "=")
//   scheme-case   "flashget://" or "FLASHGET://" for "Flashget://"
//   variant       "thunderxl://" for Thunder, "fg://" for FlashGet
//   tail          "&..." or other text after the Base64 text of a Thunder or
//                 qqdl link (FlashGet links end at "&" by their own rule)
//   slash         a "/" after the Base64 text
//   padding       missing or surplus "="
//   url-safe      "-" and "_" for "+" and "/"; where the Base64 text holds
//                 them, this reading wins over an exact one that took them
//                 for "+"
//   no-markers    Base64 of the bare address, without the format's markers
//   one-marker    a FlashGet link with its opening marker but not the closing
//                 one; where its Base64 text also lacks its pads, or ends in
//                 part of that marker, the link was cut short: an error
//   nested        the address was itself a link, read through once
//
// Plausible means: no control bytes, and a scheme of two or more characters
// with something after it ("http://...", "ed2k://...", "magnet:?...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantrel/charset.h"

namespace vantrel {

// The longest link that Vantrel reads or writes, and so the longest line its
// command line takes: 4 MiB.
inline constexpr std::size_t MAX_LINK_SIZE = std::size_t{4} << 20;

enum class LinkFormat : std::uint8_t { None, Thunder, Flashget, Qqdl };

// The schemes that links are read by: the formats' own, and the variants
// that newer clients write (read with the "variant" repair).
struct LinkScheme {
    std::string_view name;  // without "://"
    LinkFormat format;
    bool variant;
};
inline constexpr LinkScheme LINK_SCHEMES[] = {
    {"thunder", LinkFormat::Thunder, false}, {"flashget", LinkFormat::Flashget, false},
    {"qqdl", LinkFormat::Qqdl, false},       {"thunderxl", LinkFormat::Thunder, true},
    {"fg", LinkFormat::Flashget, true},
};

// "none", "thunder", "flashget" or "qqdl".
[[nodiscard]] std::string_view formatName(LinkFormat format) noexcept;

enum class Repair : std::uint8_t {
    Blanks,
    Punctuation,
    PercentEncoded,
    SchemeCase,
    VariantScheme,
    Tail,
    TrailingSlash,
    Padding,
    UrlSafe,
    NoMarkers,
    OneMarker,
    Nested,
};
inline constexpr int REPAIR_COUNT = 12;

// The names listed above: "blanks", "punctuation", ...
[[nodiscard]] std::string_view repairName(Repair repair) noexcept;

// A set of repairs, listed in the order above.
class Repairs {
public:
    void add(Repair repair) noexcept { bits_ |= bit(repair); }
    void add(Repairs other) noexcept { bits_ |= other.bits_; }
    [[nodiscard]] bool contains(Repair repair) const noexcept { return (bits_ & bit(repair)) != 0; }
    [[nodiscard]] bool empty() const noexcept { return bits_ == 0; }
    friend bool operator==(Repairs, Repairs) = default;

    template <class F>
    void forEach(F&& f) const
    {
        for (int r = 0; r < REPAIR_COUNT; ++r)
            if (contains(static_cast<Repair>(r)))
                f(static_cast<Repair>(r));
    }

private:
    static constexpr std::uint16_t bit(Repair r) noexcept
    {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(r));
    }
    std::uint16_t bits_ = 0;
};

enum class ReadError : std::uint8_t {
    None,
    Empty,          // nothing but blanks
    NotALink,       // no Thunder, FlashGet or qqdl scheme
    BadBase64,      // the Base64 text is damaged beyond the repairs above
    CutShort,       // the closing marker is missing: the link was cut short
    NoAddress,      // it decodes to nothing plausible
    BadNestedLink,  // the address is itself a link, and that one cannot be read
};

// A short English sentence without a final stop, for messages.
[[nodiscard]] std::string_view errorMessage(ReadError error) noexcept;
// "empty", "not-a-link", "bad-base64", "cut-short", "no-address",
// "bad-nested-link": for programs, and for texts in other languages.
[[nodiscard]] std::string_view errorKey(ReadError error) noexcept;

struct ReadOptions {
    // The exact readings only, as the codec functions give them.
    bool strict = false;
    // Take the address's bytes as this charset instead of detecting it.
    std::optional<Charset> charset;
};

struct Reading {
    LinkFormat format = LinkFormat::None;
    // The address's bytes as the link holds them. On an error, whatever was
    // decoded before the reader gave up (often nothing).
    std::string address;
    // Of the address's bytes, also on an error.
    Charset charset = Charset::Ascii;
    Repairs repairs;
    ReadError error = ReadError::None;

    [[nodiscard]] bool ok() const noexcept { return error == ReadError::None; }
};

[[nodiscard]] Reading readLink(std::string_view input, const ReadOptions& options = {});
// The same into a Reading the caller reuses, for bulk work: once its address
// has room, reading a well-formed link allocates nothing.
void readLink(std::string_view input, Reading& reading, const ReadOptions& options = {});

// Reads `input` as a link of the given format, as a window's button for that
// format does: the format's own exact reading where that is well framed (so
// any 10 bytes may stand in front of a Thunder link's Base64 text), and
// otherwise whatever readLink makes of it, by the scheme it finds.
[[nodiscard]] Reading readLinkAs(LinkFormat format, std::string_view input, const ReadOptions& options = {});
void readLinkAs(LinkFormat format, std::string_view input, Reading& reading, const ReadOptions& options = {});

[[nodiscard]] bool isPlausibleAddress(std::string_view address) noexcept;

// The link of the given format (Thunder for None) for an address, with the
// codec's bulk functions: replaces the content of `link`.
void writeLink(LinkFormat format, std::string_view address, std::string& link);

// Many addresses carry their non-ASCII characters percent-escaped as UTF-8
// ("%E4%B8%AD" for 中), which a downloader requests either way. This turns
// such escapes into the characters, for reading; escapes of ASCII bytes stay
// ("%2F" is not "/"), and so does any escape that is not part of a UTF-8
// character. Only for ASCII or UTF-8 addresses: among GBK bytes it would mix
// two charsets. Returns whether it changed anything.
bool unescapeUtf8(std::string& address);

}  // namespace vantrel
