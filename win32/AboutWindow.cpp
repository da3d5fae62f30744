#include "AboutWindow.h"

#include <string>

#include "control_ids.h"
#include "layout.h"
#include "message_loop.h"
#include "vantrel/app/texts.h"

namespace vantrel::win32 {

namespace ids = about_window;

constexpr int OK_BUTTON = idOf(ids::FORM, app::Control::AboutOk);
constexpr int VERSION_LABEL = idOf(ids::FORM, app::Control::VersionLabel);
constexpr int NOTICE = idOf(ids::FORM, app::Control::Notice);
constexpr int NOTICE_PANEL = idOf(ids::FORM, app::Control::NoticePanel);
static_assert(OK_BUTTON != 0 && VERSION_LABEL != 0 && NOTICE != 0 && NOTICE_PANEL != 0, "named in the form");

AboutWindow::AboutWindow() noexcept
    : FormWindow(ids::FORM)
{}

AboutWindow::~AboutWindow() = default;

void AboutWindow::run(HINSTANCE instance, HWND owner)
{
    owner_ = owner;
    if (!create(instance, owner, ids::FORM.title))
        return;
    const std::u16string version = app::versionLabel();
    SetWindowTextW(control(VERSION_LABEL), reinterpret_cast<const wchar_t*>(version.c_str()));
    EnableWindow(owner, FALSE);
    ShowWindow(handle(), SW_SHOW);
    SetFocus(control(OK_BUTTON));
    runMessageLoop(handle());
    // Ended by WM_QUIT rather than by the user: closed all the same.
    if (handle() != nullptr)
        close();
}

// The layout fits faces with 15-pixel lines. Where the face is taller the
// notice would be cut: it grows downwards until its text fits, together
// with its panel and the window.
void AboutWindow::laidOut()
{
    HWND notice = control(NOTICE);
    RECT box{};
    GetClientRect(notice, &box);
    const std::wstring text = textOf(notice);
    HDC dc = GetDC(notice);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(notice, WM_GETFONT, 0, 0)));
    RECT needed = box;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(notice, dc);
    const int extra = (needed.bottom - needed.top) - (box.bottom - box.top);
    if (extra <= 0)
        return;
    auto grow = [&](HWND window) {
        RECT r{};
        GetWindowRect(window, &r);
        if (window != handle())
            MapWindowPoints(nullptr, handle(), reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + extra,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    grow(notice);
    grow(control(NOTICE_PANEL));
    grow(handle());
}

void AboutWindow::close()
{
    // The owner first, so that it, not another program, becomes active.
    EnableWindow(owner_, TRUE);
    DestroyWindow(handle());
}

bool AboutWindow::onCommand(int id, int code, HWND)
{
    // "确定" and Return accept, Esc cancels: either way the window ends.
    if (code == BN_CLICKED && (id == OK_BUTTON || id == IDOK || id == IDCANCEL)) {
        close();
        return true;
    }
    return false;
}

bool AboutWindow::onMessage(UINT message, WPARAM, LPARAM, LRESULT& result)
{
    switch (message) {
    case WM_CLOSE:
        close();
        result = 0;
        return true;
    case DM_GETDEFID: result = MAKELRESULT(OK_BUTTON, DC_HASDEFID); return true;
    default: return false;
    }
}

}  // namespace vantrel::win32
