// Code page 936 through the Windows code page API, so that nothing on Windows
// needs ICU. GbkConverter asks here about one character the first time it
// meets it, and keeps the answer. Bytes go through in runs, one call each;
// only a run the API refuses (bytes that are not GBK) is taken apart, one
// byte sequence at a time.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <new>

#include "gbk_backend.h"
#include "vantrel/charset.h"

namespace vantrel::detail {

// No state: the system's code page is all there is.
struct GbkBackend {};

void GbkBackendDeleter::operator()(GbkBackend* backend) const noexcept
{
    delete backend;
}

namespace {

constexpr UINT GBK_CODE_PAGE = 936;

// Pieces of bytes small enough that a refused one costs little to take
// apart, large enough that the calls cost nothing next to the conversion.
constexpr std::size_t RUN_BYTES = 16384;

// Writes the characters of a run and returns how many, or 0 when the code
// page refuses a byte of it.
int decodeRun(std::string_view run, char16_t* out)
{
    return MultiByteToWideChar(GBK_CODE_PAGE, MB_ERR_INVALID_CHARS, run.data(), static_cast<int>(run.size()),
                               reinterpret_cast<wchar_t*>(out), static_cast<int>(run.size()));
}

// One byte or a lead byte with its trail byte; U+FFFD when it is not a
// character of the code page. A sequence the code page reads as two units
// (none does in 936) is taken as no character: the caller has one unit per byte.
char16_t decode(std::string_view sequence)
{
    char16_t units[2];
    return decodeRun(sequence, units) == 1 ? units[0] : u'\uFFFD';
}

// Where bytes may be cut at or before `limit` without splitting a
// character: any byte 0x81-0xFE is taken with the byte after it, so that no
// cut falls between a lead byte and its trail byte. At least one byte when
// `limit` is at least two.
std::size_t cutBefore(std::string_view gbk, std::size_t limit) noexcept
{
    std::size_t i = 0;
    while (i < limit) {
        const std::size_t step = isGbkLead(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size() ? 2 : 1;
        if (i + step > limit)
            break;
        i += step;
    }
    return i;
}

}  // namespace

bool gbkBackendExists() noexcept
{
    return IsValidCodePage(GBK_CODE_PAGE) != 0;
}

GbkBackend* openGbkBackend() noexcept
{
    return gbkBackendExists() ? new (std::nothrow) GbkBackend{} : nullptr;
}

std::uint16_t gbkBytesOf(GbkBackend& /*backend*/, char16_t c)
{
    // The code page holds the character when its bytes read back as it: that
    // rules out a stand-in (its default "?", a best fit) and 0xFF, which it
    // writes for U+F8F5 but refuses to read.
    char bytes[2];
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(GBK_CODE_PAGE, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(&c), 1,
                                      bytes, 2, nullptr, &usedDefault);
    char16_t back[2];
    if (usedDefault || n < 1 || decodeRun(std::string_view(bytes, static_cast<std::size_t>(n)), back) != 1 ||
        back[0] != c)
        return NO_GBK_BYTES;
    const auto byte = [&](int i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i])); };
    return n == 1 ? byte(0) : static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
}

char16_t* gbkToUtf16(GbkBackend& /*backend*/, std::string_view gbk, char16_t* out)
{
    while (!gbk.empty()) {
        const std::size_t length = cutBefore(gbk, std::min(gbk.size(), RUN_BYTES));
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
