// The commands of the main window's buttons and of its input box, written
// once against WindowPort.
//
// Each conversion reads the whole input box. An empty box is refused with a
// message. Input of one line (a line break after it or not) is converted
// whole, exactly as it is; input of several non-blank lines is converted line
// by line, each result on its own line, with the input's own line breaks and
// blank lines left empty. Decoding reads each link as the button's format
// (readLinkAs); a line that holds no address is left empty and counted in one
// message at the end.
//
// Links opened from outside (a browser, another start of the program) are
// untrusted text: they are only shown and read, each by its own scheme.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vantrel/app/controls.h"
#include "vantrel/app/window_port.h"

namespace vantrel::app {

// Links handed over this soon after the last hand-off's were shown, while
// the user has not touched the window since, are added to them (see
// Commands::handLinks). A browser starts the program once per link: links
// opened together arrive within tens of milliseconds of each other, or a
// second or so on a busy machine, while a user who reads a result and then
// clicks the next link takes longer than that.
inline constexpr std::chrono::milliseconds JOINING_TIME{2'000};

class Commands {
public:
    explicit Commands(WindowPort& window);
    ~Commands();
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    // What a button of the main window does (one of BUTTONS); false for a
    // control that is no button.
    bool click(Control button);

    void makeThunderLink();
    void readThunderLink();
    void makeFlashgetLink();
    void readFlashgetLink();
    void copyOutput();
    void pasteInput();
    void showAbout();
    void openWebsite();
    // A click into the input box, and typing or pasting into it: the prompt
    // goes, anything else stays. It also counts as touching the window.
    void clearPrompt();
    // The user acted on the window (a click into a box, an edit, a button):
    // what it shows is theirs now, and links handed later replace it.
    void touched();
    // Links handed to the window, by a later start or its own command line
    // (see opening.h). They wait while the window is busy, and all that came
    // meanwhile open as one reading: fifty links give one message that counts
    // those without an address. The reading replaces the input, except when
    // the links came within JOINING_TIME of the last hand-off's reading and
    // the user has not touched the window since: then they are added to it,
    // one a line, and the whole input is read again, so that each link keeps
    // its address on the same line of the output; the message counts only
    // the added lines without an address. A hand-off without links
    // only brings the window forward, and never takes away links that wait.
    // Waiting text is bounded as the text of one hand-off: beyond it, what
    // waits is dropped and the next reading says why; links that would make
    // the input longer than that replace it.
    void handLinks(std::u16string_view links);
    // A hand-off whose links were longer than the window takes: it says so,
    // and links that wait still open.
    void handTooLong();
    // Opens what was handed, once the window is not busy (from the event
    // loop: WindowPort::openHandedSoon).
    void openHanded();

private:
    // Replaces the input with `links` and reads them; an empty text gets the
    // no-address message, a too long one its own, the input left as it was.
    // Whether it read them. The message counts lines from `countFrom` on.
    bool openLinks(std::u16string_view links, std::size_t countFrom = 0);
    // The window's modal message box; what was handed meanwhile opens after it.
    void tell(Icon icon, std::u16string_view message);
    // Drops what waits; the next reading says it was too long.
    void dropHanded();

    // The reader's side (its converter, the formats), kept out of this
    // header: the windows see only the commands.
    struct Reader;

    WindowPort& window_;
    std::unique_ptr<Reader> reader_;
    std::u16string handed_;                           // links waiting, one line each hand-off
    bool handedTooLong_ = false;                      // what waited was dropped: the next reading says so
    bool tooLongToSay_ = false;                       // a hand-off was too long; what waits still opens
    std::chrono::steady_clock::time_point handedAt_;  // when the first link waiting came
    // When the last hand-off's reading was shown, while the window is untouched since.
    std::optional<std::chrono::steady_clock::time_point> shownAt_;
};

}  // namespace vantrel::app
