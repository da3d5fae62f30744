#include "vantrel/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base64_impl.h"
#include "text_access.h"
#include "vantrel_sse2.h"

// x86 processors with AVX2 take thirty-two characters a step, those with
// SSSE3 (nearly every one since 2006) sixteen. The choice is made once, at
// run time, so that the library still runs on any x86-64.
#if !defined(VANTREL_NO_SIMD) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VANTREL_BASE64_X86 1
#include <immintrin.h>
#endif
// WebAssembly's SIMD128 (VANTREL_WASM_SIMD, every browser of the last years)
// takes the SSSE3 steps' sixteen characters, with shifts where x86 multiplies.

namespace vantrel {

namespace {

// Reverses the bytes of a word. Plain shifts, portable to every compiler:
// GCC, Clang and MSVC fold them into one byte-swap instruction.
constexpr std::uint64_t byteSwap(std::uint64_t v) noexcept
{
    return v >> 56 | (v >> 40 & 0xFF00) | (v >> 24 & 0xFF0000) | (v >> 8 & 0xFF000000) | (v << 8 & 0xFF00000000ull) |
           (v << 24 & 0xFF0000000000ull) | (v << 40 & 0xFF000000000000ull) | v << 56;
}

inline std::uint64_t loadBigEndian64(const unsigned char* in) noexcept
{
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    if constexpr (std::endian::native == std::endian::little)
        word = byteSwap(word);
    return word;
}

// Every 12-bit value as its two Base64 characters: one lookup per half group.
constexpr auto PAIRS = [] {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t v = 0; v < pairs.size(); ++v)
        pairs[v] = {BASE64_ALPHABET[v >> 6], BASE64_ALPHABET[v & 63]};
    return pairs;
}();

// A decoded group's three bytes, held in a 32-bit value in the order they
// take in memory, so that whole groups are stored without a byte swap.
constexpr bool LITTLE_ENDIAN_BYTES = std::endian::native == std::endian::little;

constexpr std::uint32_t placeByte(std::uint32_t byte, int index) noexcept
{
    return byte << (LITTLE_ENDIAN_BYTES ? 8 * index : 16 - 8 * index);
}

constexpr char byteAt(std::uint32_t group, int index) noexcept
{
    return static_cast<char>(group >> (LITTLE_ENDIAN_BYTES ? 8 * index : 16 - 8 * index));
}

// What each byte contributes to its group's three bytes, for each of the four
// places in the group: its sextet, already split and shifted. Bytes outside
// the alphabet take the value of "+" (62): the links in circulation were
// written by a decoder that reads them that way.
struct SextetTables {
    std::array<std::uint32_t, 256> at[4];
};

constexpr SextetTables SEXTETS = [] {
    SextetTables t{};
    for (std::size_t c = 0; c < 256; ++c) {
        const auto found = BASE64_ALPHABET.find(static_cast<char>(c));
        const std::uint32_t s = found == std::string_view::npos ? 62 : static_cast<std::uint32_t>(found);
        t.at[0][c] = placeByte(s << 2, 0);
        t.at[1][c] = placeByte(s >> 4, 0) | placeByte((s & 0xF) << 4, 1);
        t.at[2][c] = placeByte(s >> 2, 1) | placeByte((s & 0x3) << 6, 2);
        t.at[3][c] = placeByte(s, 2);
    }
    return t;
}();

inline char* encodeGroup(std::uint32_t v, char* out) noexcept
{
    std::memcpy(out, PAIRS[v >> 12].data(), 2);
    std::memcpy(out + 2, PAIRS[v & 0xFFF].data(), 2);
    return out + 4;
}

// The same for a group given as its three bytes.
inline char* encodeGroup(const unsigned char* in, char* out) noexcept
{
    return encodeGroup(std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2], out);
}

#if VANTREL_BASE64_X86

struct X86Features {
    bool ssse3;
    bool avx2;
};

