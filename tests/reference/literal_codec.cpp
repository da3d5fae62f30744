/*
 * Decodes Thunder and Flashget link payloads and encodes RFC 4648 Base64 through literal string
 * steps that use 1-based positions, -1 for no match, and texts cut at their first zero byte. The
 * private helpers findText and midText supply positions to every public function. base64Decode
 * turns a payload into bytes, and bytesToText cuts them at the first zero. Each link decoder then
 * removes its markers with unwrap, or by searching when they are not at both ends.
 */
#include "literal_codec.h"

#include <cstdint>

namespace vantrel::literal {

namespace {

using Int = std::int32_t;

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

Int textLength(const std::string& text)
{
    return static_cast<Int>(text.size());
}

std::string bytesToText(const std::string& bytes)
{
    std::string text;
    for (char c : bytes) {
        if (c == '\0')
            break;
        text += c;
    }
    return text;
}

std::string charText(Int code)
{
    return code == 0 ? std::string() : std::string(1, static_cast<char>(code));
}

Int findText(const std::string& text, const std::string& sought, Int start)
{
    // The last candidate start puts sought's final byte on the text's final byte: for "abcZZ" and
    // "ZZ", p runs 1..4 and matches at 4.
    for (Int p = start; p + textLength(sought) - 1 <= textLength(text); ++p) {
        bool match = true;
        for (Int k = 0; k < textLength(sought); ++k)
            match = match && text[static_cast<std::size_t>(p - 1 + k)] == sought[static_cast<std::size_t>(k)];
        if (match)
            return p;
    }
    return -1;
}

std::string midText(const std::string& text, Int start, Int count)
{
    std::string out;
    if (start < 1)
        start = 1;
    // A start below 1 counts from 1, so rightText("ab", 5) still returns "ab"; a count below 1
    // returns nothing.
    for (Int p = start; p < start + count && p <= textLength(text); ++p)
        out += text[static_cast<std::size_t>(p - 1)];
    return out;
}

std::string leftText(const std::string& text, Int count)
{
    return midText(text, 1, count);
}

std::string rightText(const std::string& text, Int count)
{
    return midText(text, textLength(text) - count + 1, count);
}

std::string replaceAllText(const std::string& text, const std::string& sought, const std::string& replacement)
{
    std::string out;
    Int p = 1;
    // Hits are taken from the left without overlap, because p moves past each replaced occurrence.
    for (Int hit = findText(text, sought, p); hit != -1; hit = findText(text, sought, p)) {
        out += midText(text, p, hit - p) + replacement;
        p = hit + textLength(sought);
    }
    return out + midText(text, p, textLength(text));
}

// The text between an opening and a closing marker that stand at its very
// ends; `framed` tells whether they did.
std::string unwrap(const std::string& text, const std::string& open, const std::string& close, bool& framed)
{
    const Int n = textLength(text);
    // The length check stops one marker from serving as both ends: a lone "[FLASHGET]" (10 bytes)
    // is shorter than 20, so it is not framed.
    framed = n >= textLength(open) + textLength(close) && leftText(text, textLength(open)) == open &&
             rightText(text, textLength(close)) == close;
    return framed ? midText(text, textLength(open) + 1, n - textLength(open) - textLength(close)) : std::string();
}

}  // namespace

std::string rfc4648Encode(const std::string& bytes)
{
    std::string bits;
    for (char c : bytes)
        for (int k = 7; k >= 0; --k)
            bits += (static_cast<unsigned char>(c) >> k & 1) != 0 ? '1' : '0';
    while (bits.size() % 6 != 0)
        bits += '0';
    std::string out;
    for (std::size_t i = 0; i < bits.size(); i += 6)
        out += kAlphabet[std::stoul(bits.substr(i, 6), nullptr, 2)];
    while (out.size() % 4 != 0)
        out += '=';
    return out;
}

std::string base64Decode(const std::string& text)
{
    std::string copy = text;
    const Int n = textLength(copy);
    if (n < 1 || n % 4 != 0)
        return {};
    // Only the last two places may hold padding, and each becomes 'A', which is sextet 0.
    if (copy[static_cast<std::size_t>(n - 1)] == '=') {
        copy[static_cast<std::size_t>(n - 1)] = 'A';
        if (copy[static_cast<std::size_t>(n - 2)] == '=')
            copy[static_cast<std::size_t>(n - 2)] = 'A';
    }
    std::string result;
    for (Int p = 1; p <= n; p += 4) {
        const std::string g = midText(copy, p, 4);
        Int s[4];
        for (std::size_t k = 0; k < 4; ++k)
            s[k] = findText(kAlphabet, charText(static_cast<unsigned char>(g[k])), 1) - 1;
        // For "TWFu", the sextets 19,22,5,46 give o1 = 1|76 = 77, o2 = (1|352)&255 = 97 and o3 =
        // 64|46 = 110, which spell "Man".
        const Int o1 = (((s[1] & 48) / 16) | (s[0] * 4)) & 255;
        const Int o2 = (((s[2] & 60) / 4) | (s[1] * 16)) & 255;
        const Int o3 = (((s[2] & 3) * 64) & 255) | (s[3] & 63);
        // charText drops zero bytes, so the zero bytes that padding produces leave no trace.
        result += charText(o1) + charText(o2) + charText(o3);
    }
    return result;
}

std::string fromThunderLink(const std::string& link)
{
    const std::string payload = midText(link, 11, textLength(link));
    return stripThunderMarkers(bytesToText(base64Decode(payload)));
}

std::string stripThunderMarkers(const std::string& decoded)
{
    bool framed = false;
    const std::string inner = unwrap(decoded, "AA", "ZZ", framed);
    if (framed)
        return inner;
    const Int a = findText(decoded, "AA", 1);
    const Int b = findText(decoded, "ZZ", 1);
    // This takes the text between the first "AA" and the first "ZZ": "AAxyZZq" gives a=1, b=5 and
    // midText(3, 2) = "xy".
    return midText(decoded, a + 2, b - 3);
}

std::string fromFlashgetLink(const std::string& link)
{
    const Int a = findText(link, "Flashget://", 1);
    const Int amp = findText(link, "&", 1);
    // The link is cut before its first "&" before decoding.
    const std::string source = amp >= 1 ? leftText(link, amp - 1) : link;
    const std::string payload = midText(source, a + 11, textLength(source));
    const std::string decoded = bytesToText(base64Decode(payload));
    bool framed = false;
    const std::string inner = unwrap(decoded, "[FLASHGET]", "[FLASHGET]", framed);
    // When the text is not framed, every marker is removed wherever it stands.
    return framed ? inner : replaceAllText(decoded, "[FLASHGET]", "");
}

}  // namespace vantrel::literal
