// What the commands need of a window, whatever toolkit draws it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::app {

enum class Icon : std::uint8_t { Error, Information };

// A text for the output box, as the commands made it: handed over as UTF-16
// a piece at a time, so that a result of many megabytes is never held whole
// as UTF-16 beside the box that shows it.
class ShownText {
public:
    static constexpr std::size_t PIECE_LENGTH = std::size_t{1} << 16;

    // From UTF-8; a byte that is not part of a UTF-8 character reads as U+FFFD.
    explicit ShownText(std::string utf8);

    // In UTF-16 units; counted on first use, by a pass over the text.
    [[nodiscard]] std::size_t length() const;
    // Calls `piece` with the text in order, in pieces of at most PIECE_LENGTH
    // units that never split a surrogate pair; stops when it returns false.
    void read(const std::function<bool(std::u16string_view)>& piece) const;

private:
    std::string utf8_;
    mutable std::optional<std::size_t> length_;
};

// A window's side of the commands: its input box, its output box, message
// boxes, the clipboard, the browser and About. Texts are UTF-16, as both
// toolkits hold them.
class WindowPort {
public:
    virtual ~WindowPort() = default;

    // The input box's length in UTF-16 units: 0 when it is empty.
    [[nodiscard]] virtual std::size_t inputLength() const = 0;
    // The input box's text in order, a piece at a time; pieces never split a
    // surrogate pair.
    virtual void readInput(const std::function<void(std::u16string_view)>& piece) const = 0;
    // Whether the input box holds exactly `text`.
    [[nodiscard]] virtual bool inputHolds(std::u16string_view text) const = 0;
    virtual void clearInput() = 0;
    // Replaces the input box's text; lines break at LF, CR LF or CR.
    virtual void setInput(std::u16string_view text) = 0;

    // Empties the output box, so that a long old result is not held beside the new one.
    virtual void clearOutput() = 0;
    // Replaces the output box's text.
    virtual void showOutput(const ShownText& text) = 0;

    // A message box with a single OK button and no title of its own; returns
    // when the user has closed it.
    virtual void tell(Icon icon, std::u16string_view message) = 0;

    // Puts the output box's text on the clipboard.
    virtual void copyOutputToClipboard() = 0;
    // Inserts the clipboard's text (none when it holds no text) in place of
    // the input box's selection.
    virtual void pasteClipboardIntoInput() = 0;

    // Opens an address ("https://...") in the user's browser.
    virtual void openInBrowser(std::u16string_view address) = 0;
    // Shows the About window modally; returns when it is closed.
    virtual void showAbout() = 0;

    // Whether the window cannot show a reading now: a message box or About
    // is open, or a long text is going into a box.
    [[nodiscard]] virtual bool isBusy() const = 0;
    // Brings the window to the front, restored if minimized; an open
    // message box or About stays in front of it.
    virtual void comeForward() = 0;
    // Has the event loop call Commands::openHanded soon (again if asked
    // again), outside of whatever handler asks.
    virtual void openHandedSoon() = 0;

    // The time, for how soon links follow those shown before.
    [[nodiscard]] virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};

}  // namespace vantrel::app