X86Features detectX86() noexcept
{
    __builtin_cpu_init();  // may run before the constructors that would do it
    return {__builtin_cpu_supports("ssse3") != 0, __builtin_cpu_supports("avx2") != 0};
}

const X86Features X86 = detectX86();

// The SIMD steps' lookup tables, sixteen bytes each; an AVX2 step uses each
// in both halves of its register.
// Encoding: where each lane takes its two bytes from (the upper half of an
// AVX2 step is loaded four bytes early, hence the second), and the offset
// from a sextet to its character for each range (see encodeBlocksSsse3).
alignas(16) constexpr std::int8_t ENCODE_SPREAD[16] = {1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10};
alignas(16) constexpr std::int8_t ENCODE_SPREAD_EARLY[16] = {5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14};
alignas(16) constexpr std::int8_t ENCODE_OFFSETS[16] = {'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                                        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62,
                                                        '/' - 63, 'A',      0,        0};
// Decoding: a character is outside the alphabet when the bits for its low
// and its high nibble share one; the offset from a character to its sextet
// by high nibble ("/" takes the one before); and where the twelve bytes of
// four groups are gathered from.
alignas(16) constexpr std::int8_t DECODE_LOW_BITS[16] = {0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A};
alignas(16) constexpr std::int8_t DECODE_HIGH_BITS[16] = {0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
alignas(16) constexpr std::int8_t DECODE_OFFSETS[16] = {0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0};
alignas(16) constexpr std::int8_t DECODE_PACK[16] = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1};

__attribute__((target("sse2"))) inline __m128i table(const std::int8_t (&bytes)[16]) noexcept
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Four groups a step: twelve bytes spread over sixteen lanes, each lane's
// sextet cut out with two multiplies, then turned into its character by
// adding the offset of its alphabet range (A-Z, a-z, 0-9, +, /). Leaves
// fewer than six groups, so that each 16-byte load stays inside the input.
__attribute__((target("ssse3"))) std::size_t encodeBlocksSsse3(const unsigned char* in, std::size_t groups,
                                                               char* out) noexcept
{
    const __m128i spread = table(ENCODE_SPREAD);
    const __m128i offsets = table(ENCODE_OFFSETS);
    std::size_t done = 0;
    for (; groups - done >= 6; done += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * done));
        v = _mm_shuffle_epi8(v, spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
        const __m128i sextets = _mm_or_si128(high, low);
        // Range index: 0 for a-z, 1-10 for digits, 11 and 12 for + and /, 13 for A-Z.
        __m128i range = _mm_subs_epu8(sextets, _mm_set1_epi8(51));
        range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), sextets), _mm_set1_epi8(13)));
        const __m128i text = _mm_add_epi8(sextets, _mm_shuffle_epi8(offsets, range));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * done), text);
    }
    return done;
}

// The same on twelve bytes in each 128-bit half of the register: eight
// groups a step. The upper half is loaded four bytes early, so that no load
// reaches past the groups.
__attribute__((target("avx2"))) std::size_t encodeBlocksAvx2(const unsigned char* in, std::size_t groups,
                                                             char* out) noexcept
{
    const __m256i spread = _mm256_set_m128i(table(ENCODE_SPREAD_EARLY), table(ENCODE_SPREAD));
    const __m256i offsets = _mm256_broadcastsi128_si256(table(ENCODE_OFFSETS));
    std::size_t done = 0;
    for (; groups - done >= 8; done += 8) {
        const unsigned char* at = in + 3 * done;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i early = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8));
        __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(first), early, 1);
        v = _mm256_shuffle_epi8(v, spread);
        const __m256i high =
            _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
        const __m256i low =
            _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
        const __m256i sextets = _mm256_or_si256(high, low);
        __m256i range = _mm256_subs_epu8(sextets, _mm256_set1_epi8(51));
        range = _mm256_or_si256(
            range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), sextets), _mm256_set1_epi8(13)));
        const __m256i text = _mm256_add_epi8(sextets, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * done), text);
    }
    return done;
}

