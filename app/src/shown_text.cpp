#include <algorithm>
#include <memory>
#include <utility>

#include "vantrel/app/window_port.h"

namespace vantrel::app {

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

// Decodes one character of UTF-8 at `p` (before `end`) into `out`; returns
// the bytes it took. A byte that begins no well-formed character is U+FFFD.
std::size_t decodeOne(const unsigned char* p, const unsigned char* end, char16_t* out, std::size_t& units)
{
    const unsigned char b = *p;
    if (b < 0x80) {
        out[units++] = b;
        return 1;
    }
    const std::size_t size = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (size == 0 || b > 0xF4 || static_cast<std::size_t>(end - p) < size) {
        out[units++] = REPLACEMENT;
        return 1;
    }
    char32_t c = b & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            out[units++] = REPLACEMENT;
            return 1;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and beyond U+10FFFF are not UTF-8.
    const bool wellFormed =
        (size != 3 || (c >= 0x800 && (c < 0xD800 || c > 0xDFFF))) && (size != 4 || (c >= 0x10000 && c <= 0x10FFFF));
    if (!wellFormed) {
        out[units++] = REPLACEMENT;
        return 1;
    }
    if (c < 0x10000) {
        out[units++] = static_cast<char16_t>(c);
    } else {
        out[units++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out[units++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    return size;
}

// Calls `piece` with the UTF-16 of `utf8`, a piece at a time; false when it stopped.
template <class F>
bool decode(std::string_view utf8, F&& piece)
{
    // Never more units than bytes: a short text takes a short buffer.
    const std::size_t room = std::min(ShownText::PIECE_LENGTH, utf8.size() + 2);
    const std::unique_ptr<char16_t[]> buffer(new char16_t[room]);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        std::size_t units = 0;
        // Room for one more character, a surrogate pair at most.
        while (p < end && units + 2 <= room) {
            if (*p < 0x80) {
                const auto* ascii =
                    std::find_if(p, std::min(end, p + (room - units)), [](unsigned char b) { return b >= 0x80; });
                std::copy(p, ascii, buffer.get() + units);
                units += static_cast<std::size_t>(ascii - p);
                p = ascii;
                continue;
            }
            p += decodeOne(p, end, buffer.get(), units);
        }
        if (!piece(std::u16string_view(buffer.get(), units)))
            return false;
    }
    return true;
}

}  // namespace

ShownText::ShownText(std::string utf8)
    : utf8_(std::move(utf8))
{}

std::size_t ShownText::length() const
{
    if (!length_) {
        std::size_t units = 0;
        decode(utf8_, [&](std::u16string_view piece) {
            units += piece.size();
            return true;
        });
        length_ = units;
    }
    return *length_;
}

void ShownText::read(const std::function<bool(std::u16string_view)>& piece) const
{
    decode(utf8_, piece);
}

}  // namespace vantrel::app
