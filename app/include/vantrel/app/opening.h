// Links that the program is started with: from a browser that hands it a
// clicked thunder://, flashget:// or qqdl:// link, or from a command line.
// Any web page can choose that text, so it is only ever shown and read: it
// never becomes an option, a file or a command.
//
// A later start hands its links to the window already open as one message,
// the same over either window's transport (a local socket, WM_COPYDATA):
// written and read here, so that both windows take exactly the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::app {

// The most text the window takes from outside, in UTF-16 units: far more
// than any link a browser passes (Windows' command line holds 32,767
// characters, Linux's about 2 MB in all), and little enough to show at once.
inline constexpr std::size_t MAX_OPENED_TEXT = std::size_t{1} << 20;

// The schemes the program opens links of, as registered with the system.
inline constexpr std::string_view OPENED_SCHEMES[] = {"thunder", "flashget", "qqdl"};

// The input box's text for the links of a command line: one line per
// argument. An argument is one link, whatever it holds: its own line breaks
// become blanks, which the reader takes out again.
[[nodiscard]] std::u16string linksFromArguments(std::span<const std::u16string> arguments);

// How a hand-off ended, for the start that made it.
enum class Handoff : std::uint8_t {
    Taken,     // the open window took the links
    TooLong,   // it refused them as longer than it takes, and shows a message that says so
    Refused,   // it refused the message: not one it understands
    NoWindow,  // none is open
    NoAnswer,  // one is, but it did not answer in time, or closed the connection unanswered
};

// The message: the tag and the text's size in bytes, both 32-bit little
// endian, then the text as UTF-16LE. Of a text longer than the window takes,
// only one unit more than it takes is sent: a header cannot claim a long text
// that does not come, and the window, which holds none of it, refuses it once
// that much has arrived.
inline constexpr std::uint32_t HANDOFF_TAG = 0x564E'4C32;  // "VNL2"
inline constexpr std::size_t HANDOFF_HEADER_SIZE = 8;
inline constexpr std::size_t MAX_HANDOFF_SIZE = HANDOFF_HEADER_SIZE + MAX_OPENED_TEXT * sizeof(char16_t);
// The longest message a start sends: that of a text too long.
inline constexpr std::size_t MAX_HANDOFF_MESSAGE = MAX_HANDOFF_SIZE + sizeof(char16_t);

[[nodiscard]] std::string handoffMessage(std::u16string_view links);

// The window's answer to a message it has read: one byte, Taken, TooLong or
// Refused. Any other byte reads as Refused.
[[nodiscard]] char answerTo(Handoff result) noexcept;
[[nodiscard]] Handoff answerOf(char answer) noexcept;

// A connection's transport (the Qt window's local socket) keeps the open
// window alive under a flood of them from the same user:
// - at most this many at once, each a later start that holds its connection
//   for milliseconds, so thirty-two is far beyond what clicks bring (five
//   starts at once are tried), and leaves the window most of its files;
//   beyond it, a new connection takes the place of the oldest one that has
//   not said anything yet, else of the oldest one open longer than
//   HANDOFF_ANSWER_MS (its start has given up), and is closed at once only
//   when there is none;
inline constexpr int MAX_HANDOFF_CONNECTIONS = 32;
// - each may hold this much of its message whatever the others hold, which
//   a message of links clicked one at a time never needs more of;
inline constexpr std::size_t HANDOFF_BYTES_EACH = std::size_t{64} << 10;
// - and all of them together this much more: four of the largest messages
//   at once. A connection that would go beyond it waits, unread, for room.
inline constexpr std::size_t HANDOFF_BYTES_SHARED = std::size_t{8} << 20;
// How long a later start waits for the open window, from its connect to the
// answer: a window that runs answers in milliseconds. A window that does not
// answer by then, or whose queue does not take the connection, is taken for
// hung, and the start shows its links itself.
inline constexpr int HANDOFF_ANSWER_MS = 3'000;
// - a connection whose first byte has not come after this long is dropped: a
//   start writes its message as soon as it is connected, so one that keeps
//   silent only holds a place;
inline constexpr int HANDOFF_FIRST_BYTE_MS = 1'000;
// - and any that is still open this long after it was taken, even while no
//   other needs its place: its start has given up long before.
inline constexpr int HANDOFF_CONNECTION_MS = 10'000;

// Over a connection, the start says with one more byte that it heard the
// answer and is ending; the window acts on the message only then. A start
// that gave up waiting shows the links itself, and they are not shown twice
// when a window that hung comes back.
inline constexpr char HANDOFF_HEARD = 'K';

// Reads one message as its bytes arrive, in pieces of any size. It never
// holds more than MAX_HANDOFF_SIZE bytes, and refuses a message as soon as
// its header shows it is not one.
class HandoffReader {
public:
    // Takes bytes of the message from the front of `bytes` and returns how
    // many it took: none once the message is complete or refused.
    std::size_t feed(std::string_view bytes);

    [[nodiscard]] bool done() const noexcept { return result_ != Handoff::NoAnswer; }
    // Once done: Taken, TooLong or Refused.
    [[nodiscard]] Handoff result() const noexcept { return result_; }
    // The bytes of the message it has taken so far.
    [[nodiscard]] std::size_t held() const noexcept
    {
        return header_.size() + text_.size() * sizeof(char16_t) + (oddByte_ ? 1 : 0);
    }
    // Whether any byte has come.
    [[nodiscard]] bool begun() const noexcept { return !header_.empty(); }
    // The links, once Taken (empty: none, the window only comes forward).
    [[nodiscard]] std::u16string takeLinks() noexcept { return std::move(text_); }

private:
    std::string header_;
    std::size_t size_ = 0;    // the text's size in bytes, once the header is in
    std::size_t beyond_ = 0;  // bytes come of a text longer than the window takes, not kept
    std::u16string text_;
    bool oddByte_ = false;  // half a unit, waiting for its other byte
    unsigned char low_ = 0;
    Handoff result_ = Handoff::NoAnswer;  // still reading
};

// A message that arrives whole: Taken with `links` set, else TooLong or
// Refused. Bytes after the message, or a message cut short, make it Refused.
[[nodiscard]] Handoff readHandoff(std::string_view message, std::u16string& links);

}  // namespace vantrel::app