#endif

#if VANTREL_WASM_SIMD

// The SIMD steps' tables, as in the x86 steps below them.
constexpr std::int8_t ENCODE_OFFSETS[16] = {'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                            '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62,
                                            '/' - 63, 'A',      0,        0};
constexpr std::int8_t DECODE_LOW_BITS[16] = {0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                             0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A};
constexpr std::int8_t DECODE_HIGH_BITS[16] = {0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                              0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
constexpr std::int8_t DECODE_OFFSETS[16] = {0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0};

inline v128_t table(const std::int8_t (&bytes)[16]) noexcept
{
    return wasm_v128_load(bytes);
}

// Four groups a step, as encodeBlocksSsse3: each lane's four sextets cut
// out of its bytes (b1 b0 b2 b1 after the spread) with shifts and masks.
std::size_t encodeBlocksWasm(const unsigned char* in, std::size_t groups, char* out) noexcept
{
    const v128_t offsets = table(ENCODE_OFFSETS);
    std::size_t done = 0;
    for (; groups - done >= 6; done += 4) {
        const v128_t v = wasm_i8x16_shuffle(wasm_v128_load(in + 3 * done), wasm_i8x16_splat(0), 1, 0, 2, 1, 4, 3, 5, 4,
                                            7, 6, 8, 7, 10, 9, 11, 10);
        const v128_t sextets =
            wasm_v128_or(wasm_v128_or(wasm_v128_and(wasm_u32x4_shr(v, 10), wasm_i32x4_splat(0x3F)),
                                      wasm_v128_and(wasm_i32x4_shl(v, 4), wasm_i32x4_splat(0x3F00))),
                         wasm_v128_or(wasm_v128_and(wasm_u32x4_shr(v, 6), wasm_i32x4_splat(0x3F0000)),
                                      wasm_v128_and(wasm_i32x4_shl(v, 8), wasm_i32x4_splat(0x3F000000))));
        // Range index: 0 for a-z, 1-10 for digits, 11 and 12 for + and /, 13 for A-Z.
        v128_t range = wasm_u8x16_sub_sat(sextets, wasm_u8x16_splat(51));
        range = wasm_v128_or(range, wasm_v128_and(wasm_i8x16_gt(wasm_i8x16_splat(26), sextets), wasm_i8x16_splat(13)));
        wasm_v128_store(out + 4 * done, wasm_i8x16_add(sextets, wasm_i8x16_swizzle(offsets, range)));
    }
    return done;
}

#endif

// Encodes whole 3-byte groups; returns the end of the written text.
char* encodeGroups(const unsigned char* in, std::size_t groups, char* out) noexcept
{
#if VANTREL_BASE64_X86
    if (X86.avx2 && groups >= 8) {
        const std::size_t done = encodeBlocksAvx2(in, groups, out);
        in += 3 * done;
        out += 4 * done;
        groups -= done;
    }
    if (X86.ssse3 && groups >= 6) {
        const std::size_t done = encodeBlocksSsse3(in, groups, out);
        in += 3 * done;
        out += 4 * done;
        groups -= done;
    }
#elif VANTREL_WASM_SIMD
    if (groups >= 6) {
        const std::size_t done = encodeBlocksWasm(in, groups, out);
        in += 3 * done;
        out += 4 * done;
        groups -= done;
    }
#endif
    // Two groups per step, read with one 8-byte load while 2 spare bytes remain.
    for (; groups >= 3; groups -= 2, in += 6) {
        const std::uint64_t word = loadBigEndian64(in);
        out = encodeGroup(static_cast<std::uint32_t>(word >> 40), out);
        out = encodeGroup(static_cast<std::uint32_t>(word >> 16) & 0xFFFFFF, out);
    }
    for (; groups > 0; --groups, in += 3)
        out = encodeGroup(in, out);
    return out;
}

inline std::uint32_t decodeGroup(const unsigned char* c) noexcept
{
    return SEXTETS.at[0][c[0]] | SEXTETS.at[1][c[1]] | SEXTETS.at[2][c[2]] | SEXTETS.at[3][c[3]];
}

// Appends the three bytes of a group, leaving out those that are zero.
inline char* putGroup(std::uint32_t v, char* out) noexcept
{
    const char b0 = byteAt(v, 0);
    const char b1 = byteAt(v, 1);
    const char b2 = byteAt(v, 2);
    if (((v - 0x010101) & ~v & 0x808080) == 0) {  // no zero byte: the common case
        out[0] = b0;
        out[1] = b1;
        out[2] = b2;
        return out + 3;
    }
    *out = b0;
    out += b0 != 0;
    *out = b1;
    out += b1 != 0;
    *out = b2;
    out += b2 != 0;
    return out;
}

#if VANTREL_BASE64_X86

// Four groups a step. Sixteen characters all in the alphabet become their
// sextets by adding an offset chosen by the high nibble ("/" apart), and the
// sextets are packed by two multiply-adds; the twelve bytes go out as an
// 8-byte and a 4-byte store, which write nothing beyond them. A step with any
// other byte, or with a zero byte to leave out, goes group by group.
__attribute__((target("ssse3"))) std::size_t decodeBlocksSsse3(const unsigned char* in, std::size_t groups,
                                                               char*& end) noexcept
{
    char* out = end;  // a local the compiler keeps in a register
    const __m128i lowBits = table(DECODE_LOW_BITS);
    const __m128i highBits = table(DECODE_HIGH_BITS);
    const __m128i offsets = table(DECODE_OFFSETS);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i pack = table(DECODE_PACK);
    const __m128i zero = _mm_setzero_si128();
    std::size_t done = 0;
    for (; groups - done >= 4; done += 4, in += 16) {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), nibble);
        const __m128i low = _mm_and_si128(text, nibble);
        const __m128i outside = _mm_and_si128(_mm_shuffle_epi8(lowBits, low), _mm_shuffle_epi8(highBits, high));
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(outside, zero)) == 0) {
            const __m128i slash = _mm_cmpeq_epi8(text, _mm_set1_epi8('/'));
            const __m128i sextets = _mm_add_epi8(text, _mm_shuffle_epi8(offsets, _mm_add_epi8(slash, high)));
            const __m128i pairs = _mm_maddubs_epi16(sextets, _mm_set1_epi32(0x01400140));
            const __m128i bytes = _mm_shuffle_epi8(_mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000)), pack);
            if ((_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) & 0x0FFF) == 0) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
                const auto last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
                std::memcpy(out + 8, &last, 4);
                out += 12;
                continue;
            }
        }
        for (int g = 0; g < 4; ++g)
            out = putGroup(decodeGroup(in + 4 * g), out);
    }
    end = out;
    return done;
}

