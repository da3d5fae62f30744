// Reproducible random inputs for the codec's property and differential tests.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace vantrel::test_support {

class RandomInputs {
public:
    explicit RandomInputs(std::uint32_t seed)
        : rng_(seed)
    {}

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    // A length that is mostly short, sometimes long.
    std::size_t length(std::size_t longest) { return below(8) == 0 ? below(longest + 1) : below(64); }

    // Any bytes, zeros included.
    std::string bytes(std::size_t n)
    {
        std::string out(n, '\0');
        for (char& c : out)
            c = static_cast<char>(below(256));
        return out;
    }

    // An address-like text with no zero byte: ASCII, GBK double bytes and the
    // link formats' own markers, which must survive a round trip.
    std::string address(std::size_t n)
    {
        static constexpr std::string_view PIECES[] = {
            "http://",    "ftp://",    "/",        ".zip",     "?a=1&b=2",         "ZZ", "AA",  "Z",
            "[FLASHGET]", "FLASHGET]", "\xD6\xD0", "\xCE\xC4", "\xCF\xC2\xD4\xD8", " ",  "%20", "=",
            "+",          "\xFF",      "\x80",
        };
        std::string out;
        while (out.size() < n) {
            if (below(2) == 0)
                out += PIECES[below(std::size(PIECES))];
            else
                out += static_cast<char>(1 + below(255));
        }
        return out;
    }

    // Text that looks like Base64 and often is not: the alphabet, "=", bytes
    // outside the alphabet and high bytes; no zero byte.
    std::string base64ish(std::size_t n)
    {
        static constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out(n, 'A');
        for (char& c : out) {
            const std::size_t kind = below(16);
            if (kind < 11)
                c = ALPHABET[below(64)];
            else if (kind < 13)
                c = '=';
            else if (kind < 14)
                c = static_cast<char>(128 + below(128));
            else
                c = static_cast<char>(1 + below(127));
        }
        return out;
    }

private:
    std::mt19937 rng_;
};

}  // namespace vantrel::test_support
