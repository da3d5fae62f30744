// Text files of addresses that encode must read right with its default
// options, the same in every build: every GB2312 hanzi alone in an address
// (GBK), random words of 1-6 hanzi (GBK, UTF-8, UTF-8 after a byte-order
// mark), and a GBK file whose first Chinese line is a short word that is
// valid UTF-8 too. std::mt19937's numbers are the same everywhere; the
// standard library's distributions are not, so none is used.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gb2312.h"
#include "vantrel/charset.h"

namespace vantrel::test_support {

struct EncodeInput {
    const char* name;
    std::string bytes;
};

inline std::vector<EncodeInput> encodeInputs(int words)
{
    GbkConverter gbk;
    std::string hanzi;
    for (const std::string& h : gb2312Hanzi())
        hanzi += "http://a.com/" + h + "\n";
    std::mt19937 random(23);
    std::string gbkWords;
    for (int i = 0; i < words; ++i) {
        gbkWords += "http://a.com/";
        for (auto n = 1 + random() % 6; n > 0; --n)
            gbkWords += gb2312Hanzi()[random() % gb2312Hanzi().size()];
        gbkWords += "\n";
    }
    std::string utf8Words;
    gbk.appendUtf8(gbkWords, utf8Words);
    // 小说 is the bytes of "С˵".
    const std::string shortFirst = "http://a.com/index.html\nhttp://a.com/\xD0\xA1\xCB\xB5\n" + gbkWords;
    return {{"hanzi-gbk", hanzi},
            {"words-gbk", gbkWords},
            {"words-utf8", utf8Words},
            {"words-utf8-bom", "\xEF\xBB\xBF" + utf8Words},
            {"short-first-gbk", shortFirst}};
}

}  // namespace vantrel::test_support