// The same on sixteen characters in each 128-bit half of the register:
// eight groups a step, whose 24 bytes go out as a 16-byte and an 8-byte store.
__attribute__((target("avx2"))) std::size_t decodeBlocksAvx2(const unsigned char* in, std::size_t groups,
                                                             char*& end) noexcept
{
    const __m256i lowBits = _mm256_broadcastsi128_si256(table(DECODE_LOW_BITS));
    const __m256i highBits = _mm256_broadcastsi128_si256(table(DECODE_HIGH_BITS));
    const __m256i offsets = _mm256_broadcastsi128_si256(table(DECODE_OFFSETS));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i pack = _mm256_broadcastsi128_si256(table(DECODE_PACK));
    const __m256i halvesTogether = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);  // 24 bytes, then 8 zeros
    const __m256i zero = _mm256_setzero_si256();
    char* out = end;
    std::size_t done = 0;
    for (; groups - done >= 8; done += 8, in += 32) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
        const __m256i low = _mm256_and_si256(text, nibble);
        const __m256i outside =
            _mm256_and_si256(_mm256_shuffle_epi8(lowBits, low), _mm256_shuffle_epi8(highBits, high));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi8(outside, zero)) == 0) {
            const __m256i slash = _mm256_cmpeq_epi8(text, _mm256_set1_epi8('/'));
            const __m256i sextets = _mm256_add_epi8(text, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(slash, high)));
            const __m256i pairs = _mm256_maddubs_epi16(sextets, _mm256_set1_epi32(0x01400140));
            __m256i bytes = _mm256_shuffle_epi8(_mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000)), pack);
            bytes = _mm256_permutevar8x32_epi32(bytes, halvesTogether);
            if ((_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, zero)) & 0x00FFFFFF) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
                out += 24;
                continue;
            }
        }
        for (int g = 0; g < 8; ++g)
            out = putGroup(decodeGroup(in + 4 * g), out);
    }
    end = out;
    return done;
}

