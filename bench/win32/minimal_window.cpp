// The yardstick for vantrel.exe's start: a bare Win32 window holding the
// same controls with the same captions, and nothing else (no fonts of its
// own, no painting, no DPI handling, no command layer).
#include <windows.h>

#include "layout.h"

namespace {

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    namespace form = vantrel::win32::main_window;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = L"VantrelMinimalWindow";
    RegisterClassW(&windowClass);
    RECT frame{0, 0, form::FORM.width, form::FORM.height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowW(L"VantrelMinimalWindow", L"VantrelV2.0 byKorsa", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                instance, nullptr);
    for (const auto& w : form::FORM.widgets) {
        const bool edit = w.kind == vantrel::win32::Kind::Edit;
        const DWORD style = WS_CHILD | WS_VISIBLE |
                            (edit                                       ? ES_MULTILINE
                             : w.kind == vantrel::win32::Kind::GroupBox ? BS_GROUPBOX
                             : w.kind == vantrel::win32::Kind::Button   ? BS_PUSHBUTTON
                                                                        : SS_LEFT);
        CreateWindowW(edit                                    ? L"EDIT"
                      : w.kind == vantrel::win32::Kind::Label ? L"STATIC"
                                                              : L"BUTTON",
                      w.text != nullptr ? w.text : L"", style, w.rect.x, w.rect.y, w.rect.width, w.rect.height, window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(w.id)), instance, nullptr);
    }
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
