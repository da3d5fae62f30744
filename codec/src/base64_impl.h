// Codec-internal Base64 building blocks shared by base64.cpp and links.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::detail {

constexpr std::size_t encodedSize(std::size_t bytes) noexcept
{
    return (bytes + 2) / 3 * 4;
}

// Writes the Base64 text of a run of bytes that arrives in pieces, straight
// into a buffer of encodedSize(total) characters, so that a link is built
// without joining its markers and address first.
class Base64Writer {
public:
    explicit Base64Writer(char* out) noexcept : out_(out) {}
    void write(std::string_view piece) noexcept;
    // Encodes the last, partial group with its pads; returns the end of the text.
    char* finish() noexcept;

private:
    char* out_;
    unsigned char pending_[3] = {};
    std::size_t pendingCount_ = 0;
};

// Decodes leniently (see base64.h); the result holds no zero byte.
std::string decodeBase64(std::string_view in);

}  // namespace vantrel::detail