#endif

#if VANTREL_WASM_SIMD

// Four groups a step, as decodeBlocksSsse3; the sextets are packed with
// shifts.
std::size_t decodeBlocksWasm(const unsigned char* in, std::size_t groups, char*& end) noexcept
{
    char* out = end;
    const v128_t lowBits = table(DECODE_LOW_BITS);
    const v128_t highBits = table(DECODE_HIGH_BITS);
    const v128_t offsets = table(DECODE_OFFSETS);
    const v128_t zero = wasm_i8x16_splat(0);
    std::size_t done = 0;
    for (; groups - done >= 4; done += 4, in += 16) {
        const v128_t text = wasm_v128_load(in);
        const v128_t high = wasm_u8x16_shr(text, 4);
        const v128_t low = wasm_v128_and(text, wasm_i8x16_splat(0x0F));
        if (!wasm_v128_any_true(wasm_v128_and(wasm_i8x16_swizzle(lowBits, low), wasm_i8x16_swizzle(highBits, high)))) {
            const v128_t slash = wasm_i8x16_eq(text, wasm_i8x16_splat('/'));
            const v128_t sextets = wasm_i8x16_add(text, wasm_i8x16_swizzle(offsets, wasm_i8x16_add(slash, high)));
            // Two sextets to twelve bits in each 16-bit lane, two of those to 24 in each 32-bit one.
            const v128_t pairs = wasm_v128_or(wasm_i16x8_shl(wasm_v128_and(sextets, wasm_i16x8_splat(0x00FF)), 6),
                                              wasm_u16x8_shr(sextets, 8));
            const v128_t words = wasm_v128_or(wasm_i32x4_shl(wasm_v128_and(pairs, wasm_i32x4_splat(0xFFFF)), 12),
                                              wasm_u32x4_shr(pairs, 16));
            const v128_t bytes =
                wasm_i8x16_shuffle(words, zero, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 16, 16, 16, 16);
            if ((wasm_i8x16_bitmask(wasm_i8x16_eq(bytes, zero)) & 0x0FFF) == 0) {
                wasm_v128_store64_lane(out, bytes, 0);
                wasm_v128_store32_lane(out + 8, bytes, 2);
                out += 12;
                continue;
            }
        }
        for (int g = 0; g < 4; ++g)
            out = putGroup(decodeGroup(in + 4 * g), out);
    }
    end = out;
    return done;
}

#endif

