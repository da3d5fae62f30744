// Links that vantrel.exe is started with, and the one window per user and
// session that they go to.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "vantrel/app/opening.h"

namespace vantrel::win32 {

// The main window's class, which later starts look for.
inline constexpr wchar_t MAIN_WINDOW_CLASS[] = L"VantrelMainWindow";

struct CommandLine {
    enum class Kind { Window, Help, Misuse } kind = Kind::Window;
    bool hasLinks = false;
    std::u16string links;  // one line an argument (app::linksFromArguments)
    std::wstring misuse;   // what was wrong, for Kind::Misuse
};

// Reads the command line as Windows splits it: "-h", "--help" or "/?" ask
// for help, any other option is misuse, and the other arguments are links.
// After "--" everything is links. The links' registered command passes one
// link quoted after "--" (`vantrel.exe -- "%1"`), and Windows puts the link
// in as it is: a rest of the line in quotes is one link, whatever quotes and
// blanks it holds.
[[nodiscard]] CommandLine readCommandLine(std::wstring_view commandLine);

// The usage, for the help's message box.
[[nodiscard]] std::wstring usage();

// The name of the mutex that the program opening the window holds while it
// runs: named by the user's SID, in the session's own namespace.
[[nodiscard]] std::wstring runningName();

// The main window of this user's program in this session, if one is open.
// Another user's window on the same desktop is never it.
[[nodiscard]] HWND findOpenWindow();

using app::Handoff;

// Hands links (empty: just come forward) to an open window: the message of
// app/opening.h as WM_COPYDATA of the same tag.
[[nodiscard]] Handoff handOff(HWND window, std::u16string_view links);

// Reads what a window was sent (Taken: `links` holds the links), and the
// result to answer with (app::answerTo).
[[nodiscard]] Handoff readHandoff(const COPYDATASTRUCT* data, std::u16string& links);

}  // namespace vantrel::win32
