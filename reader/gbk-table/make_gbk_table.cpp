// Writes ICU's code page 936 as the C++ tables that gbk_table.cpp converts
// with, where ICU itself is not at hand (WebAssembly). Runs on the build
// machine: every answer in the tables is what ICU gives there, byte for byte,
// the bytes that are no character included.
//
// The tables hold:
//   - the character of 0x80 and of 0xFF, the only single bytes above ASCII
//     that ICU reads as characters;
//   - for each lead byte 0x81-0xFE and each byte after it, what ICU reads:
//     a character, U+FFFD for the two bytes together, or 0 when it reads
//     U+FFFD for the lead byte alone and then reads the byte after it anew;
//   - the Unicode-to-GBK mappings that the inverse of those readings does
//     not give: characters written otherwise, and characters GBK has read
//     but does not write.
// It checks every assumption the backend's reading makes and fails loudly
// when ICU breaks one, so that a new ICU cannot change the page in silence.
#include <unicode/ucnv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

UConverter* converter = nullptr;

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "make_gbk_table: %s\n", why.c_str());
    std::exit(1);
}

// What ICU reads from these bytes in one go: the UTF-16 units, and for each
// the offset of the byte it came from.
void read(const std::vector<unsigned char>& bytes, std::vector<UChar>& units, std::vector<int32_t>& offsets)
{
    units.assign(bytes.size() + 4, 0);
    offsets.assign(bytes.size() + 4, -1);
    const char* source = reinterpret_cast<const char*>(bytes.data());
    UChar* target = units.data();
    int32_t* offset = offsets.data();
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, units.data() + units.size(), &source, source + bytes.size(), offset, true,
                   &error);
    if (U_FAILURE(error))
        fail("ucnv_toUnicode failed");
    ucnv_resetToUnicode(converter);
    units.resize(static_cast<std::size_t>(target - units.data()));
    offsets.resize(units.size());
}

// ICU's GBK bytes for one BMP character; empty when it has none.
std::string write(UChar c)
{
    char out[8];
    char* target = out;
    const UChar* source = &c;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, out + sizeof out, &source, source + 1, nullptr, true, &error);
    ucnv_resetFromUnicode(converter);
    if (error == U_INVALID_CHAR_FOUND)
        return {};
    if (U_FAILURE(error))
        fail("ucnv_fromUnicode failed on U+" + std::to_string(c));
    return std::string(out, target);
}

