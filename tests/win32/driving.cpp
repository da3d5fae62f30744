/*
 * Starts a program under test, finds its main window by class within its process, and drives its
 * controls from outside: text goes in and out by messages, buttons are clicked by posting
 * BM_CLICK, and waitFor polls a condition while dispatching this thread's messages. Program holds
 * the process and thread handles from construction to destruction, where it asks the window to
 * close and terminates the process if that fails. runToEnd and windowsOfClass stand alone, and
 * Clipboard gives the clipboard a message-only owner window.
 */
#include "driving.h"

#include <algorithm>
#include <thread>

#include "control_ids.h"

namespace vantrel::win32::driving {

namespace ids = main_window;

std::wstring fromEnvironment(const wchar_t* name)
{
    // With a null buffer the call returns the size needed including the terminating null, so 0
    // means the variable is unset.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    // The second call returns the characters copied without the null, so for "abc" the buffer of 4
    // shrinks to 3.
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::wstring windowsPath(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'/', L'\\');
    // For example "/tmp/a" becomes "Z:\tmp\a".
    return L"Z:" + path;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // `done` is checked before the deadline, so a condition that turns true on the last poll still
    // counts as success.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::wstring textOf(HWND control)
{
    const auto length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    // One extra character leaves room for the null WM_GETTEXT writes; the resize keeps only the
    // count it returns.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::wstring classOf(HWND window)
{
    // Longer class names are cut to 63 characters, so comparisons against such names fail.
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

HWND ownedWindow(HWND owner, const wchar_t* className)
{
    struct Search {
        HWND owner;
        const wchar_t* className;
        HWND found;
    } search{owner, className, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            // Only visible windows owned by `owner` match; returning FALSE stops the enumeration
            // at the first one.
            if (GetWindow(window, GW_OWNER) == s.owner && IsWindowVisible(window) && classOf(window) == s.className) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

Program::Program(const std::wstring& file, const wchar_t* windowClass, const std::wstring& arguments)
{
    std::wstring command = L"\"" + file + L"\"";
    if (!arguments.empty())
        command += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // On failure process_ stays zeroed, which the destructor detects by its null process handle.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
        return;
    WaitForInputIdle(process_.hProcess, 10000);
    // window_ is reassigned on each poll, so after a timeout it holds the last result of find,
    // possibly null.
    waitFor([&] { return (window_ = find(windowClass)) != nullptr && IsWindowVisible(window_); });
}

Program::~Program()
{
    if (process_.hProcess == nullptr)
        return;
    // A zero-timeout wait tells whether the process still runs; it is asked to close with
    // WM_CLOSE, then killed with status 99 after 10 s.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.hProcess, 10000) == WAIT_TIMEOUT)
            TerminateProcess(process_.hProcess, 99);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

DWORD runToEnd(const std::wstring& file, const std::wstring& arguments)
{
    std::wstring command = L"\"" + file + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // STILL_ACTIVE stands both for a failed start and for a program killed after 30 s.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

int windowsOfClass(const wchar_t* className)
{
    int count = 0;
    // A null parent limits the search to top-level windows; hidden ones are skipped by the count.
    for (HWND window = FindWindowExW(nullptr, nullptr, className, nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, className, nullptr))
        count += IsWindowVisible(window) ? 1 : 0;
    return count;
}

void Program::setInput(const std::wstring& text) const
{
    SendMessageW(item(ids::编辑框1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring Program::input() const
{
    return textOf(item(ids::编辑框1));
}

std::wstring Program::output() const
{
    return textOf(item(ids::编辑框2));
}

void Program::click(int id) const
{
    PostMessageW(item(id), BM_CLICK, 0, 0);
}

std::wstring Program::clickForOutput(int id) const
{
    // Writing the ellipsis first makes a change detectable even when the click yields the same
    // text as before.
    SendMessageW(item(ids::编辑框2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"\x2026"));
    click(id);
    waitFor([&] { return output() != L"\x2026"; });
    return output();
}

MessageBoxSeen Program::answerMessageBox() const
{
    MessageBoxSeen seen{L"(no message box)", {}, false};
    HWND box = nullptr;
    // "#32770" is the dialog window class that message boxes use.
    if (!waitFor([&] { return (box = ownedWindow(window_, L"#32770")) != nullptr; }))
        return seen;
    seen.text = textOf(GetDlgItem(box, 0xFFFF));  // a message box's text
    seen.title = textOf(box);
    // Posted rather than sent, so this thread does not block while the box closes.
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    seen.closed = waitFor([&] { return !IsWindow(box); });
    return seen;
}

bool Program::exitedWith(DWORD status) const
{
    DWORD code = STILL_ACTIVE;
    // The exit code is read only if the process ended within 10 s.
    return WaitForSingleObject(process_.hProcess, 10000) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(process_.hProcess, &code) && code == status;
}

HWND Program::find(const wchar_t* windowClass) const
{
    struct Search {
        DWORD process;
        const wchar_t* windowClass;
        HWND found;
    } search{process_.dwProcessId, windowClass, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // Visibility is not checked here; the constructor tests it on the window found.
            if (owner == s.process && classOf(window) == s.windowClass) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

Clipboard::Clipboard()
    : owner_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr))
{}

Clipboard::~Clipboard()
{
    DestroyWindow(owner_);
}

std::wstring Clipboard::text() const
{
    std::wstring text;
    // OpenClipboard fails while another window has it open, so it is retried for up to 10 s.
    if (!waitFor([&] { return OpenClipboard(owner_) != FALSE; }))
        return L"(clipboard busy)";
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT); memory != nullptr) {
        text = static_cast<const wchar_t*>(GlobalLock(memory));
        GlobalUnlock(memory);
    }
    CloseClipboard();
    return text;
}

bool Clipboard::setText(const std::wstring& text) const
{
    if (!waitFor([&] { return OpenClipboard(owner_) != FALSE; }))
        return false;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    // The terminating null is copied too, as CF_UNICODETEXT requires.
    std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
    GlobalUnlock(memory);
    // Once SetClipboardData succeeds, the system owns the memory, so it is not freed here.
    const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    return set;
}

}  // namespace vantrel::win32::driving
