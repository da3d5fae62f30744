#include "vantrel/charset.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "ascii.h"
#include "byte_scan.h"
#include "gbk_backend.h"
#include "unicode.h"
#include "utf8.h"

#include "vantrel_sse2.h"

namespace vantrel {

namespace {

using namespace detail::utf8;

// Length of the ASCII run at the start of `bytes`: sixteen bytes a step with
// SSE2 (every x86-64 processor) or SIMD128 (WebAssembly), eight elsewhere.
std::size_t asciiPrefix(std::string_view bytes) noexcept
{
    std::size_t i = 0;
#if VANTREL_SSE2
    for (; i + 16 <= bytes.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        if (const int high = _mm_movemask_epi8(v); high != 0)
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(high)));
    }
#elif VANTREL_WASM_SIMD
    for (; i + 16 <= bytes.size(); i += 16) {
        if (const auto high = wasm_i8x16_bitmask(wasm_v128_load(bytes.data() + i)); high != 0)
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(high)));
    }
#endif
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if ((word & 0x8080808080808080ull) != 0)
            break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

// How many of the sixteen bytes from `at` on, all in the text, lead as
// ASCII (with `zeroStops`, ASCII other than zero); 0 where no such step can
// be taken (too near the end, or no SIMD). Inline, for texts where ASCII and
// other characters alternate: a call for each short run would cost more.
inline std::size_t asciiStep(const unsigned char* bytes, std::size_t at, std::size_t size,
                             bool zeroStops = false) noexcept
{
#if VANTREL_SSE2
    if (at + 16 <= size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        auto stop = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (zeroStops)
            stop |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
        return stop == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(stop));
    }
#elif VANTREL_WASM_SIMD
    if (at + 16 <= size) {
        const v128_t v = wasm_v128_load(bytes + at);
        auto stop = static_cast<unsigned>(wasm_i8x16_bitmask(v));
        if (zeroStops)
            stop |= static_cast<unsigned>(wasm_i8x16_bitmask(wasm_i8x16_eq(v, wasm_i8x16_splat(0))));
        return stop == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(stop));
    }
#else
    (void)bytes;
    (void)at;
    (void)size;
    (void)zeroStops;
#endif
    return 0;
}

// Length of the longest prefix that is valid UTF-8.
std::size_t validUtf8Prefix(std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            i += std::max<std::size_t>(1, asciiStep(p, i, n));
            continue;
        }
        // Most CJK characters: three bytes whose second byte has the plain range.
        if (p[i] >= 0xE1 && p[i] <= 0xEF && p[i] != 0xED && i + 3 <= n && isContinuation(p[i + 1]) &&
            isContinuation(p[i + 2])) {
            i += 3;
            continue;
        }
        const std::size_t length = UTF8_LENGTH[p[i]];
        if (length == 0 || i + length > n || !secondByteOk(p[i], p[i + 1]) ||
            (length >= 3 && !isContinuation(p[i + 2])) || (length == 4 && !isContinuation(p[i + 3])))
            return i;
        i += length;
    }
    return n;
}

// ASCII and the two-byte characters of GB2312: lead byte 0xA1-0xA9 (symbols)
// or 0xB0-0xF7 (hanzi), trail byte 0xA1-0xFE.
bool isGb2312Text(std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 == n || p[i] < 0xA1 || (p[i] > 0xA9 && p[i] < 0xB0) || p[i] > 0xF7 || p[i + 1] < 0xA1 ||
            p[i + 1] == 0xFF)
            return false;
        i += 2;
    }
    return true;
}

// Valid UTF-8 whose characters outside ASCII are all Chinese or Japanese:
// CJK ideographs (U+4E00-U+9FFF), CJK punctuation and kana (U+3000-U+30FF)
// and full-width forms (U+FF00-U+FFEF).
bool isCjkUtf8(std::string_view bytes) noexcept
{
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c;
        i += decodeUtf8(bytes, i, c);
        if (c >= 0x80 && !(c >= 0x4E00 && c <= 0x9FFF) && !(c >= 0x3000 && c <= 0x30FF) &&
            !(c >= 0xFF00 && c <= 0xFFEF))
            return false;
    }
    return true;
}

// Appends UTF-16 as UTF-8; half a surrogate pair becomes U+FFFD.
void appendUtf8FromUtf16(std::u16string_view text, std::string& out)
{
    const std::size_t at = out.size();
    out.resize(at + text.size() * 3);  // no unit takes more than three bytes
    auto* o = reinterpret_cast<unsigned char*>(out.data() + at);
    for (std::size_t i = 0; i < text.size(); ++i)
        o = putUtf8(detail::codePointAt(text, i), o);
    out.resize(static_cast<std::size_t>(reinterpret_cast<char*>(o) - out.data()));
}

