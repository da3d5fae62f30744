// Test code only: 1-based string helpers on the codec's Text, for the tests
// and the fuzzer that hold the codec against the literal reference. Lengths
// and positions count bytes, so a Chinese character in GBK counts two;
// positions are 1-based and a search that finds nothing gives -1. Each
// returns a new value and leaves its arguments alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vantrel/text.h"

namespace vantrel {

namespace text_helpers_detail {

// Clamps a 1-based start to the byte offset it names; starts below 1 count from 1.
inline std::size_t offsetOf(std::ptrdiff_t start) noexcept
{
    return start < 1 ? 0 : static_cast<std::size_t>(start - 1);
}

}  // namespace text_helpers_detail

// Number of bytes.
[[nodiscard]] inline std::ptrdiff_t textLength(const Text& text) noexcept
{
    return static_cast<std::ptrdiff_t>(text.size());
}

// 1-based position of the first occurrence of `sought` that begins at or after
// `start` (a start below 1 counts from 1); -1 when there is none. Case-sensitive,
// byte for byte. An empty `sought` is found at `start` when that lies within the
// text or just past its end.
[[nodiscard]] inline std::ptrdiff_t findText(const Text& text, const Text& sought, std::ptrdiff_t start = 1) noexcept
{
    const std::size_t from = text_helpers_detail::offsetOf(start);
    if (from > text.size())
        return -1;
    const std::size_t at = text.view().find(sought.view(), from);
    return at == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(at) + 1;
}

// At most `count` bytes beginning at the 1-based `start`; fewer when the text
// ends first. A start below 1 counts from 1; a start past the end or a count
// below 1 gives the empty text.
[[nodiscard]] inline Text midText(const Text& text, std::ptrdiff_t start, std::ptrdiff_t count)
{
    const std::size_t from = text_helpers_detail::offsetOf(start);
    if (count < 1 || from >= text.size())
        return {};
    return Text(text.view().substr(from, static_cast<std::size_t>(count)));
}

// The first `count` bytes; the whole text when it is shorter; empty for a count
// below 1.
[[nodiscard]] inline Text leftText(const Text& text, std::ptrdiff_t count)
{
    return midText(text, 1, count);
}

// Every occurrence of `sought`, found from the left without overlap, replaced by
// `replacement`. An empty `sought` leaves the text as it is.
[[nodiscard]] inline Text replaceAllText(const Text& text, const Text& sought, const Text& replacement)
{
    const std::string_view in = text.view();
    const std::string_view what = sought.view();
    if (what.empty())
        return text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t hit = in.find(what); hit != std::string_view::npos; hit = in.find(what, from)) {
        out.append(in, from, hit - from).append(replacement.view());
        from = hit + what.size();
    }
    out.append(in, from);
    return Text(std::move(out));
}

// The bytes of a text.
[[nodiscard]] inline ByteString textToBytes(const Text& text)
{
    return text.str();
}

// The bytes before the first zero byte; all of them when there is none.
[[nodiscard]] inline Text bytesToText(ByteString bytes) noexcept
{
    return Text(std::move(bytes));
}

// The one-byte text holding `code`; for code 0 the empty text.
[[nodiscard]] inline Text charText(std::uint8_t code)
{
    return Text(std::string_view(reinterpret_cast<const char*>(&code), 1));
}

}  // namespace vantrel
