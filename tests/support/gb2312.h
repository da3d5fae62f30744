// The characters that GBK words are mostly made of, for round-trip tests.
#pragma once

#include <string>
#include <vector>

#include "random_inputs.h"

namespace vantrel::test_support {

// The 6,763 hanzi of GB2312 as their GBK bytes: rows 0xB0-0xF7, columns
// 0xA1-0xFE, less the five empty places at the end of row 0xD7.
inline const std::vector<std::string>& gb2312Hanzi()
{
    static const std::vector<std::string> hanzi = [] {
        std::vector<std::string> all;
        for (int lead = 0xB0; lead <= 0xF7; ++lead)
            for (int trail = 0xA1; trail <= 0xFE; ++trail)
                if (lead != 0xD7 || trail <= 0xF9)
                    all.push_back({static_cast<char>(lead), static_cast<char>(trail)});
        return all;
    }();
    return hanzi;
}

// A word of `count` hanzi drawn at random, as GBK bytes.
inline std::string gb2312Word(RandomInputs& random, std::size_t count)
{
    std::string word;
    for (std::size_t i = 0; i < count; ++i)
        word += gb2312Hanzi()[random.below(gb2312Hanzi().size())];
    return word;
}

}  // namespace vantrel::test_support
