#include "vantrel/scanner.h"

#include "vantrel/extractor.h"

#include <algorithm>
#include <array>
#include <bit>

#include "ascii.h"
#include "vantrel_sse2.h"

namespace vantrel {

namespace {

using detail::hexValue;
using detail::isAlpha;
using detail::isDigit;
using detail::lower;

constexpr std::size_t LONGEST_NAME =
    std::max_element(std::begin(LINK_SCHEMES), std::end(LINK_SCHEMES),
                     [](auto& a, auto& b) { return a.name.size() < b.name.size(); }) -> name.size();
constexpr std::string_view SEPARATORS[] = {"://", ":\\/\\/", "%3a%2f%2f"};

// The bytes that end a link.
constexpr std::array<bool, 256> ENDS_LINK = [] {
    std::array<bool, 256> t{};
    for (std::size_t b = 0; b < 256; ++b)
        t[b] = b <= 0x20 || b >= 0x7F;
    for (char c : std::string_view("\"'`<>()[]{}|^,"))
        t[static_cast<unsigned char>(c)] = true;
    return t;
}();

// The bytes of a link up to the first that ends it. In WebAssembly, whose
// byte-at-a-time loops cost about twice what they cost natively, sixteen
// bytes a step: the bytes below 0x21 and from 0x7F by comparison, the
// fourteen others by a lookup on each half of the byte (a bit for each high
// half that holds some of them, set in the table of the low halves where it
// does).
std::size_t linkRun(std::string_view text) noexcept
{
    std::size_t i = 0;
#if VANTREL_WASM_SIMD
    const v128_t lows = wasm_u8x16_make(0x08, 0, 0x01, 0, 0, 0, 0, 0x01, 0x01, 0x01, 0, 0x14, 0x13, 0x14, 0x06, 0);
    const v128_t highs = wasm_u8x16_make(0, 0, 0x01, 0x02, 0, 0x04, 0x08, 0x10, 0, 0, 0, 0, 0, 0, 0, 0);
    for (; i + 16 <= text.size(); i += 16) {
        const v128_t v = wasm_v128_load(text.data() + i);
        const v128_t listed = wasm_v128_and(wasm_i8x16_swizzle(lows, wasm_v128_and(v, wasm_u8x16_splat(0x0F))),
                                            wasm_i8x16_swizzle(highs, wasm_u8x16_shr(v, 4)));
        const v128_t ends = wasm_v128_or(
            wasm_v128_or(wasm_u8x16_le(v, wasm_u8x16_splat(0x20)), wasm_u8x16_ge(v, wasm_u8x16_splat(0x7F))),
            wasm_i8x16_ne(listed, wasm_i8x16_splat(0)));
        if (const auto mask = static_cast<unsigned>(wasm_i8x16_bitmask(ends)); mask != 0)
            return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    while (i < text.size() && !ENDS_LINK[static_cast<unsigned char>(text[i])])
        ++i;
    return i;
}

// The bytes up to the next ":" or "%", the only bytes that can begin a
// separator, and the line breaks among them; sixteen a step in WebAssembly.
std::size_t searchRun(std::string_view text, std::uint64_t& breaks) noexcept
{
    std::size_t i = 0;
#if VANTREL_WASM_SIMD
    for (; i + 16 <= text.size(); i += 16) {
        const v128_t v = wasm_v128_load(text.data() + i);
        const auto stops = static_cast<unsigned>(wasm_i8x16_bitmask(
            wasm_v128_or(wasm_i8x16_eq(v, wasm_i8x16_splat(':')), wasm_i8x16_eq(v, wasm_i8x16_splat('%')))));
        auto lines = static_cast<unsigned>(wasm_i8x16_bitmask(wasm_i8x16_eq(v, wasm_i8x16_splat('\n'))));
        if (stops != 0) {
            const int at = std::countr_zero(stops);
            breaks += static_cast<unsigned>(std::popcount(lines & ((1u << at) - 1)));
            return i + static_cast<std::size_t>(at);
        }
        breaks += static_cast<unsigned>(std::popcount(lines));
    }
#endif
    for (; i < text.size() && text[i] != ':' && text[i] != '%'; ++i)
        breaks += text[i] == '\n';
    return i;
}

bool isSchemeName(std::string_view word) noexcept
{
    return std::any_of(std::begin(LINK_SCHEMES), std::end(LINK_SCHEMES), [&](const LinkScheme& scheme) {
        return scheme.name.size() == word.size() && std::equal(scheme.name.begin(), scheme.name.end(), word.begin(),
                                                               [](char a, char b) { return a == lower(b); });
    });
}

// Whether `text` begins one of the separators (exactly one, when `whole`).
bool matchesSeparator(std::string_view text, bool whole) noexcept
{
    return std::any_of(std::begin(SEPARATORS), std::end(SEPARATORS), [&](std::string_view sep) {
        return (whole ? text.size() == sep.size() : text.size() <= sep.size()) &&
               std::equal(text.begin(), text.end(), sep.begin(), [](char a, char b) { return lower(a) == b; });
    });
}

// Undoes JSON's "\/" and "\u00XX" (ASCII only) escapes. An escaped byte
// that would have ended the link ends it there, as the byte itself does: a
// found link never holds a blank, a quote or a control byte (ESC, BEL),
// which a terminal or a window would act on when the link is shown.
void unescapeJson(std::string& link)
{
    std::size_t to = 0;
    for (std::size_t i = 0; i < link.size(); ++i) {
        if (link[i] == '\\' && i + 1 < link.size() && link[i + 1] == '/') {
            link[to++] = '/';
            ++i;
        } else if (link[i] == '\\' && i + 5 < link.size() && link[i + 1] == 'u' && link[i + 2] == '0' &&
                   link[i + 3] == '0' && hexValue(link[i + 4]) >= 0 && hexValue(link[i + 4]) < 8 &&
                   hexValue(link[i + 5]) >= 0) {
            const auto byte = static_cast<unsigned char>(hexValue(link[i + 4]) * 16 + hexValue(link[i + 5]));
            if (ENDS_LINK[byte])
                break;
            link[to++] = static_cast<char>(byte);
            i += 5;
        } else {
            link[to++] = link[i];
        }
    }
    link.resize(to);
}

}  // namespace

void LinkScanner::search(char c)
{
    if (isAlpha(c)) {
        if (word_.size() < LONGEST_NAME + 1)
            word_ += c;
        return;
    }
    if ((c == ':' || c == '%') && wordMayStart_ && isSchemeName(word_)) {
        separator_.assign(1, c);
        state_ = State::Separator;
        return;
    }
    word_.clear();
    wordMayStart_ = !isDigit(c);
}

void LinkScanner::skip(std::string_view run)
{
    // The word is the letters at the end of the run, as search() would have
    // gathered them one at a time: at most LONGEST_NAME + 1 of them, the first.
    std::size_t start = run.size();
    while (start > 0 && isAlpha(run[start - 1]))
        --start;
    if (start > 0) {
        word_.clear();
        wordMayStart_ = !isDigit(run[start - 1]);
    }
    const std::size_t room = LONGEST_NAME + 1 - std::min(word_.size(), LONGEST_NAME + 1);
    word_.append(run.substr(start, std::min(room, run.size() - start)));
}

void LinkScanner::emit(std::vector<FoundLink>& found)
{
    if (tooLong_) {
        found.push_back({{}, line_, true});
    } else {
        // JSON's escapes are rare: most links go out as they came.
        if (link_.find('\\') != std::string::npos)
            unescapeJson(link_);
        found.push_back({std::move(link_), line_, false});
    }
    link_.clear();
    tooLong_ = false;
    word_.clear();
    wordMayStart_ = true;
    state_ = State::Search;
}

void LinkScanner::feed(std::string_view piece, std::vector<FoundLink>& found)
{
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        switch (state_) {
        case State::Link:
            if (!ENDS_LINK[static_cast<unsigned char>(c)]) {
                // Take the run up to the next end at once.
                const std::size_t run = linkRun(piece.substr(i));
                if (link_.size() + run > MAX_LINK)
                    tooLong_ = true;
                else
                    link_.append(piece.substr(i, run));
                i += run - 1;
                continue;
            }
            emit(found);
            break;  // the ending byte may begin what follows
        case State::Separator:
            separator_ += c;
            if (matchesSeparator(separator_, true)) {
                link_ = word_ + separator_;
                state_ = State::Link;
                continue;
            }
            if (matchesSeparator(separator_, false))
                continue;
            // Not a link after all; the byte may still begin one.
            state_ = State::Search;
            word_.clear();
            wordMayStart_ = separator_.size() < 2 || !isDigit(separator_[separator_.size() - 2]);
            break;
        case State::Search:
            // Only ":" and "%" can begin a separator: up to the next of them,
            // what counts is the line breaks and the word that ends there.
            if (c != ':' && c != '%') {
                std::uint64_t breaks = 0;
                const std::size_t stop = i + searchRun(piece.substr(i), breaks);
                line_ += breaks;
                skip(piece.substr(i, stop - i));
                i = stop - 1;
                continue;
            }
            break;
        }
        if (c == '\n')
            ++line_;
        search(c);
    }
}

bool isBareScheme(std::string_view link) noexcept
{
    const std::size_t separator = link.find("//");
    return separator != std::string_view::npos && separator + 2 == link.size();
}

void LinkScanner::finish(std::vector<FoundLink>& found)
{
    if (state_ == State::Link)
        emit(found);
    state_ = State::Search;
    word_.clear();
    wordMayStart_ = true;
}

}  // namespace vantrel
