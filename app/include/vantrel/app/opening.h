// Links that the program is started with: from a browser that hands it a
// clicked thunder://, flashget:// or qqdl:// link, or from a command line.
// Any web page can choose that text, so it is only ever shown and read: it
// never becomes an option, a file or a command.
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

// A second start hands its links to the window already open as one message:
// this tag, then the links' text as UTF-16LE. The window takes nothing else,
// and nothing longer than MAX_HANDOFF_SIZE bytes.
inline constexpr std::uint32_t HANDOFF_TAG = 0x564E'4C31;  // "VNL1"
inline constexpr std::size_t MAX_HANDOFF_SIZE = (MAX_OPENED_TEXT + 1) * sizeof(char16_t);

// Cuts the links of a second start to what the message carries: a text
// longer than the window takes is sent one unit too long, which is all the
// window needs to refuse it.
void cutForHandoff(std::u16string& links);

}  // namespace vantrel::app
