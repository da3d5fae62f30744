#include "vantrel/base64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base64_impl.h"
#include "text_access.h"

namespace vantrel {

namespace {

// Every 12-bit value as its two Base64 characters: one lookup per half group.
constexpr auto kPairs = [] {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t v = 0; v < pairs.size(); ++v)
        pairs[v] = {BASE64_ALPHABET[v >> 6], BASE64_ALPHABET[v & 63]};
    return pairs;
}();

// The sextet of every byte, already shifted to its place in a 24-bit group.
// Bytes outside the alphabet take the value of "+" (62): the links in
// circulation were written by a decoder that reads them that way.
struct SextetTables {
    std::array<std::uint32_t, 256> at[4];
};

constexpr SextetTables kSextets = [] {
    SextetTables t{};
    for (std::size_t c = 0; c < 256; ++c) {
        const auto found = BASE64_ALPHABET.find(static_cast<char>(c));
        const std::uint32_t v = found == std::string_view::npos ? 62 : static_cast<std::uint32_t>(found);
        for (int k = 0; k < 4; ++k)
            t.at[k][c] = v << (18 - 6 * k);
    }
    return t;
}();

inline char* encodeGroup(std::uint32_t v, char* out) noexcept
{
    std::memcpy(out, kPairs[v >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[v & 0xFFF].data(), 2);
    return out + 4;
}

// Encodes whole 3-byte groups; returns the end of the written text.
char* encodeGroups(const unsigned char* in, std::size_t groups, char* out) noexcept
{
    // Two groups per step, read with one 8-byte load while 2 spare bytes remain.
    for (; groups >= 3; groups -= 2, in += 6) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        out = encodeGroup(static_cast<std::uint32_t>(word >> 40), out);
        out = encodeGroup(static_cast<std::uint32_t>(word >> 16) & 0xFFFFFF, out);
    }
    for (; groups > 0; --groups, in += 3)
        out = encodeGroup(std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2], out);
    return out;
}

inline std::uint32_t decodeGroup(const unsigned char* c) noexcept
{
    return kSextets.at[0][c[0]] | kSextets.at[1][c[1]] | kSextets.at[2][c[2]] | kSextets.at[3][c[3]];
}

// Appends the three bytes of a group, leaving out those that are zero.
inline char* putGroup(std::uint32_t v, char* out) noexcept
{
    const auto b0 = static_cast<char>(v >> 16);
    const auto b1 = static_cast<char>(v >> 8);
    const auto b2 = static_cast<char>(v);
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
        out_ = encodeGroups(pending_, 1, out_);
        pendingCount_ = 0;
    }
    out_ = encodeGroups(in, left / 3, out_);
    in += left / 3 * 3;
    pendingCount_ = left % 3;
    std::memcpy(pending_, in, pendingCount_);
}

char* Base64Writer::finish() noexcept
{
    if (pendingCount_ == 0)
        return out_;
    // Zero bits fill the group; the characters that carry only those become pads.
    std::memset(pending_ + pendingCount_, 0, 3 - pendingCount_);
    out_ = encodeGroups(pending_, 1, out_);
    std::memset(out_ - (3 - pendingCount_), '=', 3 - pendingCount_);
    pendingCount_ = 0;
    return out_;
}

// Decodes whole groups, none of them the last; returns the end of the output,
// which needs two spare bytes: two groups go out as one 8-byte store.
char* decodeGroups(const unsigned char* in, std::size_t groups, char* out) noexcept
{
    for (; groups >= 2; groups -= 2, in += 8) {
        const std::uint64_t v = std::uint64_t{decodeGroup(in)} << 24 | decodeGroup(in + 4);
        if (((v - 0x010101010101) & ~v & 0x808080808080) == 0) {  // no zero byte: the common case
            std::uint64_t word = v << 16;
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            std::memcpy(out, &word, 8);
            out += 6;
        } else {
            out = putGroup(static_cast<std::uint32_t>(v >> 24), out);
            out = putGroup(static_cast<std::uint32_t>(v) & 0xFFFFFF, out);
        }
    }
    if (groups == 1)
        out = putGroup(decodeGroup(in), out);
    return out;
}

std::string decodeBase64(std::string_view text)
{
    const std::size_t n = text.size();
    if (n == 0 || n % 4 != 0)
        return {};

    // As in base64Encode: through a small buffer, appended to reserved space.
    std::string bytes;
    bytes.reserve(n / 4 * 3);
    constexpr std::size_t kGroupsPerChunk = 1024;
    char chunk[kGroupsPerChunk * 3 + 2];
    auto in = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t groups = n / 4 - 1; groups > 0;) {
        const std::size_t k = std::min(groups, kGroupsPerChunk);
        bytes.append(chunk, static_cast<std::size_t>(decodeGroups(in, k, chunk) - chunk));
        in += k * 4;
        groups -= k;
    }

    // Only the last group can hold pads: a final "=", and a "=" before it when
    // the final one was a pad, stand for zero bits. "=" anywhere else is just a
    // byte outside the alphabet.
    unsigned char last[4];
    std::memcpy(last, in, 4);
    if (last[3] == '=') {
        last[3] = 'A';
        if (last[2] == '=')
            last[2] = 'A';
    }
    bytes.append(chunk, static_cast<std::size_t>(putGroup(decodeGroup(last), chunk) - chunk));
    return bytes;
}

}  // namespace detail

Text base64Encode(std::string_view bytes)
{
    // Written through a small buffer that stays in the cache and appended to
    // reserved space: no pass over the whole result to zero it first.
    std::string text;
    text.reserve(detail::encodedSize(bytes.size()));
    constexpr std::size_t kGroupsPerChunk = 1024;
    char chunk[kGroupsPerChunk * 4];
    auto in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t groups = bytes.size() / 3; groups > 0;) {
        const std::size_t n = std::min(groups, kGroupsPerChunk);
        text.append(chunk, static_cast<std::size_t>(encodeGroups(in, n, chunk) - chunk));
        in += n * 3;
        groups -= n;
    }
    detail::Base64Writer tail(chunk);
    tail.write(bytes.substr(bytes.size() / 3 * 3));
    text.append(chunk, static_cast<std::size_t>(tail.finish() - chunk));
    return detail::TextAccess::adopt(std::move(text));
}

ByteString base64Decode(const Text& base64)
{
    return detail::decodeBase64(base64.view());
}

}  // namespace vantrel