constexpr std::size_t CHUNK_UNITS = 4096;

// Copies the run of ASCII characters other than zero at the start of `in`,
// eight at a time, narrowed to bytes; returns how many it copied (it may
// leave a few for the caller). SSE2, which every x86-64 processor has, or
// WebAssembly's SIMD128, where the compiler offers it; elsewhere a plain loop.
std::size_t asciiRun(const char16_t* in, std::size_t n, char*& out) noexcept
{
    std::size_t i = 0;
#if VANTREL_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi16(0x80);
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // 1 to 0x7F, compared as signed: units from 0x8000 up are negative.
        const __m128i ascii = _mm_and_si128(_mm_cmpgt_epi16(v, zero), _mm_cmplt_epi16(v, limit));
        if (_mm_movemask_epi8(ascii) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
        out += 8;
    }
#elif VANTREL_WASM_SIMD
    for (; i + 8 <= n; i += 8) {
        const v128_t v = wasm_v128_load(in + i);
        // 1 to 0x7F, compared as unsigned units.
        const v128_t ascii =
            wasm_v128_and(wasm_u16x8_gt(v, wasm_u16x8_splat(0)), wasm_u16x8_lt(v, wasm_u16x8_splat(0x80)));
        if (!wasm_i16x8_all_true(ascii))
            break;
        wasm_v128_store64_lane(out, wasm_u8x16_narrow_i16x8(v, v), 0);
        out += 8;
    }
#else
    for (; i < n && in[i] != 0 && in[i] < 0x80; ++i)
        *out++ = static_cast<char>(in[i]);
#endif
    return i;
}

}  // namespace

std::string_view charsetName(Charset charset) noexcept
{
    switch (charset) {
    case Charset::Ascii: return "ascii";
    case Charset::Utf8: return "utf-8";
    case Charset::Gbk: return "gbk";
    case Charset::Binary: break;
    }
    return "binary";
}

bool isPlainAscii(std::string_view bytes) noexcept
{
    return detail::allBytesPass<detail::AsciiWithoutZero>(bytes);
}

bool isValidUtf8(std::string_view bytes) noexcept
{
    return validUtf8Prefix(bytes) == bytes.size();
}

bool isValidGbk(std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = asciiPrefix(bytes); i < n;) {
        if (p[i] < 0x80) {
            i += std::max<std::size_t>(1, asciiStep(p, i, n));
            continue;
        }
        if (!detail::isGbkLead(p[i]) || i + 1 >= n || !detail::isGbkTrail(p[i + 1]))
            return false;
        i += 2;
    }
    return true;
}

Charset detectCharset(std::string_view bytes) noexcept
{
    // The ASCII start is both UTF-8 and GBK: each check begins after it.
    const std::size_t ascii = asciiPrefix(bytes);
    if (ascii == bytes.size())
        return Charset::Ascii;
    const std::string_view rest = bytes.substr(ascii);
    if (isValidUtf8(rest))
        return !isGb2312Text(rest) || isCjkUtf8(rest) ? Charset::Utf8 : Charset::Gbk;
    if (isValidGbk(rest))
        return Charset::Gbk;
    return Charset::Binary;
}

void appendUtf8Replacing(std::string_view bytes, std::string& utf8)
{
    // Valid runs go across whole; each maximal invalid run becomes U+FFFD.
    for (;;) {
        const std::size_t valid = validUtf8Prefix(bytes);
        utf8.append(bytes.substr(0, valid));
        if (valid == bytes.size())
            return;
        char32_t ignored;
        bytes.remove_prefix(valid + decodeUtf8(bytes, valid, ignored));
        utf8.append("\xEF\xBF\xBD");
    }
}

void appendUtf8(std::u16string_view utf16, std::string& utf8)
{
    appendUtf8FromUtf16(utf16, utf8);
}

