// Codec-internal Base64 building block shared by base64.cpp and links.cpp.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel::detail {

// Writes the Base64 text of a run of bytes that arrives in pieces, straight
// into a buffer of base64EncodedSize(total) characters, so that a link is
// built without joining its markers and address first.
class Base64Writer {
public:
    explicit Base64Writer(char* out) noexcept
        : out_(out)
    {}
    void write(std::string_view piece) noexcept;
    // Encodes the last, partial group with its pads; returns the end of the text.
    char* finish() noexcept;

private:
    char* out_;
    unsigned char pending_[3] = {};
    std::size_t pendingCount_ = 0;
};

}  // namespace vantrel::detail
