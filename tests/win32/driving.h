// Driving vantrel.exe from another Windows process, as a user would: for the
// tests and the benchmark. Another process's controls are read with
// WM_GETTEXT, which Windows copies across; clicks are posted, since a click
// that opens a modal window would block a sent one.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace vantrel::win32::driving {

using namespace std::chrono_literals;

// A variable of the environment, empty when unset.
[[nodiscard]] std::wstring fromEnvironment(const wchar_t* name);
// A Linux path as wine's drive Z: shows it.
[[nodiscard]] std::wstring windowsPath(std::wstring path);

// Waits up to `limit` for `done`, handling this thread's messages meanwhile.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

// Another process's control's text.
[[nodiscard]] std::wstring textOf(HWND control);
[[nodiscard]] std::wstring classOf(HWND window);
// The visible window of class `className` that `owner` owns, if any.
[[nodiscard]] HWND ownedWindow(HWND owner, const wchar_t* className);

struct MessageBoxSeen {
    std::wstring text;  // "(no message box)" when none came
    std::wstring title;
    bool closed = false;  // by its OK button
};

// A program started with its main window shown, found by its window class.
class Program {
public:
    // `arguments` go on the command line after the program's quoted name.
    explicit Program(const std::wstring& file, const wchar_t* windowClass = L"VantrelMainWindow",
                     const std::wstring& arguments = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] HWND window() const { return window_; }
    [[nodiscard]] HANDLE process() const { return process_.hProcess; }
    [[nodiscard]] HWND item(int id) const { return GetDlgItem(window_, id); }

    void setInput(const std::wstring& text) const;
    [[nodiscard]] std::wstring input() const;
    [[nodiscard]] std::wstring output() const;
    void click(int id) const;
    // Clicks and waits until the output box changed.
    std::wstring clickForOutput(int id) const;
    // Waits for the window's next message box and closes it with OK.
    MessageBoxSeen answerMessageBox() const;
    // Whether the program ended, within 10 s, with this status.
    [[nodiscard]] bool exitedWith(DWORD status) const;

private:
    [[nodiscard]] HWND find(const wchar_t* windowClass) const;

    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

// Runs a program to its end (at most 30 s): its exit status, or
// STILL_ACTIVE if it did not end.
DWORD runToEnd(const std::wstring& file, const std::wstring& arguments);

// The visible top-level windows of a class, in any process.
[[nodiscard]] int windowsOfClass(const wchar_t* className);

// The clipboard, from this process: writing needs a window to own it.
class Clipboard {
public:
    Clipboard();
    ~Clipboard();
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    [[nodiscard]] std::wstring text() const;
    bool setText(const std::wstring& text) const;

private:
    HWND owner_;
};

}  // namespace vantrel::win32::driving
