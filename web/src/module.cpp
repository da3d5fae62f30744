// The functions the page's script calls. Each returns a JSON array,
// vantrel_result_size() bytes long, in memory the module keeps until the
// next text begins (vantrel_extract_begin, vantrel_encode_begin): the script
// reads the records it shows from there, and copies none.
#include <emscripten/emscripten.h>

#include <deque>
#include <memory>
#include <string>

#include "page_api.h"

namespace {

using namespace vantrel;

// The results of the text under way, one for each call.
std::deque<std::string> results;  // which never moves a result it holds

// A new result, for a call given `size` bytes: room for about as many, as
// a page full of links gives; cut to size where far fewer came.
std::string& newResult(std::size_t size)
{
    std::string& result = results.emplace_back();
    result.reserve(size + size / 8);
    return result;
}

const char* keep(std::string& result)
{
    if (result.capacity() > 2 * result.size() + 4096)
        result.shrink_to_fit();
    return result.c_str();
}

std::unique_ptr<web::Extractor> extractor;
std::unique_ptr<web::Encoder> encoder;
web::Batch finished;  // the last call's counts, once its extractor is gone
const web::Batch* last = &finished;

// 0 detected, 1 GBK, 2 UTF-8: the page's charset choice.
std::optional<Charset> chosenCharset(int choice)
{
    switch (choice) {
    case 1: return Charset::Gbk;
    case 2: return Charset::Utf8;
    default: return std::nullopt;
    }
}

LinkFormat chosenFormat(int choice)
{
    switch (choice) {
    case 1: return LinkFormat::Flashget;
    case 2: return LinkFormat::Qqdl;
    default: return LinkFormat::Thunder;
    }
}

}  // namespace

extern "C" {

// The size of the last result, so that the script decodes it without
// looking for its end.
EMSCRIPTEN_KEEPALIVE std::size_t vantrel_result_size()
{
    return results.empty() ? 0 : results.back().size();
}

// How many records the last call gave, and how many of them are failures,
// so that the page counts without reading them.
EMSCRIPTEN_KEEPALIVE std::size_t vantrel_result_records()
{
    return last->records();
}

EMSCRIPTEN_KEEPALIVE std::size_t vantrel_result_failures()
{
    return last->failures();
}

// Where each of those records begins in the result, counted from its "[":
// vantrel_result_records() numbers of 32 bits, so that the page reads only
// the records it shows.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* vantrel_result_starts()
{
    return last->starts().data();
}

// A new text to search: links are read with the charset chosen, and with
// `url` their addresses come as URLs too.
EMSCRIPTEN_KEEPALIVE void vantrel_extract_begin(int charset, int url)
{
    results.clear();
    extractor = std::make_unique<web::Extractor>(chosenCharset(charset), url != 0);
    last = extractor.get();
}

// The next piece of the text, cut anywhere: the links that end in it.
EMSCRIPTEN_KEEPALIVE const char* vantrel_extract_feed(const char* bytes, std::size_t size)
{
    if (!extractor)
        vantrel_extract_begin(0, 0);
    std::string& result = newResult(size);
    extractor->feed(std::string_view(bytes, size), result);
    last = extractor.get();
    return keep(result);
}

// The end of the text: the link that ran to it, if any.
EMSCRIPTEN_KEEPALIVE const char* vantrel_extract_finish()
{
    if (!extractor)
        vantrel_extract_begin(0, 0);
    std::string& result = newResult(0);
    extractor->finish(result);
    finished = *extractor;
    last = &finished;
    extractor.reset();
    return keep(result);
}

// A new text to encode: links of the chosen format, the addresses in them
// in the chosen charset (1 GBK, 2 UTF-8), the text in the charset given
// (0 found out, 1 GBK, 2 UTF-8: typed text, or after a byte-order mark).
EMSCRIPTEN_KEEPALIVE void vantrel_encode_begin(int format, int charset, int text)
{
    results.clear();
    encoder = std::make_unique<web::Encoder>(EncodeOptions{.format = chosenFormat(format),
                                                           .text = chosenCharset(text),
                                                           .link = charset == 2 ? Charset::Utf8 : Charset::Gbk});
    last = encoder.get();
}

// The text's next whole lines, in order, numbered from `firstLine`.
EMSCRIPTEN_KEEPALIVE const char* vantrel_encode(const char* bytes, std::size_t size, double firstLine)
{
    if (!encoder)
        vantrel_encode_begin(0, 1, 0);
    // Each line's record holds the line and its link: about three times as many bytes.
    std::string& result = newResult(3 * size);
    encoder->encode(std::string_view(bytes, size), static_cast<std::uint64_t>(firstLine), result);
    last = encoder.get();
    return keep(result);
}

}  // extern "C"
