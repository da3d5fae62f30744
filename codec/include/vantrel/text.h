// Text and byte strings: the two value types of the link codec.
//
// A Text is a run of bytes in the system's ANSI code page (GBK for every text
// Vantrel shows) that never holds a zero byte: building one from bytes keeps
// what comes before the first zero. Lengths and positions count bytes, so a
// Chinese character counts two; positions are 1-based and a search that finds
// nothing gives -1. A ByteString is a counted run of any bytes, zeros included.
//
// Every function returns a new value and leaves its arguments alone. None of
// them reports a failure; the only exception that can leave them is
// std::bad_alloc, when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Number of bytes.
[[nodiscard]] std::ptrdiff_t textLength(const Text& text) noexcept;

// 1-based position of the first occurrence of `sought` that begins at or after
// `start` (a start below 1 counts from 1); -1 when there is none. Case-sensitive,
// byte for byte. An empty `sought` is found at `start` when that lies within the
// text or just past its end.
[[nodiscard]] std::ptrdiff_t findText(const Text& text, const Text& sought, std::ptrdiff_t start = 1) noexcept;

// At most `count` bytes beginning at the 1-based `start`; fewer when the text
// ends first. A start below 1 counts from 1; a start past the end or a count
// below 1 gives the empty text.
[[nodiscard]] Text midText(const Text& text, std::ptrdiff_t start, std::ptrdiff_t count);

// The first `count` bytes; the whole text when it is shorter; empty for a count
// below 1.
[[nodiscard]] Text leftText(const Text& text, std::ptrdiff_t count);

// Every occurrence of `sought`, found from the left without overlap, replaced by
// `replacement`. An empty `sought` leaves the text as it is.
[[nodiscard]] Text replaceAllText(Text text, const Text& sought, const Text& replacement);

// The bytes of a text.
[[nodiscard]] ByteString textToBytes(const Text& text);

// The bytes before the first zero byte; all of them when there is none.
[[nodiscard]] Text bytesToText(ByteString bytes) noexcept;

// The one-byte text holding `code`; for code 0 the empty text.
[[nodiscard]] Text charText(std::uint8_t code);

}  // namespace vantrel
