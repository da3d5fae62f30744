// Throws arbitrary bytes at the hand-off message's reader, as any program
// of the user may send them to the open window. None may crash, the reader
// never holds more than a message, reads the same in pieces of any size as
// whole, and what it takes is exactly a message the sender writes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantrel/app/opening.h"

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "handoff_fuzzer: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel::app;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::u16string whole;
    const Handoff read = readHandoff(input, whole);
    check(read == Handoff::Taken || read == Handoff::TooLong || read == Handoff::Refused, "another result");
    check(read != Handoff::Taken || whole.size() <= MAX_OPENED_TEXT, "more text than the window takes");
    check(read != Handoff::Taken || handoffMessage(whole) == input, "taken, but not a message the sender writes");

    // In pieces, as a connection delivers them.
    HandoffReader reader;
    const std::size_t step = size > 0 ? 1 + data[size - 1] % 13 : 1;
    std::size_t taken = 0;
    for (std::size_t at = 0; at < size && !reader.done(); at += step) {
        const std::string_view piece = input.substr(at, step);
        const std::size_t n = reader.feed(piece);
        check(n <= piece.size(), "took more than it was given");
        check(reader.done() || n == piece.size(), "left bytes while it still reads");
        check(reader.held() <= MAX_HANDOFF_SIZE, "holds more than a message");
        taken += n;
    }
    if (read == Handoff::Taken)
        check(reader.done() && reader.result() == Handoff::Taken && taken == size && reader.takeLinks() == whole,
              "pieces read otherwise than the whole");
    else if (read == Handoff::TooLong)
        check(reader.done() && reader.result() == Handoff::TooLong, "pieces read otherwise than the whole");
    else
        check(!reader.done() || reader.result() == Handoff::Refused || taken < size,
              "pieces take what the whole refuses");

    // The input's bytes as text: whatever the sender writes, the window reads back.
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    std::u16string back;
    check(readHandoff(handoffMessage(text), back) == Handoff::Taken && back == text, "a message does not read back");
    return 0;
}
