// Holds the link codec against its literal transcription on arbitrary input,
// and checks that every text survives both link formats.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "literal_codec.h"
#include "vantrel/base64.h"
#include "vantrel/links.h"

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "codec_fuzzer: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    const Text text(std::string_view(reinterpret_cast<const char*>(data), size));

    check(base64Decode(text) == literal::base64Decode(text.str()), "base64Decode differs from the literal decoder");
    check(fromThunderLink(text).str() == literal::fromThunderLink(text.str()),
          "fromThunderLink differs from the literal decoder");
    check(fromFlashgetLink(text).str() == literal::fromFlashgetLink(text.str()),
          "fromFlashgetLink differs from the literal decoder");

    check(fromThunderLink(toThunderLink(text)) == text, "a Thunder link does not read back as its address");
    check(fromFlashgetLink(toFlashgetLink(text)) == text, "a FlashGet link does not read back as its address");
    return 0;
}
