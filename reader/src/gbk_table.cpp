// Code page 936 from tables made from ICU at build time (gbk_table.h, written
// by gbk-table/make_gbk_table.cpp), for targets without ICU or a system code
// page: WebAssembly. It reads and writes every byte and character as ICU
// does on Linux, so a page in the browser converts as the Linux programs do.
#include <new>

#include "gbk_backend.h"
#include "gbk_table.h"

namespace vantrel::detail {

namespace table = gbk_table;

struct GbkBackend {
    // The GBK bytes of each BMP character: below 0x100 one byte, NONE for
    // none, otherwise lead byte << 8 | trail byte. Built on opening: 128 KiB
    // that the module does not carry.
    static constexpr std::uint16_t NONE = 0xFFFF;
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
        bytesOf[c] = GbkBackend::NONE;
    // The inverse of the readings, the first bytes for a character winning,
    // in the order the generator assumed; then where ICU writes otherwise.
    const auto learn = [bytesOf](char16_t c, std::uint16_t bytes) {
        if (bytesOf[c] == GbkBackend::NONE)
            bytesOf[c] = bytes;
    };
    for (char16_t c = 0; c < 0x80; ++c)
        learn(c, c);
    learn(table::BYTE_80, 0x80);
    learn(table::BYTE_FF, 0xFF);
    for (std::size_t i = 0; i < std::size(table::PAIRS); ++i)
        if (const char16_t c = table::PAIRS[i]; c != 0 && c != 0xFFFD)
            learn(c, static_cast<std::uint16_t>((0x81 + i / 256) << 8 | (i % 256)));
    for (const auto& [c, bytes] : table::WRITTEN_OTHERWISE)
        bytesOf[c] = bytes;
    return backend;
}

void gbkFromUtf16(GbkBackend& backend, std::u16string_view text, std::string& out)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            // GBK holds nothing beyond the BMP; half a pair is U+FFFD, as ICU's callback has it.
            char32_t character = U'\uFFFD';
            if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                character = 0x10000 + ((c - 0xD800u) << 10) + (text[++i] - 0xDC00u);
            appendPercentEncoded(character, out);
            continue;
        }
        const std::uint16_t bytes = backend.bytesOf[c];
        if (bytes == GbkBackend::NONE)
            appendPercentEncoded(c, out);
        else if (bytes < 0x100)
            out += static_cast<char>(bytes);
        else
            out.append({static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF)});
    }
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
