// Text and byte strings: the two value types of the link codec.
//
// A Text is a run of bytes in the system's ANSI code page (GBK for every text
// Vantrel shows) that never holds a zero byte: building one from bytes keeps
// what comes before the first zero. A ByteString is a counted run of any
// bytes, zeros included. Nothing here reports a failure; the only exception
// that can leave it is std::bad_alloc, when memory runs out.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vantrel {

// Any bytes, zeros included.
using ByteString = std::string;

namespace detail {
struct TextAccess;
}

class Text {
public:
    Text() = default;
    // A C string: the bytes before its terminating zero.
    Text(const char* cstr);  // NOLINT(google-explicit-constructor): literals read as texts
    // The bytes before the first zero byte; all of them when there is none.
    explicit Text(std::string_view bytes);
    explicit Text(std::string&& bytes) noexcept;

    [[nodiscard]] std::string_view view() const noexcept { return bytes_; }
    [[nodiscard]] const std::string& str() const noexcept { return bytes_; }
    [[nodiscard]] const char* c_str() const noexcept { return bytes_.c_str(); }
    [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }
    [[nodiscard]] bool empty() const noexcept { return bytes_.empty(); }

    friend bool operator==(const Text&, const Text&) = default;
    friend Text operator+(const Text& a, const Text& b);
    friend std::ostream& operator<<(std::ostream& os, const Text& text);

private:
    friend struct detail::TextAccess;
    std::string bytes_;
};

}  // namespace vantrel