std::string hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        fail("usage: make_gbk_table OUTPUT");
    UErrorCode error = U_ZERO_ERROR;
    // The name gbk_icu.cpp opens, with the callbacks that stop at a character GBK lacks.
    converter = ucnv_open("GBK", &error);
    if (U_FAILURE(error))
        fail("ICU has no GBK converter");
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &error);
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);

    std::vector<UChar> units;
    std::vector<int32_t> offsets;
    const auto single = [&](unsigned b) {
        read({static_cast<unsigned char>(b)}, units, offsets);
        return units;
    };
    for (unsigned b = 0; b < 0x80; ++b)
        if (single(b) != std::vector<UChar>{static_cast<UChar>(b)})
            fail("ASCII byte " + hex(b) + " is not read as itself");
    for (unsigned b = 0x81; b <= 0xFE; ++b)
        if (single(b) != std::vector<UChar>{0xFFFD})
            fail("a lead byte at the end is not read as U+FFFD");
    std::array<UChar, 2> high{};
    for (unsigned i = 0; i < 2; ++i) {
        const std::vector<UChar> one = single(i == 0 ? 0x80 : 0xFF);
        if (one.size() != 1 || one[0] == 0 || (one[0] >= 0xD800 && one[0] <= 0xDFFF))
            fail("byte 0x80 or 0xFF is not read as one character");
        high[i] = one[0];
    }

    // Each lead byte with each byte after it.
    std::vector<UChar> pairs(126 * 256);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            read({static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)}, units, offsets);
            UChar& entry = pairs[(lead - 0x81) * 256 + trail];
            const bool one = units.size() == 1 && offsets[0] == 0;
            if (one && units[0] != 0 && (units[0] < 0xD800 || units[0] > 0xDFFF)) {
                entry = units[0];  // a character, or U+FFFD for both bytes
                continue;
            }
            // Otherwise the lead byte alone must be U+FFFD and the byte after
            // it read as it reads at the end of a text.
            std::vector<UChar> rest(units.begin() + 1, units.end());
            if (units.empty() || units[0] != 0xFFFD || offsets.size() < 2 || offsets[1] != 1 || rest != single(trail))
                fail("the pair " + hex(lead << 8 | trail) + " is read in a way the table cannot hold");
            entry = 0;
        }
    }

    // The inverse, as gbk_table.cpp builds it: ASCII, then 0x80 and 0xFF,
    // then the pairs in order, the first one for a character winning.
    std::vector<std::uint16_t> inverse(0x10000, 0);
    std::vector<bool> known(0x10000, false);
    const auto learn = [&](UChar c, std::uint16_t bytes) {
        if (!known[c]) {
            known[c] = true;
            inverse[c] = bytes;
        }
    };
    for (unsigned b = 0; b < 0x80; ++b)
        learn(static_cast<UChar>(b), static_cast<std::uint16_t>(b));
    learn(high[0], 0x80);
    learn(high[1], 0xFF);
    for (unsigned i = 0; i < pairs.size(); ++i)
        if (pairs[i] != 0 && pairs[i] != 0xFFFD)
            learn(pairs[i], static_cast<std::uint16_t>((0x81 + i / 256) << 8 | (i % 256)));

    // Where ICU writes otherwise: 0xFFFF stands for "no GBK bytes".
    std::vector<std::array<std::uint16_t, 2>> exceptions;
    for (unsigned c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string bytes = write(static_cast<UChar>(c));
        std::uint16_t written = 0xFFFF;
        if (bytes.size() == 1)
            written = static_cast<unsigned char>(bytes[0]);
        else if (bytes.size() == 2)
            written = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                                 static_cast<unsigned char>(bytes[1]));
        else if (!bytes.empty())
            fail("U+" + hex(c) + " is written as more than two bytes");
        if (written == 0xFFFF && (c == 0xFFFF || c == 0xFFFD))
            continue;  // no GBK bytes read as these: the inverse lacks them too
        const std::uint16_t expected = known[c] ? inverse[c] : 0xFFFF;
        if (written != expected)
            exceptions.push_back({static_cast<std::uint16_t>(c), written});
    }

    std::ofstream out(argv[1], std::ios::binary);
    out << "// Generated by make_gbk_table from ICU " << U_ICU_VERSION << "'s GBK converter. Do not edit.\n"
        << "#pragma once\n\n#include <cstdint>\n\nnamespace vantrel::detail::gbk_table {\n\n"
        << "inline constexpr char16_t BYTE_80 = " << hex(high[0]) << ";\n"
        << "inline constexpr char16_t BYTE_FF = " << hex(high[1]) << ";\n\n"
        << "// [lead - 0x81][byte after it]: a character, 0xFFFD for both bytes, 0 for the lead byte alone.\n"
        << "inline constexpr char16_t PAIRS[126 * 256] = {\n";
    for (std::size_t i = 0; i < pairs.size(); ++i)
        out << hex(pairs[i]) << (i % 16 == 15 ? ",\n" : ", ");
    out << "};\n\n// {character, its GBK bytes or 0xFFFF for none} where the inverse of the readings differs.\n"
        << "inline constexpr std::uint16_t WRITTEN_OTHERWISE[][2] = {\n";
    for (const auto& [c, bytes] : exceptions)
        out << "    {" << hex(c) << ", " << hex(bytes) << "},\n";
    if (exceptions.empty())
        out << "    {0, 0},\n";  // U+0000 as 0x00: what the inverse says already
    out << "};\n\n}  // namespace vantrel::detail::gbk_table\n";
    if (!out.flush())
        fail(std::string("cannot write ") + argv[1]);
    ucnv_close(converter);
    std::fprintf(stderr, "make_gbk_table: %zu characters written otherwise than read\n", exceptions.size());
    return 0;
}
