// The About window: modal, owned by the main window.
#pragma once

#include "form.h"

namespace vantrel::win32 {

class AboutWindow final : public FormWindow {
public:
    AboutWindow() noexcept;
    ~AboutWindow() override;

    // Shows the window over `owner`, which takes no input meanwhile, and
    // returns once it is closed (or the program is ending).
    void run(HINSTANCE instance, HWND owner);

private:
    bool onCommand(int id, int code, HWND control) override;
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void laidOut() override;
    void close();

    HWND owner_ = nullptr;
};

}  // namespace vantrel::win32
