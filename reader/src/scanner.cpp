#include "vantrel/scanner.h"

#include <algorithm>
#include <array>

#include "ascii.h"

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

// Undoes JSON's "\/" and "\u00XX" (ASCII only) escapes.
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
            link[to++] = static_cast<char>(hexValue(link[i + 4]) * 16 + hexValue(link[i + 5]));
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
                const auto end = std::find_if(piece.begin() + static_cast<std::ptrdiff_t>(i), piece.end(),
                                              [](char b) { return ENDS_LINK[static_cast<unsigned char>(b)]; });
                const std::size_t run = static_cast<std::size_t>(end - piece.begin()) - i;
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
                std::size_t stop = i;
                std::uint64_t breaks = 0;
                for (; stop < piece.size() && piece[stop] != ':' && piece[stop] != '%'; ++stop)
                    breaks += piece[stop] == '\n';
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

void LinkScanner::finish(std::vector<FoundLink>& found)
{
    if (state_ == State::Link)
        emit(found);
    state_ = State::Search;
    word_.clear();
    wordMayStart_ = true;
}

}  // namespace vantrel
