// Finding links inside any text: page sources, JSON, forum posts, lists.
//
// A link begins with one of the schemes the reader knows (thunder, flashget,
// qqdl, thunderxl, fg; any case) followed by "://", by JSON's ":\/\/", or by
// the percent-encoded "%3A%2F%2F", and not preceded by a letter or digit. It
// ends before a blank, a control byte, a byte above 0x7F, a quote, a bracket
// of any kind, "<", ">", "|", "^" or ",". JSON's "\/" and "\u00XX" escapes
// inside it are undone; an escaped byte that ends a link ends it there, so a
// found link never holds a control byte. What a found link means is the reader's business:
// trailing dots, "&amp;" and other tails are its repairs.
//
// The text arrives in pieces of any size, cut anywhere: memory stays bounded
// by the longest link, and a link longer than MAX_LINK is reported without
// its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/reader.h"

namespace vantrel {

struct FoundLink {
    std::string link;    // empty when too long
    std::uint64_t line;  // 1-based line on which it stands
    bool tooLong;
};

class LinkScanner {
public:
    static constexpr std::size_t MAX_LINK = MAX_LINK_SIZE;

    // Appends to `found` every link that ends within this piece.
    void feed(std::string_view piece, std::vector<FoundLink>& found);
    // The end of the text: a link that runs to it is complete.
    void finish(std::vector<FoundLink>& found);

private:
    enum class State : std::uint8_t { Search, Separator, Link };

    void search(char c);
    void skip(std::string_view run);
    void emit(std::vector<FoundLink>& found);

    State state_ = State::Search;
    std::string word_;          // letters just seen, a possible scheme name
    bool wordMayStart_ = true;  // the byte before the word is no letter or digit
    std::string separator_;     // what has matched of a separator so far
    std::string link_;
    bool tooLong_ = false;
    std::uint64_t line_ = 1;
};

}  // namespace vantrel
