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

#include <memory>
#include <string_view>

#include "vantrel/app/controls.h"
#include "vantrel/app/window_port.h"

namespace vantrel::app {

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
    // goes, anything else stays.
    void clearPrompt();
    // Links handed to the program (see opening.h): they replace the input,
    // and their addresses are shown. An empty text is refused with the
    // no-address message, a too long one with its own; the input stays as it
    // was.
    void openLinks(std::u16string_view links);
    // Links that were too long to be handed over whole.
    void refuseLongLinks();

private:
    // The reader's side (its converter, the formats), kept out of this
    // header: the windows see only the commands.
    struct Reader;

    WindowPort& window_;
    std::unique_ptr<Reader> reader_;
};

}  // namespace vantrel::app
