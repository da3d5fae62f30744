#include "vantrel/text.h"

#include <ostream>

#include "text_access.h"

namespace vantrel {

namespace {

// Clamps a 1-based start to the byte offset it names; starts below 1 count from 1.
std::size_t offsetOf(std::ptrdiff_t start) noexcept
{
    return start < 1 ? 0 : static_cast<std::size_t>(start - 1);
}

}  // namespace

Text::Text(const char* cstr)
    : bytes_(cstr != nullptr ? cstr : "")
{}

Text::Text(std::string_view bytes)
    : bytes_(bytes.substr(0, bytes.find('\0')))
{}

Text::Text(std::string&& bytes) noexcept
    : bytes_(std::move(bytes))
{
    if (const auto zero = bytes_.find('\0'); zero != std::string::npos)
        bytes_.resize(zero);
}

Text operator+(const Text& a, const Text& b)
{
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a.bytes_).append(b.bytes_);
    return detail::TextAccess::adopt(std::move(joined));
}

std::ostream& operator<<(std::ostream& os, const Text& text)
{
    return os << text.bytes_;
}

std::ptrdiff_t textLength(const Text& text) noexcept
{
    return static_cast<std::ptrdiff_t>(text.size());
}

std::ptrdiff_t findText(const Text& text, const Text& sought, std::ptrdiff_t start) noexcept
{
    const std::size_t from = offsetOf(start);
    if (from > text.size())
        return -1;
    const std::size_t at = text.view().find(sought.view(), from);
    return at == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(at) + 1;
}

Text midText(const Text& text, std::ptrdiff_t start, std::ptrdiff_t count)
{
    const std::size_t from = offsetOf(start);
    if (count < 1 || from >= text.size())
        return {};
    return detail::TextAccess::adopt(std::string(text.view().substr(from, static_cast<std::size_t>(count))));
}

Text leftText(const Text& text, std::ptrdiff_t count)
{
    return midText(text, 1, count);
}

Text replaceAllText(Text text, const Text& sought, const Text& replacement)
{
    const std::string_view in = text.view();
    const std::string_view what = sought.view();
    std::size_t hit = what.empty() ? std::string_view::npos : in.find(what);
    if (hit == std::string_view::npos)
        return text;

    std::string out;
    out.reserve(in.size());
    std::size_t from = 0;
    for (; hit != std::string_view::npos; hit = in.find(what, from)) {
        out.append(in, from, hit - from).append(replacement.view());
        from = hit + what.size();
    }
    out.append(in, from);
    return detail::TextAccess::adopt(std::move(out));
}

ByteString textToBytes(const Text& text)
{
    return text.str();
}

Text bytesToText(ByteString bytes) noexcept
{
    return Text(std::move(bytes));
}

Text charText(std::uint8_t code)
{
    return Text(std::string_view(reinterpret_cast<const char*>(&code), 1));
}

}  // namespace vantrel
