// Per-monitor DPI, with the functions of newer Windows looked up at run time,
// so that the program still starts on Windows 7 (system DPI there).
#pragma once

#include <windows.h>

namespace vantrel::win32 {

// Before any window: per monitor (v2) where Windows has it, else the best it has.
void becomeDpiAware() noexcept;

// The DPI the window is drawn at.
[[nodiscard]] UINT dpiOf(HWND window) noexcept;

// The window rectangle around a client area, at `dpi`.
void adjustWindowRect(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) noexcept;

// The font of message boxes and dialogs (the system's GUI font), at `dpi`.
[[nodiscard]] LOGFONTW messageFont(UINT dpi) noexcept;

// A system metric (SM_CXICON, ...) at `dpi`.
[[nodiscard]] int systemMetric(int index, UINT dpi) noexcept;

}  // namespace vantrel::win32
