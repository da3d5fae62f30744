// What the commands need of a window, whatever toolkit draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "vantrel/charset.h"

namespace vantrel::app {

enum class Icon : std::uint8_t { Error, Information };

// A window's side of the commands: its input box (编辑框1), its output box
// (编辑框2), message boxes, the clipboard, the browser and About. Texts are
// UTF-16, as both toolkits hold them.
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
    // Shows bytes in the output box, read as `charset` says (GBK and binary
    // bytes through the code page 936 converter).
    virtual void showOutput(std::string_view bytes, Charset charset) = 0;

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
};

}  // namespace vantrel::app
