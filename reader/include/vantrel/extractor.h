// Every link inside a text, read: what `vantrel-cli extract`, the page and
// the extension do with a page, a file or a paste.
//
// The text arrives in pieces cut anywhere (see scanner.h). Each link found is
// read with readLink and handed on in the text's order, with the line it
// stands on. A scheme with nothing after it ("thunder:// links", in prose)
// is no link and no failure, and is skipped; a link longer than
// MAX_LINK_SIZE comes without its bytes or a reading.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "vantrel/reader.h"
#include "vantrel/scanner.h"

namespace vantrel {

struct ExtractedLink {
    std::uint64_t line;     // 1-based
    bool tooLong;           // then `link` is empty and `reading` says nothing
    std::string_view link;  // as found, JSON's escapes undone
    Reading& reading;       // the extractor's own: the caller may change it
};

// Whether a found link is a scheme and "//" with nothing after it.
[[nodiscard]] bool isBareScheme(std::string_view link) noexcept;

class LinkExtractor {
public:
    explicit LinkExtractor(const ReadOptions& options = {})
        : options_(options)
    {}

    // Calls each(const ExtractedLink&) for every link that ends within this
    // piece. The link and its reading are valid during the call only.
    template <class F>
    void feed(std::string_view piece, F&& each)
    {
        scanner_.feed(piece, found_);
        handOn(each);
    }

    // The end of the text: the link that ran to it, if any. The extractor
    // is then ready for another text.
    template <class F>
    void finish(F&& each)
    {
        scanner_.finish(found_);
        handOn(each);
        scanner_ = LinkScanner();
    }

private:
    template <class F>
    void handOn(F& each)
    {
        for (const FoundLink& f : found_) {
            if (!f.tooLong) {
                if (isBareScheme(f.link))
                    continue;
                readLink(f.link, reading_, options_);
            }
            each(ExtractedLink{f.line, f.tooLong, f.link, reading_});
        }
        found_.clear();
    }

    ReadOptions options_;
    LinkScanner scanner_;
    std::vector<FoundLink> found_;
    Reading reading_;
};

}  // namespace vantrel
