// A window's layout as the Designer forms give it (generated into layout.h),
// and the window that lays it out with plain Win32 controls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/app/controls.h"

namespace vantrel::win32 {

enum class Kind : std::uint8_t { Label, GroupBox, Edit, Button };

// Colours as 0xRRGGBB, or one of these.
inline constexpr std::int32_t NO_FILL = -1;  // nothing of its own: what is beneath shows
inline constexpr std::int32_t FACE = -2;     // the system's face colour

struct Rect {
    int x, y, width, height;
};

struct GradientStop {
    float position;
    std::int32_t color;
};

// One widget of a form. Rectangles are in pixels at 96 dpi.
struct Widget {
    const wchar_t* name;  // the form's objectName
    int id;
    Kind kind;
    Rect rect;
    const wchar_t* text;                     // caption or title; nullptr for none
    int songPoints;                          // SimSun at this size in points; 0 for the system's GUI font
    std::int32_t fill;                       // its own background (autoFillBackground)
    std::int32_t beneath;                    // the colour that shows beneath it
    std::span<const GradientStop> gradient;  // horizontal, over its own background
    bool sunkenPanel;
    bool centered;
    bool top;  // text at the top rather than centred vertically
    bool wordWrap;
    int icon;  // the icon resource it shows, or 0
    bool defaultButton;
};

struct Form {
    const wchar_t* name;
    const wchar_t* title;  // nullptr: set by the window
    int width, height;     // the client area
    int icon;              // the window's icon resource, or 0
    std::span<const Widget> widgets;
};

// The ID of a form's control, by what it does (vantrel/app/controls.h); 0
// when the form has no such control.
[[nodiscard]] constexpr int idOf(const Form& form, app::Control control) noexcept
{
    const std::u16string_view name = app::objectName(control);
    for (const Widget& widget : form.widgets) {
        std::size_t i = 0;
        while (i < name.size() && widget.name[i] == static_cast<wchar_t>(name[i]))
            ++i;
        if (i == name.size() && widget.name[i] == L'\0')
            return widget.id;
    }
    return 0;
}

// A top-level window holding a form's controls: it creates them, scales them
// and their fonts with the monitor's DPI, and paints the labels, panels and
// backgrounds. Subclasses handle commands and closing.
class FormWindow {
public:
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    [[nodiscard]] HWND handle() const noexcept { return window_; }
    [[nodiscard]] HWND control(int id) const noexcept { return GetDlgItem(window_, id); }

protected:
    explicit FormWindow(const Form& form) noexcept
        : form_(form)
    {}
    virtual ~FormWindow();

    // Creates the window (hidden), owned by `owner` if given.
    bool create(HINSTANCE instance, HWND owner, const wchar_t* title);

    // A control's WM_COMMAND; returns whether it was handled.
    virtual bool onCommand(int id, int code, HWND control) = 0;
    // Called once the controls are placed and given their fonts, at start and
    // at each change of DPI.
    virtual void laidOut() {}
    // What the window does with a message before the form's handling.
    virtual bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void applyDpi(UINT dpi, const RECT* suggested);
    void paintBackground(HDC dc) const;
    void drawLabel(const DRAWITEMSTRUCT& item) const;
    [[nodiscard]] const Widget* widget(int id) const noexcept;
    // A solid brush of `color`, made once.
    [[nodiscard]] HBRUSH brush(std::int32_t color) const;
    [[nodiscard]] int scale(int pixels) const noexcept;

    const Form& form_;
    HWND window_ = nullptr;
    UINT dpi_ = 96;
    HFONT guiFont_ = nullptr;
    std::vector<std::pair<int, HFONT>> songFonts_;  // by size in points
    mutable std::vector<std::pair<std::int32_t, HBRUSH>> brushes_;
};

// The text a control holds.
[[nodiscard]] std::wstring textOf(HWND control);

// The number of pixels of `points` at `dpi`.
[[nodiscard]] int pointsToPixels(int points, UINT dpi) noexcept;

}  // namespace vantrel::win32