std::size_t utf8ToUtf16(std::string_view utf8, char16_t* out, std::size_t room, std::size_t& written) noexcept
{
    std::size_t i = 0;
    std::size_t units = 0;
    // Room for one more character, a surrogate pair at most.
    while (i < utf8.size() && units + 2 <= room) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out[units++] = b;
            ++i;
            continue;
        }
        char32_t c;
        i += decodeUtf8(utf8, i, c);
        if (c == NOT_UTF8) {
            out[units++] = u'\uFFFD';
        } else if (c < 0x10000) {
            out[units++] = static_cast<char16_t>(c);
        } else {
            out[units++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out[units++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    written = units;
    return i;
}

void appendPercentEncoded(char32_t character, std::string& out)
{
    char bytes[detail::PERCENT_ENCODED_MAX];
    out.append(bytes, detail::percentEncode(character, bytes));
}

GbkConverter::GbkConverter() noexcept = default;
GbkConverter::~GbkConverter() = default;
GbkConverter::GbkConverter(GbkConverter&&) noexcept = default;
GbkConverter& GbkConverter::operator=(GbkConverter&&) noexcept = default;

bool GbkConverter::systemHasGbk() noexcept
{
    return detail::gbkBackendExists();
}

bool GbkConverter::available()
{
    if (!opened_) {
        opened_ = true;
        backend_.reset(detail::openGbkBackend());
    }
    return backend_ != nullptr;
}

std::uint16_t GbkConverter::askSystemForGbkBytes(char16_t c)
{
    if (!gbkOf_)
        gbkOf_ = std::make_unique<std::uint16_t[]>(0x10000);
    // GBK is stateless: one character at a time gives what a whole text would.
    return gbkOf_[c] = detail::gbkBytesOf(*backend_, c);
}

void GbkConverter::appendGbk(std::u16string_view utf16, std::string& gbk)
{
    if (!available())
        return;
    // Each character's bytes, asked of the system's converter the first
    // time it is met: a text of millions of characters holds a few thousand
    // different ones. ASCII needs no converter at all; a zero cannot travel
    // in an address and goes percent-encoded, as does anything GBK lacks.
    char chunk[CHUNK_UNITS * detail::PERCENT_ENCODED_MAX];
    const std::size_t n = utf16.size();
    for (std::size_t i = 0; i < n;) {
        char* o = chunk;
        const std::size_t end = std::min(n, i + CHUNK_UNITS);
        for (; i < end; ++i) {
            i += asciiRun(utf16.data() + i, end - i, o);
            if (i == end)
                break;
            const char16_t c = utf16[i];
            if (c < 0x80 && c != 0) {
                *o++ = static_cast<char>(c);
                continue;
            }
            if (c >= 0xD800 && c <= 0xDFFF) {
                // GBK holds nothing outside the Basic Multilingual Plane; half a pair is no character.
                o += detail::percentEncode(detail::codePointAt(utf16, i), o);
                continue;
            }
            o = putGbk(c, o);
        }
        gbk.append(chunk, static_cast<std::size_t>(o - chunk));
    }
}

inline char* GbkConverter::putGbk(char16_t c, char* out)
{
    std::uint16_t entry = c == 0 ? detail::NO_GBK_BYTES : gbkOf_ ? gbkOf_[c] : 0;
    if (entry == 0)
        entry = askSystemForGbkBytes(c);
    if (entry == detail::NO_GBK_BYTES)
        return out + detail::percentEncode(c, out);
    if (entry < 0x100) {
        *out++ = static_cast<char>(entry);
    } else {
        *out++ = static_cast<char>(entry >> 8);
        *out++ = static_cast<char>(entry & 0xFF);
    }
    return out;
}

bool GbkConverter::appendGbkFromUtf8(std::string_view utf8, std::string& gbk)
{
    if (!available())
        return false;
    // One pass that converts and checks: ASCII goes across sixteen bytes a
    // step where it can, a zero percent-encoded; each other character by its
    // GBK bytes, asked for once.
    bool valid = true;
    constexpr std::size_t STEP_MAX = std::max<std::size_t>(16, detail::PERCENT_ENCODED_MAX);
    char chunk[CHUNK_UNITS];
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        char* o = chunk;
        for (; i < n && o + STEP_MAX <= chunk + CHUNK_UNITS;) {
            const unsigned char b = p[i];
            if (b < 0x80) {
                if (const std::size_t ascii = asciiStep(p, i, n, true); ascii > 0) {
                    std::memcpy(o, p + i, 16);  // all sixteen, the ASCII ones kept
                    o += ascii;
                    i += ascii;
                    continue;
                }
                if (b == 0) {
                    std::memcpy(o, "%00", 3);
                    o += 3;
                } else {
                    *o++ = static_cast<char>(b);
                }
                ++i;
                continue;
            }
            char32_t c;
            if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 3 <= n && isContinuation(p[i + 1]) &&
                isContinuation(p[i + 2])) {
                // Most CJK characters: three bytes whose second byte has the plain range.
                c = (b & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
                i += 3;
            } else {
                i += decodeUtf8(utf8, i, c);
                if (c == NOT_UTF8) {
                    valid = false;
                    c = U'\uFFFD';
                }
            }
            // Valid UTF-8 holds no surrogates; GBK nothing beyond the Basic Multilingual Plane.
            o = c < 0x10000 ? putGbk(static_cast<char16_t>(c), o) : o + detail::percentEncode(c, o);
        }
        gbk.append(chunk, static_cast<std::size_t>(o - chunk));
    }
    return valid;
}

char16_t GbkConverter::askSystemForCharacter(unsigned char lead, unsigned char trail)
{
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char16_t units[2];
    const char16_t* end = detail::gbkToUtf16(*backend_, std::string_view(bytes, 2), units);
    const char16_t entry = end - units == 1 && units[0] != 0 && units[0] != NOT_ONE_UNIT ? units[0] : NOT_ONE_UNIT;
    unicodeOf_[(lead & 0x7Fu) << 8 | trail] = entry;
    return entry;
}

inline char16_t GbkConverter::pairUnicode(unsigned char lead, unsigned char trail)
{
    if (!unicodeOf_)
        unicodeOf_ = std::make_unique<char16_t[]>(0x8000);
    const char16_t c = unicodeOf_[(lead & 0x7Fu) << 8 | trail];
    return c != 0 ? c : askSystemForCharacter(lead, trail);
}

char16_t* GbkConverter::toUtf16(std::string_view gbk, char16_t* out)
{
    if (!available())
        return out;
    // ASCII as it is, and each lead byte with a trail byte from what the
    // system's converter made of the pair the first time it was met: a text
    // of millions of characters holds a few thousand different ones.
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            const std::size_t run = asciiPrefix(gbk.substr(i));
            out = std::transform(p + i, p + i + run, out, [](unsigned char c) { return char16_t{c}; });
            i += run;
            continue;
        }
        if (i + 1 < n && detail::isGbkLead(p[i]) && detail::isGbkTrail(p[i + 1])) {
            if (const char16_t c = pairUnicode(p[i], p[i + 1]); c != NOT_ONE_UNIT) {
                *out++ = c;
                i += 2;
                continue;
            }
        }
        // Anything else (0x80, 0xFF, a lead byte without a trail byte, a pair
        // the system reads otherwise) the system's converter reads, up to the
        // next byte below 0x40: such a byte neither begins nor ends a
        // character, so the reading there is what the whole text would get.
        std::size_t j = i + 1;
        while (j < n && p[j] >= 0x40)
            ++j;
        out = detail::gbkToUtf16(*backend_, gbk.substr(i, j - i), out);
        i = j;
    }
    return out;
}

