// Codec-internal: builds a Text from bytes already known to hold no zero byte,
// so that hot paths skip the scan for one.
#pragma once

#include <cassert>
#include <cstring>
#include <string>

#include "vantrel/text.h"

namespace vantrel::detail {

struct TextAccess {
    static Text adopt(std::string&& bytes) noexcept
    {
        assert(std::memchr(bytes.data(), 0, bytes.size()) == nullptr);
        Text text;
        text.bytes_ = std::move(bytes);
        return text;
    }
    static std::string& bytes(Text& text) noexcept { return text.bytes_; }
};

}  // namespace vantrel::detail