// Decodes whole groups, none of them the last; returns the end of the output.
// Two groups go out as one 8-byte store, whose last two bytes are scratch:
// they land where the following groups write, and the last group is never
// decoded here, so a buffer of base64DecodedCapacity bytes always holds them.
char* decodeGroups(const unsigned char* in, std::size_t groups, char* out) noexcept
{
#if VANTREL_BASE64_X86
    if (X86.avx2 && groups >= 8) {
        const std::size_t done = decodeBlocksAvx2(in, groups, out);
        in += 4 * done;
        groups -= done;
    }
    if (X86.ssse3 && groups >= 4) {
        const std::size_t done = decodeBlocksSsse3(in, groups, out);
        in += 4 * done;
        groups -= done;
    }
#elif VANTREL_WASM_SIMD
    if (groups >= 4) {
        const std::size_t done = decodeBlocksWasm(in, groups, out);
        in += 4 * done;
        groups -= done;
    }
#endif
    for (; groups >= 2; groups -= 2, in += 8) {
        const std::uint32_t first = decodeGroup(in);
        const std::uint32_t second = decodeGroup(in + 4);
        // Six bytes in memory order, in the low bytes of the word on a
        // little-endian machine and the high ones on a big-endian one.
        const std::uint64_t v =
            LITTLE_ENDIAN_BYTES ? std::uint64_t{second} << 24 | first : (std::uint64_t{first} << 24 | second) << 16;
        const std::uint64_t bytes = LITTLE_ENDIAN_BYTES ? v : v >> 16;
        if (((bytes - 0x010101010101) & ~bytes & 0x808080808080) == 0) {  // no zero byte: the common case
            std::memcpy(out, &v, 8);
            out += 6;
        } else {
            out = putGroup(first, out);
            out = putGroup(second, out);
        }
    }
    if (groups == 1)
        out = putGroup(decodeGroup(in), out);
    return out;
}

}  // namespace

namespace detail {

void Base64Writer::write(std::string_view piece) noexcept
{
    auto in = reinterpret_cast<const unsigned char*>(piece.data());
    std::size_t left = piece.size();
    if (pendingCount_ > 0) {
        while (pendingCount_ < 3 && left > 0) {
            pending_[pendingCount_++] = *in++;
            --left;
        }
        if (pendingCount_ < 3)
            return;
        out_ = encodeGroup(pending_, out_);
        pendingCount_ = 0;
    }
    if (left >= 3) {
        out_ = encodeGroups(in, left / 3, out_);
        in += left / 3 * 3;
    }
    pendingCount_ = left % 3;
    for (std::size_t i = 0; i < pendingCount_; ++i)  // no memcpy: `in` is null for an empty view
        pending_[i] = in[i];
}

char* Base64Writer::finish() noexcept
{
    if (pendingCount_ == 0)
        return out_;
    // Zero bits fill the group; the characters that carry only those become pads.
    std::memset(pending_ + pendingCount_, 0, 3 - pendingCount_);
    out_ = encodeGroup(pending_, out_);
    std::memset(out_ - (3 - pendingCount_), '=', 3 - pendingCount_);
    pendingCount_ = 0;
    return out_;
}

}  // namespace detail

char* base64Encode(std::string_view bytes, char* out) noexcept
{
    const std::size_t groups = bytes.size() / 3;
    out = encodeGroups(reinterpret_cast<const unsigned char*>(bytes.data()), groups, out);
    detail::Base64Writer tail(out);
    tail.write(bytes.substr(groups * 3));
    return tail.finish();
}

Text base64Encode(std::string_view bytes)
{
    // Sized once and written in place: no copy, no regrowth.
    std::string text(base64EncodedSize(bytes.size()), '\0');
    base64Encode(bytes, text.data());
    return detail::TextAccess::adopt(std::move(text));
}

void base64Encode(std::string_view bytes, std::string& out)
{
    // Grows only when the text is longer than any before: a reused string is
    // neither reallocated nor zeroed again.
    out.resize(base64EncodedSize(bytes.size()));
    base64Encode(bytes, out.data());
}

