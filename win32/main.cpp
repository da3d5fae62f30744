// vantrel.exe: the window for Windows.
#include <windows.h>

#include <commctrl.h>

#include "MainWindow.h"
#include "dpi.h"
#include "message_loop.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    vantrel::win32::becomeDpiAware();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    vantrel::win32::MainWindow window;
    if (!window.create(instance, show)) {
        MessageBoxW(nullptr, L"无法创建窗口。", L"Vantrel", MB_ICONERROR | MB_OK);
        return 1;
    }
    return vantrel::win32::runMessageLoop();
}
