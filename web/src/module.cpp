// The functions the page's script calls. The module keeps every result of
// the text under way until the next text begins (vantrel_extract_begin,
// vantrel_encode_begin); the script counts them, and asks for the records
// it shows or copies as a JSON array.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>

#include "page_api.h"
#include "tables.h"

namespace {

using namespace vantrel;

// The text under way: one of the two, the other gone.
std::unique_ptr<web::Extractor> extractor;
std::unique_ptr<web::Encoder> encoder;
std::string shown;  // the records last asked for

web::Records* current()
{
    return extractor ? static_cast<web::Records*>(extractor.get()) : encoder.get();
}

}  // namespace

extern "C" {

// How many results the text has given so far, and how many of them are
// failures.
EMSCRIPTEN_KEEPALIVE std::size_t vantrel_records()
{
    return current() ? current()->size() : 0;
}

EMSCRIPTEN_KEEPALIVE std::size_t vantrel_failures()
{
    return current() ? current()->failures() : 0;
}

// Records from..from+count-1, those there are, as a JSON array of
// vantrel_result_size() bytes, kept until the next call.
EMSCRIPTEN_KEEPALIVE const char* vantrel_records_json(std::size_t from, std::size_t count)
{
    shown.clear();
    if (current())
        current()->json(from, count, shown);
    else
        shown = "[]";
    return shown.c_str();
}

EMSCRIPTEN_KEEPALIVE std::size_t vantrel_result_size()
{
    return shown.size();
}

// A new text to search: links are read with the charset chosen, and with
// `url` their addresses come as URLs too.
EMSCRIPTEN_KEEPALIVE void vantrel_extract_begin(int charset, int url)
{
    encoder.reset();
    extractor = std::make_unique<web::Extractor>(web::charsetChoice(charset), url != 0);
}

// The next piece of the text, cut anywhere: the links that end in it are
// read. Returns how many results there are now.
EMSCRIPTEN_KEEPALIVE std::size_t vantrel_extract_feed(const char* bytes, std::size_t size)
{
    if (!extractor)
        vantrel_extract_begin(0, 0);
    extractor->feed(std::string_view(bytes, size));
    return extractor->size();
}

// The end of the text: the link that ran to it, if any.
EMSCRIPTEN_KEEPALIVE std::size_t vantrel_extract_finish()
{
    if (!extractor)
        vantrel_extract_begin(0, 0);
    extractor->finish();
    return extractor->size();
}

// A new text to encode: links of the chosen format, the addresses in them
// in the chosen charset (1 GBK, 2 UTF-8), the text in the charset given
// (0 found out, 1 GBK, 2 UTF-8: typed text, or after a byte-order mark).
EMSCRIPTEN_KEEPALIVE void vantrel_encode_begin(int format, int charset, int text)
{
    extractor.reset();
    encoder = std::make_unique<web::Encoder>(EncodeOptions{.format = web::formatChoice(format),
                                                           .text = web::charsetChoice(text),
                                                           .link = web::charsetChoice(charset).value_or(Charset::Gbk)});
}

// The text's next whole lines, in order, numbered from `firstLine`.
EMSCRIPTEN_KEEPALIVE std::size_t vantrel_encode(const char* bytes, std::size_t size, double firstLine)
{
    if (!encoder)
        vantrel_encode_begin(0, 1, 0);
    encoder->encode(std::string_view(bytes, size), static_cast<std::uint64_t>(firstLine));
    return encoder->size();
}

}  // extern "C"
