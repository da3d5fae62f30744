/*
 * Frames a list of links as a handoff message and reads it back. handoffMessage writes a 32-bit
 * little-endian tag, a 32-bit little-endian byte count of the whole text, then UTF-16 units low
 * byte first, sending at most MAX_OPENED_TEXT + 1 of them. HandoffReader::feed takes that message
 * in pieces of any size, keeping header, pending byte and text between calls until a result is
 * set, and readHandoff runs it on one whole message. answerTo and answerOf turn a result into one
 * character and back.
 */
#include "vantrel/app/opening.h"

#include <algorithm>

namespace vantrel::app {

namespace {

constexpr char TAKEN = 'T';
constexpr char TOO_LONG = 'L';
constexpr char REFUSED = 'R';

// Least significant byte first: 0x01020304 appends 04 03 02 01.
void appendLittleEndian(std::uint32_t value, std::string& out)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Byte 0 is the least significant; the view must hold at least four bytes.
std::uint32_t readLittleEndian(std::string_view bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return value;
}

}  // namespace

// Only the first argument goes without a leading newline, and line breaks inside an argument
// become spaces so each stays one line: {"a\nb", "c"} gives "a b\nc".
std::u16string linksFromArguments(std::span<const std::u16string> arguments)
{
    std::u16string links;
    for (const std::u16string& argument : arguments) {
        if (&argument != arguments.data())
            links += u'\n';
        const std::size_t at = links.size();
        links += argument;
        for (std::size_t i = at; i < links.size(); ++i)
            if (links[i] == u'\r' || links[i] == u'\n')
                links[i] = u' ';
    }
    return links;
}

std::string handoffMessage(std::u16string_view links)
{
    std::string message;
    // A text too long goes as far as proves it.
    const std::u16string_view sent = links.substr(0, MAX_OPENED_TEXT + 1);
    message.reserve(HANDOFF_HEADER_SIZE + sent.size() * sizeof(char16_t));
    appendLittleEndian(HANDOFF_TAG, message);
    // Beyond 32 bits, the largest size there is says as much.
    const std::size_t size = std::min<std::size_t>(links.size(), 0x7FFF'FFFF) * sizeof(char16_t);
    // The whole text's size, not just the units sent, so the reader learns the real length and
    // waits for exactly MAX_OPENED_TEXT + 1 units before answering TooLong.
    appendLittleEndian(static_cast<std::uint32_t>(size), message);
    for (const char16_t unit : sent) {
        // Low byte first, as the reader expects: u'A' (0x0041) becomes 41 00.
        message += static_cast<char>(unit & 0xFF);
        message += static_cast<char>(unit >> 8);
    }
    return message;
}

char answerTo(Handoff result) noexcept
{
    switch (result) {
    case Handoff::Taken: return TAKEN;
    case Handoff::TooLong: return TOO_LONG;
    default: return REFUSED;
    }
}

// Any character other than the two known answers reads as Refused.
Handoff answerOf(char answer) noexcept
{
    switch (answer) {
    case TAKEN: return Handoff::Taken;
    case TOO_LONG: return Handoff::TooLong;
    default: return Handoff::Refused;
    }
}

// Returns how many bytes of this piece it consumed; once done() it consumes nothing more, so bytes
// after the message stay with the caller.
std::size_t HandoffReader::feed(std::string_view bytes)
{
    std::size_t taken = 0;
    if (!done() && header_.size() < HANDOFF_HEADER_SIZE) {
        taken = std::min(bytes.size(), HANDOFF_HEADER_SIZE - header_.size());
        header_.append(bytes.substr(0, taken));
        if (header_.size() < HANDOFF_HEADER_SIZE)
            return taken;
        size_ = readLittleEndian(std::string_view(header_).substr(4));
        // A wrong tag or an odd byte count makes the message Refused; an empty text is Taken at
        // once, with no text bytes to wait for.
        if (readLittleEndian(header_) != HANDOFF_TAG || size_ % sizeof(char16_t) != 0)
            result_ = Handoff::Refused;
        else if (size_ == 0)
            result_ = Handoff::Taken;
        if (done())
            return taken;
    }
    if (done())
        return 0;
    if (size_ > MAX_OPENED_TEXT * sizeof(char16_t)) {
        // Too long only once the text comes: counted, not kept.
        constexpr std::size_t PROOF = (MAX_OPENED_TEXT + 1) * sizeof(char16_t);
        // Counting stops at PROOF bytes, leaving the rest of the piece unconsumed.
        const std::size_t more = std::min(bytes.size() - taken, PROOF - beyond_);
        beyond_ += more;
        if (beyond_ == PROOF)
            result_ = Handoff::TooLong;
        return taken + more;
    }
    // The text, two bytes a unit; a piece may end between them.
    const std::size_t wanted = size_ - text_.size() * sizeof(char16_t) - (oddByte_ ? 1 : 0);
    const std::string_view text = bytes.substr(taken, std::min(bytes.size() - taken, wanted));
    // Room for the whole text once it begins to come: untouched, that room
    // costs the window no memory, and the text is never copied to grow.
    if (text_.capacity() < size_ / sizeof(char16_t) && !text.empty())
        text_.reserve(size_ / sizeof(char16_t));
    for (const char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        if (oddByte_)
            text_ += static_cast<char16_t>(low_ | (b << 8));
        else
            low_ = b;
        oddByte_ = !oddByte_;
    }
    taken += text.size();
    if (text_.size() * sizeof(char16_t) == size_)
        result_ = Handoff::Taken;
    return taken;
}

Handoff readHandoff(std::string_view message, std::u16string& links)
{
    HandoffReader reader;
    const std::size_t taken = reader.feed(message);
    // A message cut short, or one with bytes after its end, is Refused whatever the reader saw.
    if (!reader.done() || taken != message.size())
        return Handoff::Refused;
    // links is left untouched unless the text arrived whole.
    if (reader.result() == Handoff::Taken)
        links = reader.takeLinks();
    return reader.result();
}

}  // namespace vantrel::app
