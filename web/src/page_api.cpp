#include "page_api.h"

#include <algorithm>

namespace vantrel::web {

Records::Records(bool url)
    : url_(url)
    , writer_(true)
{}

void Records::beginCall(std::size_t size)
{
    blocks_.emplace_back().reserve(size);
}

void Records::endCall()
{
    std::string& block = blocks_.back();
    if (block.capacity() > 2 * block.size() + 4096)
        block.shrink_to_fit();
}

Records::Kept& Records::add(Kind kind, std::uint64_t line, bool failure, std::string_view input,
                            std::string_view address, std::string_view link)
{
    std::string& block = blocks_.back();
    Kept& kept = kept_.emplace_back();
    kept.kind = kind;
    kept.line = line;
    kept.block = static_cast<std::uint32_t>(blocks_.size() - 1);
    kept.at = static_cast<std::uint32_t>(block.size());
    kept.input = static_cast<std::uint32_t>(input.size());
    kept.address = static_cast<std::uint32_t>(address.size());
    kept.link = static_cast<std::uint32_t>(link.size());
    block.append(input).append(address).append(link);
    failures_ += failure ? 1u : 0u;
    return kept;
}

void Records::keep(std::uint64_t line, std::string_view link, const Reading& reading)
{
    // The link only where it failed, the address only where it was read:
    // what the record shows.
    const bool ok = reading.ok();
    Kept& kept = add(Kind::Reading, line, !ok, ok ? std::string_view() : link,
                     ok ? std::string_view(reading.address) : std::string_view());
    kept.format = reading.format;
    kept.charset = reading.charset;
    kept.repairs = reading.repairs;
    kept.error = static_cast<std::uint8_t>(reading.error);
}

void Records::keepTooLong(std::uint64_t line)
{
    add(Kind::TooLong, line, true, {});
}

void Records::keep(std::uint64_t line, std::string_view input, LinkFormat format, const Encoding& encoding)
{
    const bool ok = encoding.ok();
    Kept& kept = add(Kind::Encoding, line, !ok, input, ok ? encoding.address : std::string_view(),
                     ok ? std::string_view(encoding.link) : std::string_view());
    kept.format = format;
    kept.charset = encoding.charset;
    kept.text = encoding.text;
    kept.error = static_cast<std::uint8_t>(encoding.error);
}

void Records::json(std::size_t from, std::size_t count, std::string& json)
{
    json += '[';
    const std::size_t end = from + std::min(count, kept_.size() - std::min(from, kept_.size()));
    for (std::size_t i = from; i < end; ++i) {
        if (i != from)
            json += ',';
        const Kept& kept = kept_[i];
        const std::string_view bytes = std::string_view(blocks_[kept.block]).substr(kept.at);
        const std::string_view input = bytes.substr(0, kept.input);
        const std::string_view address = bytes.substr(kept.input, kept.address);
        const RecordPlace place{{}, kept.line};
        switch (kept.kind) {
        case Kind::Reading:
            shownReading_.format = kept.format;
            shownReading_.address.assign(address);
            shownReading_.charset = kept.charset;
            shownReading_.repairs = kept.repairs;
            shownReading_.error = static_cast<ReadError>(kept.error);
            writer_.reading(place, input, shownReading_, url_, json);
            break;
        case Kind::TooLong:
            writer_.failure(place, std::nullopt, std::nullopt, false, FOUND_LINK_TOO_LONG, TOO_LONG, json);
            break;
        case Kind::Encoding:
            shownEncoding_.link.assign(bytes.substr(kept.input + kept.address, kept.link));
            shownEncoding_.address = address;
            shownEncoding_.text = kept.text;
            shownEncoding_.charset = kept.charset;
            shownEncoding_.error = static_cast<EncodeError>(kept.error);
            writer_.encoding(place, input, kept.format, shownEncoding_, json);
            break;
        }
    }
    json += ']';
}

Extractor::Extractor(std::optional<Charset> charset, bool url)
    : Records(url)
    , extractor_(ReadOptions{.strict = false, .charset = charset})
{}

void Extractor::feed(std::string_view piece)
{
    // The addresses of a page's links take about as many bytes as the page.
    beginCall(piece.size());
    extractor_.feed(piece, [this](const ExtractedLink& found) { keep(found); });
    endCall();
}

void Extractor::finish()
{
    beginCall(0);
    extractor_.finish([this](const ExtractedLink& found) { keep(found); });
    endCall();
}

void Extractor::keep(const ExtractedLink& found)
{
    if (found.tooLong)
        keepTooLong(found.line);
    else
        Records::keep(found.line, found.link, found.reading);
}

Encoder::Encoder(const EncodeOptions& options)
    : Records(false)
    , encoder_(options)
{}

void Encoder::encode(std::string_view lines, std::uint64_t firstLine)
{
    // Each line keeps itself, its address and its link: about three times
    // and a half as many bytes.
    beginCall(lines.size() / 2 * 7);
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
        if (!encoding_.blank)
            keep(number, line, encoder_.options().format, encoding_);
    }
    endCall();
}

}  // namespace vantrel::web
