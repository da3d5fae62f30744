#include "page_api.h"

namespace vantrel::web {

namespace {

// Prose mentions schemes too ("thunder:// links"): a scheme with nothing
// after it is no link and no failure, as on the command line.
bool isBareScheme(std::string_view link)
{
    const std::size_t separator = link.find("//");
    return separator != std::string_view::npos && separator + 2 == link.size();
}

}  // namespace

void Batch::open(std::string& json)
{
    json += '[';
    base_ = json.size() - 1;
    starts_.clear();
    failures_ = 0;
}

void Batch::next(std::string& json, bool failure)
{
    if (!starts_.empty())
        json += ',';
    starts_.push_back(static_cast<std::uint32_t>(json.size() - base_));
    failures_ += failure ? 1u : 0u;
}

Extractor::Extractor(std::optional<Charset> charset, bool url)
    : options_{.strict = false, .charset = charset}
    , url_(url)
    , writer_(true)
{}

void Extractor::feed(std::string_view piece, std::string& json)
{
    scanner_.feed(piece, found_);
    write(json);
}

void Extractor::finish(std::string& json)
{
    scanner_.finish(found_);
    write(json);
}

void Extractor::write(std::string& json)
{
    open(json);
    for (const FoundLink& f : found_) {
        if (f.tooLong) {
            next(json, true);
            writer_.failure({{}, f.line}, std::nullopt, std::nullopt, false, FOUND_LINK_TOO_LONG, TOO_LONG, json);
            continue;
        }
        if (isBareScheme(f.link))
            continue;
        readLink(f.link, reading_, options_);
        next(json, !reading_.ok());
        writer_.reading({{}, f.line}, f.link, reading_, url_, json);
    }
    json += ']';
    found_.clear();
}

Encoder::Encoder(const EncodeOptions& options)
    : encoder_(options)
{}

void Encoder::encode(std::string_view lines, std::uint64_t firstLine, std::string& json)
{
    open(json);
    std::uint64_t number = firstLine;
    for (std::size_t start = 0; start <= lines.size(); ++number) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string_view::npos)
            end = lines.size();
        std::string_view line = lines.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        encoder_.encode(line, encoding_);
        if (encoding_.blank)
            continue;
        next(json, !encoding_.ok());
        records_.encoding({{}, number}, line, encoder_.options().format, encoding_, json);
    }
    json += ']';
}

}  // namespace vantrel::web