bool isStrictBase64(std::string_view base64) noexcept
{
    // The sextet of each byte of the alphabet; -1 for every other byte.
    static constexpr auto STRICT = [] {
        std::array<std::int8_t, 256> t{};
        t.fill(-1);
        for (std::size_t v = 0; v < BASE64_ALPHABET.size(); ++v)
            t[static_cast<unsigned char>(BASE64_ALPHABET[v])] = static_cast<std::int8_t>(v);
        return t;
    }();
    const std::size_t n = base64.size();
    if (n % 4 != 0)
        return false;
    if (n == 0)
        return true;
    const std::size_t pads = base64[n - 1] != '=' ? 0 : base64[n - 2] != '=' ? 1 : 2;
    const auto sextet = [&](std::size_t i) { return STRICT[static_cast<unsigned char>(base64[i])]; };
    std::size_t i = 0;
#if VANTREL_SSE2
    // Sixteen characters a step, each tested against the alphabet's five
    // ranges. Signed compares: bytes from 0x80 up are below every range.
    const auto in = [](char c) { return _mm_set1_epi8(c); };
    for (; i + 16 <= n - pads; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base64.data() + i));
        const auto within = [&](char low, char high) {
            return _mm_and_si128(_mm_cmpgt_epi8(v, in(static_cast<char>(low - 1))),
                                 _mm_cmplt_epi8(v, in(static_cast<char>(high + 1))));
        };
        const __m128i ok =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(within('A', 'Z'), within('a', 'z')), within('0', '9')),
                         _mm_or_si128(_mm_cmpeq_epi8(v, in('+')), _mm_cmpeq_epi8(v, in('/'))));
        if (_mm_movemask_epi8(ok) != 0xFFFF)
            return false;
    }
#elif VANTREL_WASM_SIMD
    for (; i + 16 <= n - pads; i += 16) {
        const v128_t v = wasm_v128_load(base64.data() + i);
        const auto within = [&](char low, char high) {
            return wasm_v128_and(wasm_u8x16_ge(v, wasm_u8x16_splat(static_cast<std::uint8_t>(low))),
                                 wasm_u8x16_le(v, wasm_u8x16_splat(static_cast<std::uint8_t>(high))));
        };
        const v128_t ok = wasm_v128_or(
            wasm_v128_or(wasm_v128_or(within('A', 'Z'), within('a', 'z')), within('0', '9')),
            wasm_v128_or(wasm_i8x16_eq(v, wasm_i8x16_splat('+')), wasm_i8x16_eq(v, wasm_i8x16_splat('/'))));
        if (!wasm_i8x16_all_true(ok))
            return false;
    }
#endif
    for (; i < n - pads; ++i)
        if (sextet(i) < 0)
            return false;
    // The character before the pads carries bits that no byte needs: 2 of
    // them before one pad, 4 before two.
    return pads == 0 || (sextet(n - pads - 1) & (pads == 1 ? 0x3 : 0xF)) == 0;
}

char* base64Decode(std::string_view base64, char* out) noexcept
{
    const std::size_t n = base64.size();
    if (n == 0 || n % 4 != 0)
        return out;
    auto in = reinterpret_cast<const unsigned char*>(base64.data());
    out = decodeGroups(in, n / 4 - 1, out);

    // Only the last group can hold pads: a final "=", and a "=" before it when
    // the final one was a pad, stand for zero bits. "=" anywhere else is just a
    // byte outside the alphabet.
    unsigned char last[4];
    std::memcpy(last, in + n - 4, 4);
    if (last[3] == '=') {
        last[3] = 'A';
        if (last[2] == '=')
            last[2] = 'A';
    }
    return putGroup(decodeGroup(last), out);
}

ByteString base64Decode(const Text& base64)
{
    // Sized once for the most it can give, written in place, then cut to
    // what it gave (pads and zero bytes give less).
    std::string bytes(base64DecodedCapacity(base64.size()), '\0');
    bytes.resize(static_cast<std::size_t>(base64Decode(base64.view(), bytes.data()) - bytes.data()));
    return bytes;
}

void base64Decode(std::string_view base64, std::string& out)
{
    out.resize(base64DecodedCapacity(base64.size()));
    out.resize(static_cast<std::size_t>(base64Decode(base64, out.data()) - out.data()));
}

}  // namespace vantrel
