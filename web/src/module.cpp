// The functions the page's script calls. Each returns a JSON array in
// memory the module keeps until the next call, vantrel_result_size() bytes
// long; the script reads it at once.
#include <emscripten/emscripten.h>

#include <memory>

#include "page_api.h"

namespace {

using namespace vantrel;

std::string result;
std::unique_ptr<web::Extractor> extractor;
std::unique_ptr<web::Encoder> encoder;
std::size_t lastRecords = 0;
std::size_t lastFailures = 0;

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
    return result.size();
}

// How many records the last extract call gave, and how many of them are
// failures, so that the page counts without reading them.
EMSCRIPTEN_KEEPALIVE std::size_t vantrel_result_records()
{
    return extractor ? extractor->records() : lastRecords;
}

EMSCRIPTEN_KEEPALIVE std::size_t vantrel_result_failures()
{
    return extractor ? extractor->failures() : lastFailures;
}

// A new text to search: links are read with the charset chosen, and with
// `url` their addresses come as URLs too.
EMSCRIPTEN_KEEPALIVE void vantrel_extract_begin(int charset, int url)
{
    extractor = std::make_unique<web::Extractor>(chosenCharset(charset), url != 0);
}

// The next piece of the text, cut anywhere: the links that end in it.
EMSCRIPTEN_KEEPALIVE const char* vantrel_extract_feed(const char* bytes, std::size_t size)
{
    if (!extractor)
        vantrel_extract_begin(0, 0);
    result.clear();
    extractor->feed(std::string_view(bytes, size), result);
    return result.c_str();
}

// The end of the text: the link that ran to it, if any.
EMSCRIPTEN_KEEPALIVE const char* vantrel_extract_finish()
{
    if (!extractor)
        vantrel_extract_begin(0, 0);
    result.clear();
    extractor->finish(result);
    lastRecords = extractor->records();
    lastFailures = extractor->failures();
    extractor.reset();
    return result.c_str();
}

// A new text to encode: links of the chosen format, the addresses in them
// in the chosen charset (1 GBK, 2 UTF-8), the text in the charset given
// (0 found out, 1 GBK, 2 UTF-8: typed text, or after a byte-order mark).
EMSCRIPTEN_KEEPALIVE void vantrel_encode_begin(int format, int charset, int text)
{
    encoder = std::make_unique<web::Encoder>(EncodeOptions{.format = chosenFormat(format),
                                                           .text = chosenCharset(text),
                                                           .link = charset == 2 ? Charset::Utf8 : Charset::Gbk});
}

// The text's next whole lines, in order, numbered from `firstLine`.
EMSCRIPTEN_KEEPALIVE const char* vantrel_encode(const char* bytes, std::size_t size, double firstLine)
{
    if (!encoder)
        vantrel_encode_begin(0, 1, 0);
    result.clear();
    encoder->encode(std::string_view(bytes, size), static_cast<std::uint64_t>(firstLine), result);
    return result.c_str();
}

}  // extern "C"
