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

#include "vantrel/app/window_port.h"
#include "vantrel/charset.h"
#include "vantrel/reader.h"

namespace vantrel::app {

class Commands {
public:
    explicit Commands(WindowPort& window)
        : window_(window)
    {}

    void makeThunderLink();   // 按钮1 普通地址>>迅雷地址
    void readThunderLink();   // 按钮2 迅雷地址>>普通地址
    void makeFlashgetLink();  // 按钮5 普通地址>>快车地址
    void readFlashgetLink();  // 按钮6 快车地址>>普通地址
    void copyOutput();        // 按钮3 复制内容到剪贴板
    void pasteInput();        // 按钮4 从剪贴板粘贴内容
    void showAbout();         // 按钮7
    void openWebsite();       // 按钮8
    // A click into the input box, and typing or pasting into it: the prompt
    // goes, anything else stays.
    void clearPrompt();
    // Links handed to the window, by a later start or its own command line
    // (see opening.h). They wait while the window is busy, and all that came
    // meanwhile open as one reading, which replaces the input: fifty links
    // give one message that counts those without an address. A hand-off
    // without links only brings the window forward, and never takes away
    // links that wait. Waiting text is bounded as the text of one hand-off:
    // beyond it, what waits is dropped and the next reading says why.
    void handLinks(std::u16string_view links);
    // A hand-off whose links were longer than the window takes.
    void handTooLong();
    // Opens what was handed, once the window is not busy (from the event
    // loop: WindowPort::openHandedSoon).
    void openHanded();

private:
    // Replaces the input with `links` and reads them; an empty text gets the
    // no-address message, a too long one its own, the input left as it was.
    void openLinks(std::u16string_view links);
    // The window's modal message box and About; what was handed meanwhile
    // opens after them.
    void tell(Icon icon, std::u16string_view message);
    // Drops what waits; the next reading says it was too long.
    void dropHanded();
    void makeLinks(LinkFormat format);
    // LinkFormat::None reads each link by its own scheme.
    void readLinks(LinkFormat format);
    [[nodiscard]] std::string inputAsGbk();

    WindowPort& window_;
    GbkConverter gbk_;
    std::u16string handed_;  // links waiting, one line each hand-off
    bool handedTooLong_ = false;
};

}  // namespace vantrel::app
