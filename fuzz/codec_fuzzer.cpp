// Holds every public function of the link codec against its literal
// transcription on arbitrary input, checks that the value, reused-string and
// raw-buffer forms agree, and that every text survives each link format.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "literal_codec.h"
#include "text_helpers.h"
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

// The raw-buffer forms, into exact-size heap buffers so that ASan sees any
// write past the stated size.
std::string encodeIntoExactBuffer(std::string_view bytes)
{
    const std::size_t size = vantrel::base64EncodedSize(bytes.size());
    const auto buffer = std::make_unique<char[]>(size + 1);
    const char* end = vantrel::base64Encode(bytes, buffer.get());
    check(end == buffer.get() + size, "base64Encode wrote other than base64EncodedSize characters");
    return {buffer.get(), size};
}

std::string decodeIntoExactBuffer(std::string_view text)
{
    const std::size_t capacity = vantrel::base64DecodedCapacity(text.size());
    const auto buffer = std::make_unique<char[]>(capacity + 1);
    const char* end = vantrel::base64Decode(text, buffer.get());
    check(end >= buffer.get() && end <= buffer.get() + capacity, "base64Decode wrote past its capacity");
    return {buffer.get(), static_cast<std::size_t>(end - buffer.get())};
}

// The text primitives, with numbers taken from the input's first bytes.
void checkPrimitives(const vantrel::Text& text, const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    const auto number = [&](std::size_t i) { return size > i ? static_cast<std::ptrdiff_t>(data[i]) - 8 : 0; };
    const std::ptrdiff_t start = number(0);
    const std::ptrdiff_t count = number(1);
    const Text sought = midText(text, number(2), number(3) % 4);

    const std::ptrdiff_t found = findText(text, sought, start);
    check(found == -1 ||
              (found >= 1 && text.view().substr(static_cast<std::size_t>(found - 1)).starts_with(sought.view())),
          "findText names a place where the sought text is not");
    const Text mid = midText(text, start, count);
    check(mid.size() <= static_cast<std::size_t>(std::max<std::ptrdiff_t>(count, 0)), "midText is longer than asked");
    check(text.view().find(mid.view()) != std::string_view::npos, "midText is not part of the text");
    check(leftText(text, count) == midText(text, 1, count), "leftText differs from midText from 1");
    const Text replaced = replaceAllText(text, sought, "");
    check(sought.empty() ? replaced == text : replaced.view().size() <= text.size(), "replaceAllText grew the text");
    check(bytesToText(textToBytes(text)) == text, "a text does not survive its bytes");
    check(charText(size > 0 ? data[0] : 0).size() == (size > 0 && data[0] != 0 ? 1u : 0u), "charText is not one byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Text text(bytes);

    // Base64, every form, both ways.
    const std::string encoded = literal::rfc4648Encode(std::string(bytes));
    check(base64Encode(bytes).str() == encoded, "base64Encode differs from RFC 4648");
    check(encodeIntoExactBuffer(bytes) == encoded, "base64Encode into a buffer differs from RFC 4648");
    std::string reused = "left over from an earlier call";
    base64Encode(bytes, reused);
    check(reused == encoded, "base64Encode into a reused string differs from RFC 4648");

    const std::string decoded = literal::base64Decode(text.str());
    check(base64Decode(text) == decoded, "base64Decode differs from the literal decoder");
    check(decodeIntoExactBuffer(text.view()) == decoded, "base64Decode into a buffer differs");
    base64Decode(text.view(), reused);
    check(reused == decoded, "base64Decode into a reused string differs");

    // The link decoders, value and bulk forms.
    check(fromThunderLink(text).str() == literal::fromThunderLink(text.str()),
          "fromThunderLink differs from the literal decoder");
    check(fromFlashgetLink(text).str() == literal::fromFlashgetLink(text.str()),
          "fromFlashgetLink differs from the literal decoder");
    check(fromQqdlLink(text).str() == literal::base64Decode(text.str().substr(std::min<std::size_t>(7, text.size()))),
          "fromQqdlLink differs from decoding after its prefix");
    fromThunderLink(bytes, reused);
    check(reused == fromThunderLink(text).str(), "the bulk fromThunderLink differs");
    fromFlashgetLink(bytes, reused);
    check(reused == fromFlashgetLink(text).str(), "the bulk fromFlashgetLink differs");
    fromQqdlLink(bytes, reused);
    check(reused == fromQqdlLink(text).str(), "the bulk fromQqdlLink differs");
    check(stripThunderMarkers(text).str() == literal::stripThunderMarkers(text.str()),
          "stripThunderMarkers differs from the literal rule");

    // Every text survives every link format, in both forms.
    check(fromThunderLink(toThunderLink(text)) == text, "a Thunder link does not read back as its address");
    check(fromFlashgetLink(toFlashgetLink(text)) == text, "a FlashGet link does not read back as its address");
    check(fromQqdlLink(toQqdlLink(text)) == text, "a qqdl link does not read back as its address");
    toThunderLink(bytes, reused);
    check(reused == toThunderLink(text).str(), "the bulk toThunderLink differs");
    toFlashgetLink(bytes, reused);
    check(reused == toFlashgetLink(text).str(), "the bulk toFlashgetLink differs");
    toQqdlLink(bytes, reused);
    check(reused == toQqdlLink(text).str(), "the bulk toQqdlLink differs");

    checkPrimitives(text, data, size);
    return 0;
}
