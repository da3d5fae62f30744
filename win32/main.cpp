// vantrel.exe: the window for Windows.
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "MainWindow.h"
#include "dpi.h"
#include "message_loop.h"
#include "opening.h"
#include "vantrel/app/startup.h"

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
    const HANDLE running = CreateMutexW(nullptr, FALSE, vantrel::win32::runningName().c_str());
    if (running != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND open = nullptr;
        for (int tries = 0; tries < 100 && (open = vantrel::win32::findOpenWindow()) == nullptr; ++tries)
            Sleep(100);
        // A window that refuses the message or hangs: the links show here.
        if (open != nullptr) {
            const vantrel::win32::Handoff handed = vantrel::win32::handOff(open, commandLine.links);
            if (handed == vantrel::win32::Handoff::Taken)
                return 0;
            if (handed == vantrel::win32::Handoff::TooLong)
                return 1;  // the window says so
        }
    }

    // Only asks whether the converter exists: it opens on the first conversion.
    if (!vantrel::app::systemHasGbk()) {
        const std::wstring why(reinterpret_cast<const wchar_t*>(vantrel::app::NO_GBK_CONVERTER.data()),
                               vantrel::app::NO_GBK_CONVERTER.size());
        MessageBoxW(nullptr, why.c_str(), L"Vantrel", MB_ICONERROR | MB_OK);
        return 1;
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
        window.handLinks(commandLine.links);
    return vantrel::win32::runMessageLoop();
}
