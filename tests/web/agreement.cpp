// Prints what this build makes of GBK: every BMP character written as GBK,
// every lead byte with every byte after it read back, the round trip of
// every GB2312 hanzi and of random words through each link format, from GBK
// bytes and from UTF-8 text as the page encodes it, and the page's links for
// the text files that encode must read right (encode_inputs.h; the command
// line's own tests hold vantrel-cli's links for them to the native build's).
// agreement.mjs runs it built natively (ICU) and in WebAssembly (the tables)
// and compares the two. Exits 1 when an address does not come back.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "encode_inputs.h"
#include "gb2312.h"
#include "page_api.h"
#include "page_encoding.h"
#include "vantrel/charset.h"
#include "vantrel/reader.h"
#include "vantrel/shown.h"

namespace {

using namespace vantrel;

void printHex(std::string_view bytes)
{
    for (const char c : bytes)
        std::printf("%02X", static_cast<unsigned char>(c));
}

}  // namespace

int main()
{
    GbkConverter gbk;
    std::puts("[written as GBK]");
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string bytes;
        gbk.appendGbk(std::u16string(1, static_cast<char16_t>(c)), bytes);
        std::printf("U+%04X ", static_cast<unsigned>(c));
        printHex(bytes);
        std::putchar('\n');
    }

    std::puts("[read from GBK]");
    // Each lead byte before every byte, and before the end of the text.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        std::string text;
        for (unsigned next = 0; next <= 0xFF; ++next)
            text.append({static_cast<char>(lead), static_cast<char>(next), ' '});
        text += static_cast<char>(lead);
        std::u16string units(text.size(), u'\0');
        units.resize(static_cast<std::size_t>(gbk.toUtf16(text, units.data()) - units.data()));
        std::printf("%02X", lead);
        for (const char16_t u : units)
            std::printf(" %04X", static_cast<unsigned>(u));
        std::putchar('\n');
    }

    std::puts("[round trips]");
    // std::mt19937's numbers are the same everywhere; the standard library's
    // distributions are not, so none is used.
    std::mt19937 random(18);
    std::vector<std::string> words = test_support::gb2312Hanzi();
    for (int i = 0; i < 20000; ++i) {
        std::string word;
        for (std::uint32_t n = 1 + random() % 6; n > 0; --n)
            word += test_support::gb2312Hanzi()[random() % test_support::gb2312Hanzi().size()];
        words.push_back(word);
    }
    int lost = 0;
    Reading reading;
    std::string link;
    std::string json;
    const auto typedText = [](LinkFormat format) {
        EncodeOptions options;
        options.format = format;
        options.text = Charset::Utf8;
        return options;
    };
    web::Encoder typed[] = {web::Encoder(typedText(LinkFormat::Thunder)), web::Encoder(typedText(LinkFormat::Flashget)),
                            web::Encoder(typedText(LinkFormat::Qqdl))};
    for (const std::string& word : words) {
        const std::string address = "http://a.com/" + word + ".txt";
        std::string utf8;
        gbk.appendUtf8(address, utf8);
        for (const LinkFormat format : {LinkFormat::Thunder, LinkFormat::Flashget, LinkFormat::Qqdl}) {
            writeLink(format, address, link);
            readLink(link, reading);
            if (!reading.ok() || reading.address != address)
                ++lost;
            std::printf("%s %s", link.c_str(), std::string(charsetName(reading.charset)).c_str());
            reading.repairs.forEach([](Repair r) { std::printf(" %s", std::string(repairName(r)).c_str()); });
            // The page's way in: the word as typed, UTF-8 text, written as GBK.
            web::Encoder& page = typed[static_cast<std::size_t>(format) - 1];
            page.encode(utf8, 1);
            json.clear();
            page.json(page.size() - 1, 1, json);
            if (json.find("\"link\":\"" + link + "\"") == std::string::npos)
                ++lost;
            std::putchar('\n');
        }
    }

    std::puts("[the page's links for text files]");
    for (const test_support::EncodeInput& input : test_support::encodeInputs(20000)) {
        std::printf("%s\n", input.name);
        std::string_view text = input.bytes;
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        const bool isGbk = std::string_view(input.name).ends_with("-gbk");
        std::size_t i = 0;
        for (const std::string& pageLink : test_support::pageLinks(input.bytes, LinkFormat::Thunder)) {
            const std::size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            text.remove_prefix(end + 1);
            std::string want;
            isGbk ? gbk.appendUtf8(line, want) : (void)want.assign(line);
            readLink(pageLink, reading);
            std::string got;
            appendAsUtf8(reading.address, reading.charset, gbk, got);
            if (!reading.ok() || got != want)
                ++lost;
            std::printf("%s\n", pageLink.c_str());
            ++i;
        }
        if (!text.empty() || i == 0)
            ++lost;
    }
    std::printf("[%zu words, %d not read back]\n", words.size(), lost);
    return lost == 0 ? 0 : 1;
}
