// The program's message loop, also run by its modal windows.
#pragma once

#include <windows.h>

namespace vantrel::win32 {

// Dispatches messages, with each window's keyboard navigation (Tab, Return,
// Esc), until `window` is gone (nullptr: until WM_QUIT). Returns WM_QUIT's
// exit code, or -1 if the window went first; a WM_QUIT that ends a modal
// loop is posted again for the outer one.
int runMessageLoop(HWND window = nullptr);

}  // namespace vantrel::win32
