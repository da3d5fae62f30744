#include "message_loop.h"

namespace vantrel::win32 {

int runMessageLoop(HWND window)
{
    MSG message{};
    while (window == nullptr || IsWindow(window)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1)
            return 1;
        if (got == 0) {
            if (window != nullptr)
                PostQuitMessage(static_cast<int>(message.wParam));
            return static_cast<int>(message.wParam);
        }
        HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (root != nullptr && IsDialogMessageW(root, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return -1;
}

}  // namespace vantrel::win32
