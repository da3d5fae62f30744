// vantrel.exe: the window for Windows.
#include <windows.h>

#include <commctrl.h>
#include <sddl.h>

#include <string>
#include <utility>

#include "MainWindow.h"
#include "dpi.h"
#include "message_loop.h"
#include "opening.h"

namespace {

// Named by the user's SID in the session's own namespace: held by the
// program that opens the window, for as long as it runs.
std::wstring runningName()
{
    std::wstring name = L"Local\\Vantrel-running";
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return name;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    LPWSTR sid = nullptr;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        name += L'-';
        name += sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return name;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    using vantrel::win32::CommandLine;
    CommandLine commandLine = vantrel::win32::readCommandLine(GetCommandLineW());
    if (commandLine.kind == CommandLine::Kind::Help) {
        MessageBoxW(nullptr, vantrel::win32::usage().c_str(), L"Vantrel", MB_ICONINFORMATION | MB_OK);
        return 0;
    }
    if (commandLine.kind == CommandLine::Kind::Misuse) {
        const std::wstring text = commandLine.misuse + L"\n\n" + vantrel::win32::usage();
        MessageBoxW(nullptr, text.c_str(), L"Vantrel", MB_ICONERROR | MB_OK);
        return 2;
    }

    // A later start hands its links to the window already open, which may
    // still be on its way, and ends.
    const HANDLE running = CreateMutexW(nullptr, FALSE, runningName().c_str());
    if (running != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND open = nullptr;
        for (int tries = 0; tries < 100 && (open = vantrel::win32::findOpenWindow()) == nullptr; ++tries)
            Sleep(100);
        if (open != nullptr)
            return vantrel::win32::handOff(open, std::move(commandLine.links)) == vantrel::win32::Handoff::Taken ? 0
                                                                                                                 : 1;
    }

    vantrel::win32::becomeDpiAware();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    vantrel::win32::MainWindow window;
    if (!window.create(instance, show)) {
        MessageBoxW(nullptr, L"无法创建窗口。", L"Vantrel", MB_ICONERROR | MB_OK);
        return 1;
    }
    if (commandLine.hasLinks)
        window.openLinks(std::move(commandLine.links));
    return vantrel::win32::runMessageLoop();
}
