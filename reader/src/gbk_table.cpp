// Code page 936 from tables made from ICU at build time (gbk_table.h, written
// by gbk-table/make_gbk_table.cpp), for targets without ICU or a system code
// page: WebAssembly. It reads and writes every byte and character as ICU
// does on Linux, so a page in the browser converts as the Linux programs do.
#include <new>

#include "gbk_backend.h"
#include "vantrel/charset.h"
#include "gbk_table.h"

namespace vantrel::detail {

namespace table = gbk_table;

struct GbkBackend {
    // The GBK bytes of each BMP character, as gbkBytesOf gives them. Built on
    // opening: 128 KiB that the module does not carry.
    std::uint16_t bytesOf[0x10000];
};

void GbkBackendDeleter::operator()(GbkBackend* backend) const noexcept
{
    delete backend;
}

bool gbkBackendExists() noexcept
{
    return true;
}

GbkBackend* openGbkBackend() noexcept
{
    auto* backend = new (std::nothrow) GbkBackend;
    if (backend == nullptr)
        return nullptr;
    std::uint16_t* bytesOf = backend->bytesOf;
    for (std::size_t c = 0; c < 0x10000; ++c)
        bytesOf[c] = NO_GBK_BYTES;
    // The inverse of the readings, the first bytes for a character winning,
    // in the order the generator assumed; then where ICU writes otherwise.
    const auto keepFirst = [bytesOf](char16_t c, std::uint16_t bytes) {
        if (bytesOf[c] == NO_GBK_BYTES)
            bytesOf[c] = bytes;
    };
    for (char16_t c = 0; c < 0x80; ++c)
        keepFirst(c, c);
    keepFirst(table::BYTE_80, 0x80);
    keepFirst(table::BYTE_FF, 0xFF);
    for (std::size_t i = 0; i < std::size(table::PAIRS); ++i)
        if (const char16_t c = table::PAIRS[i]; c != 0 && c != 0xFFFD)
            keepFirst(c, static_cast<std::uint16_t>((0x81 + i / 256) << 8 | (i % 256)));
    for (const auto& [c, bytes] : table::WRITTEN_OTHERWISE)
        bytesOf[c] = bytes;
    return backend;
}

std::uint16_t gbkBytesOf(GbkBackend& backend, char16_t c)
{
    return backend.bytesOf[c];
}

char16_t* gbkToUtf16(GbkBackend& /*backend*/, std::string_view gbk, char16_t* out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *out++ = b;
            ++i;
        } else if (b == 0x80 || b == 0xFF) {
            *out++ = b == 0x80 ? table::BYTE_80 : table::BYTE_FF;
            ++i;
        } else if (i + 1 == n) {
            *out++ = u'\uFFFD';  // a lead byte at the end
            ++i;
        } else if (const char16_t c = table::PAIRS[(b - 0x81u) * 256 + p[i + 1]]; c != 0) {
            *out++ = c;
            i += 2;
        } else {
            *out++ = u'\uFFFD';  // the lead byte alone; the next byte is read anew
            ++i;
        }
    }
    return out;
}

}  // namespace vantrel::detail