void GbkConverter::appendUtf8(std::string_view gbk, std::string& utf8)
{
    if (!available())
        return;
    // Straight to UTF-8, a chunk at a time: ASCII as it is, sixteen bytes a
    // step where it can; a pair by what the system's converter made of it
    // the first time it was met; anything else as toUtf16 reads it.
    char chunk[CHUNK_UNITS];
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    for (std::size_t i = 0; i < n;) {
        char* o = chunk;
        for (; i < n && o + 16 <= chunk + CHUNK_UNITS;) {
            const unsigned char b = p[i];
            if (b < 0x80) {
                if (const std::size_t ascii = asciiStep(p, i, n); ascii > 0) {
                    std::memcpy(o, p + i, 16);  // all sixteen, the ASCII ones kept
                    o += ascii;
                    i += ascii;
                    continue;
                }
                *o++ = static_cast<char>(b);
                ++i;
                continue;
            }
            if (i + 1 < n && detail::isGbkLead(b) && detail::isGbkTrail(p[i + 1])) {
                if (const char16_t c = pairUnicode(b, p[i + 1]); c != NOT_ONE_UNIT && (c < 0xD800 || c > 0xDFFF)) {
                    o = reinterpret_cast<char*>(putUtf8(c, reinterpret_cast<unsigned char*>(o)));
                    i += 2;
                    continue;
                }
            }
            // The rest of toUtf16's reading: the system's converter, up to
            // the next byte below 0x40.
            std::size_t j = i + 1;
            while (j < n && p[j] >= 0x40)
                ++j;
            utf8.append(chunk, static_cast<std::size_t>(o - chunk));
            o = chunk;
            std::u16string units(j - i, u'\0');
            const char16_t* end = detail::gbkToUtf16(*backend_, gbk.substr(i, j - i), units.data());
            appendUtf8FromUtf16(std::u16string_view(units.data(), static_cast<std::size_t>(end - units.data())), utf8);
            i = j;
        }
        utf8.append(chunk, static_cast<std::size_t>(o - chunk));
    }
}

}  // namespace vantrel
