// Code page 936 through the Windows code page API, so that nothing on Windows
// needs ICU. Whole runs go through one call each; only a run the API refuses
// (a character the code page lacks, bytes that are not GBK) is taken apart,
// one character or byte sequence at a time, with each answer kept in a table.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "gbk_backend.h"

namespace vantrel::detail {

namespace {

constexpr UINT GBK_CODE_PAGE = 936;

// Pieces small enough that a refused one costs little to take apart, large
// enough that the calls cost nothing next to the conversion.
constexpr std::size_t RUN_UNITS = 8192;
constexpr std::size_t RUN_BYTES = 16384;

// What one UTF-16 unit becomes: up to two bytes; length 0 until asked,
// UNMAPPABLE when the code page has no such character.
struct Encoded {
    std::uint8_t length;
    char bytes[2];
};
constexpr std::uint8_t UNMAPPABLE = 3;

constexpr bool isHighSurrogate(char16_t c) noexcept
{
    return c >= 0xD800 && c <= 0xDBFF;
}

constexpr bool isLowSurrogate(char16_t c) noexcept
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Writes what the code page makes of a run, or nothing and false when it
// would stand something in for a character (its default "?", a best fit), or
// write a byte it refuses to read: 0xFF, written for U+F8F5 and read with
// MB_ERR_INVALID_CHARS as no character, is the one such byte.
bool encodeRun(std::u16string_view run, std::string& out)
{
    const std::size_t at = out.size();
    out.resize(at + 2 * run.size());
    BOOL usedDefault = FALSE;
    const int written = WideCharToMultiByte(GBK_CODE_PAGE, WC_NO_BEST_FIT_CHARS,
                                            reinterpret_cast<const wchar_t*>(run.data()), static_cast<int>(run.size()),
                                            out.data() + at, static_cast<int>(2 * run.size()), nullptr, &usedDefault);
    const bool whole =
        !usedDefault && written > 0 && std::memchr(out.data() + at, 0xFF, static_cast<std::size_t>(written)) == nullptr;
    out.resize(at + (whole ? static_cast<std::size_t>(written) : 0));
    return whole;
}

// Writes the characters of a run and returns how many, or 0 when the code
// page refuses a byte of it.
int decodeRun(std::string_view run, char16_t* out)
{
    return MultiByteToWideChar(GBK_CODE_PAGE, MB_ERR_INVALID_CHARS, run.data(), static_cast<int>(run.size()),
                               reinterpret_cast<wchar_t*>(out), static_cast<int>(run.size()));
}

}  // namespace

// No state of its own: GbkConverter keeps what it learns of each character
// and each pair, and the rare runs that the system refuses are read here a
// sequence at a time.
struct GbkBackend {};

namespace {

// A character's bytes in the code page: it is there when they read back as it.
Encoded encode(char16_t c)
{
    Encoded entry;
    std::string bytes;
    char16_t back[2];
    if (encodeRun(std::u16string_view(&c, 1), bytes) && bytes.size() <= 2 && decodeRun(bytes, back) == 1 &&
        back[0] == c) {
        entry.length = static_cast<std::uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), entry.bytes);
    } else {
        entry.length = UNMAPPABLE;
    }
    return entry;
}

// One byte or a lead byte with its trail byte; U+FFFD when it is not a
// character of the code page. A sequence the code page reads as two units
// (none does in 936) is taken as no character: the caller has one unit per byte.
char16_t decode(std::string_view sequence)
{
    char16_t units[2];
    return decodeRun(sequence, units) == 1 ? units[0] : u'\uFFFD';
}

}  // namespace

void GbkBackendDeleter::operator()(GbkBackend* backend) const noexcept
{
    delete backend;
}

bool gbkBackendExists() noexcept
{
    return IsValidCodePage(GBK_CODE_PAGE) != 0;
}

GbkBackend* openGbkBackend() noexcept
{
    return gbkBackendExists() ? new (std::nothrow) GbkBackend{} : nullptr;
}

void gbkFromUtf16(GbkBackend& /*backend*/, std::u16string_view text, std::string& out)
{
    out.reserve(out.size() + text.size());
    while (!text.empty()) {
        std::size_t length = std::min(text.size(), RUN_UNITS);
        if (length < text.size() && isHighSurrogate(text[length - 1]))
            --length;  // keep a surrogate pair together
        const std::u16string_view run = text.substr(0, length);
        text.remove_prefix(length);
        if (encodeRun(run, out))
            continue;
        for (std::size_t i = 0; i < run.size(); ++i) {
            const char16_t c = run[i];
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (isHighSurrogate(c) && i + 1 < run.size() && isLowSurrogate(run[i + 1])) {
                // A double-byte code page holds nothing beyond the Basic Multilingual Plane.
                appendPercentEncoded(0x10000 + ((c - 0xD800u) << 10) + (run[++i] - 0xDC00u), out);
            } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
                appendPercentEncoded(U'\uFFFD', out);
            } else if (const Encoded e = encode(c); e.length == UNMAPPABLE) {
                appendPercentEncoded(c, out);
            } else {
                out.append(e.bytes, e.length);
            }
        }
    }
}

char16_t* gbkToUtf16(GbkBackend& /*backend*/, std::string_view gbk, char16_t* out)
{
    while (!gbk.empty()) {
        const std::size_t length = gbkCut(gbk, std::min(gbk.size(), RUN_BYTES));
        const std::string_view run = gbk.substr(0, length);
        gbk.remove_prefix(length);
        if (const int written = decodeRun(run, out); written > 0) {
            out += written;
            continue;
        }
        // Sequences as the code page's lead and trail bytes make them: a lead
        // byte without a trail byte after it is a sequence on its own, and
        // the byte after it starts the next one.
        for (std::size_t i = 0; i < run.size();) {
            const auto b = static_cast<unsigned char>(run[i]);
            const std::size_t n =
                isGbkLead(b) && i + 1 < run.size() && isGbkTrail(static_cast<unsigned char>(run[i + 1])) ? 2 : 1;
            *out++ = b < 0x80 ? static_cast<char16_t>(b) : decode(run.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace vantrel::detail
