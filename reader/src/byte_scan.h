// Whether every byte of a text passes a test: the one loop behind the
// reader's checks for printable ASCII, control bytes and plain ASCII. Each
// test gives its one-byte form and, with SSE2 (which every x86-64 processor
// has) or WebAssembly's SIMD128, a mask of the failing bytes among sixteen.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string_view>

#include "vantrel_sse2.h"

namespace vantrel::detail {

// 0x20 to 0x7E.
struct PrintableAscii {
    static bool passes(unsigned char b) noexcept { return b >= 0x20 && b < 0x7F; }
#if VANTREL_SSE2
    static __m128i rejected(__m128i v) noexcept
    {
        // Signed comparison: bytes above 0x7F count as below 0x20.
        return _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    }
#elif VANTREL_WASM_SIMD
    static v128_t rejected(v128_t v) noexcept
    {
        return wasm_v128_or(wasm_u8x16_lt(v, wasm_u8x16_splat(0x20)), wasm_u8x16_gt(v, wasm_u8x16_splat(0x7E)));
    }
#endif
};

// Anything but a control byte (below 0x20, or 0x7F).
struct NoControlByte {
    static bool passes(unsigned char b) noexcept { return b >= 0x20 && b != 0x7F; }
#if VANTREL_SSE2
    static __m128i rejected(__m128i v) noexcept
    {
        const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);  // unsigned v <= 0x1F
        return _mm_or_si128(below, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    }
#elif VANTREL_WASM_SIMD
    static v128_t rejected(v128_t v) noexcept
    {
        return wasm_v128_or(wasm_u8x16_lt(v, wasm_u8x16_splat(0x20)), wasm_i8x16_eq(v, wasm_u8x16_splat(0x7F)));
    }
#endif
};

// 0x01 to 0x7F.
struct AsciiWithoutZero {
    static bool passes(unsigned char b) noexcept { return b != 0 && b < 0x80; }
#if VANTREL_SSE2
    static __m128i rejected(__m128i v) noexcept
    {
        // Signed comparison: 0x00 and the bytes above 0x7F.
        return _mm_cmplt_epi8(v, _mm_set1_epi8(0x01));
    }
#elif VANTREL_WASM_SIMD
    static v128_t rejected(v128_t v) noexcept
    {
        return wasm_i8x16_lt(v, wasm_i8x16_splat(0x01));
    }
#endif
};

// A quote or a backslash, which JSON escapes besides the control bytes.
#if VANTREL_SSE2
inline __m128i quoteOrBackslash(__m128i v) noexcept
{
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
}
#elif VANTREL_WASM_SIMD
inline v128_t quoteOrBackslash(v128_t v) noexcept
{
    return wasm_v128_or(wasm_i8x16_eq(v, wasm_i8x16_splat('"')), wasm_i8x16_eq(v, wasm_i8x16_splat('\\')));
}
#endif

// What a JSON string holds as it is: no byte below 0x20, no quote and no
// backslash.
struct NoJsonEscape {
    static bool passes(unsigned char b) noexcept { return b >= 0x20 && b != '"' && b != '\\'; }
#if VANTREL_SSE2
    static __m128i rejected(__m128i v) noexcept
    {
        const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);  // unsigned v <= 0x1F
        return _mm_or_si128(below, quoteOrBackslash(v));
    }
#elif VANTREL_WASM_SIMD
    static v128_t rejected(v128_t v) noexcept
    {
        return wasm_v128_or(wasm_u8x16_lt(v, wasm_u8x16_splat(0x20)), quoteOrBackslash(v));
    }
#endif
};

// The same, ASCII only: what needs neither an escape nor a check for UTF-8.
struct PlainJsonAscii {
    static bool passes(unsigned char b) noexcept { return b >= 0x20 && b < 0x80 && b != '"' && b != '\\'; }
#if VANTREL_SSE2
    static __m128i rejected(__m128i v) noexcept
    {
        // Signed comparison: bytes above 0x7F count as below 0x20.
        return _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), quoteOrBackslash(v));
    }
#elif VANTREL_WASM_SIMD
    static v128_t rejected(v128_t v) noexcept
    {
        return wasm_v128_or(wasm_i8x16_lt(v, wasm_i8x16_splat(0x20)), quoteOrBackslash(v));
    }
#endif
};

// Sixteen bytes a step (two at once while 32 remain), the last step
// overlapping those already seen; a byte at a time for shorter texts and
// on other processors.
template <class Test>
bool allBytesPass(std::string_view text) noexcept
{
#if VANTREL_SSE2 || VANTREL_WASM_SIMD
    const std::size_t n = text.size();
    if (n >= 16) {
#if VANTREL_SSE2
        const auto at = [&](std::size_t i) {
            return Test::rejected(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)));
        };
        const auto any = [](__m128i v) { return _mm_movemask_epi8(v) != 0; };
        const auto both = [](__m128i a, __m128i b) { return _mm_or_si128(a, b); };
#else
        const auto at = [&](std::size_t i) { return Test::rejected(wasm_v128_load(text.data() + i)); };
        const auto any = [](v128_t v) { return wasm_v128_any_true(v); };
        const auto both = [](v128_t a, v128_t b) { return wasm_v128_or(a, b); };
#endif
        std::size_t i = 0;
        for (; i + 32 <= n; i += 32)
            if (any(both(at(i), at(i + 16))))
                return false;
        if (i + 16 <= n) {
            if (any(at(i)))
                return false;
            i += 16;
        }
        return i == n || !any(at(n - 16));
    }
#endif
    return std::all_of(text.begin(), text.end(), [](char c) { return Test::passes(static_cast<unsigned char>(c)); });
}

// How many bytes at the start of `text` pass the test: sixteen a step where
// SSE2 or SIMD128 is, a byte at a time after the last failure-free step.
template <class Test>
std::size_t passingPrefix(std::string_view text) noexcept
{
    std::size_t i = 0;
#if VANTREL_SSE2
    for (; i + 16 <= text.size(); i += 16) {
        const auto failing = static_cast<unsigned>(
            _mm_movemask_epi8(Test::rejected(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)))));
        if (failing != 0)
            return i + static_cast<std::size_t>(std::countr_zero(failing));
    }
#elif VANTREL_WASM_SIMD
    for (; i + 16 <= text.size(); i += 16) {
        const auto failing = static_cast<unsigned>(wasm_i8x16_bitmask(Test::rejected(wasm_v128_load(text.data() + i))));
        if (failing != 0)
            return i + static_cast<std::size_t>(std::countr_zero(failing));
    }
#endif
    while (i < text.size() && Test::passes(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

}  // namespace vantrel::detail
