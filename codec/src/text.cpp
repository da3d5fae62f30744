#include "vantrel/text.h"

#include <ostream>

#include "text_access.h"

namespace vantrel {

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

}  // namespace vantrel
