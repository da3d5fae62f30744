#include <algorithm>
#include <memory>
#include <utility>

#include "vantrel/app/window_port.h"
#include "vantrel/charset.h"

namespace vantrel::app {

namespace {

// Calls `piece` with the UTF-16 of `utf8`, a piece at a time; false when it stopped.
template <class F>
bool decode(std::string_view utf8, F&& piece)
{
    // Never more units than bytes: a short text takes a short buffer.
    const std::size_t room = std::min(ShownText::PIECE_LENGTH, utf8.size() + 2);
    const std::unique_ptr<char16_t[]> buffer(new char16_t[room]);
    while (!utf8.empty()) {
        std::size_t units = 0;
        utf8.remove_prefix(utf8ToUtf16(utf8, buffer.get(), room, units));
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
