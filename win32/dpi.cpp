#include "dpi.h"

namespace vantrel::win32 {

namespace {

// The system DPI: what every window has without per-monitor awareness.
UINT systemDpi() noexcept
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

template <class F>
F* lookUp(const wchar_t* module, const char* name) noexcept
{
    HMODULE library = GetModuleHandleW(module);
    if (library == nullptr)
        library = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr)
        return nullptr;
        // The usual way to call a function found by name: its type is known here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    return reinterpret_cast<F*>(GetProcAddress(library, name));
#pragma GCC diagnostic pop
}

// Windows 10 1703 and later.
using SetContext = BOOL WINAPI(HANDLE);
// Windows 10 1607 and later.
using GetDpiForWindow = UINT WINAPI(HWND);
using AdjustForDpi = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);
using ParametersForDpi = BOOL WINAPI(UINT, UINT, void*, UINT, UINT);
using MetricsForDpi = int WINAPI(int, UINT);
// Windows 8.1.
using SetAwareness = HRESULT WINAPI(int);

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, and PROCESS_PER_MONITOR_DPI_AWARE.
const auto PER_MONITOR_V2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
constexpr int PER_MONITOR = 2;

}  // namespace

void becomeDpiAware() noexcept
{
    if (auto* set = lookUp<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext"); set && set(PER_MONITOR_V2))
        return;
    if (auto* set = lookUp<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness"); set && SUCCEEDED(set(PER_MONITOR)))
        return;
    SetProcessDPIAware();
}

UINT dpiOf(HWND window) noexcept
{
    static auto* const get = lookUp<GetDpiForWindow>(L"user32.dll", "GetDpiForWindow");
    if (get != nullptr)
        if (const UINT dpi = get(window); dpi > 0)
            return dpi;
    return systemDpi();
}

void adjustWindowRect(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) noexcept
{
    static auto* const adjust = lookUp<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (adjust == nullptr || !adjust(&rect, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

LOGFONTW messageFont(UINT dpi) noexcept
{
    static auto* const forDpi = lookUp<ParametersForDpi>(L"user32.dll", "SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return metrics.lfMessageFont;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONTW), &metrics.lfMessageFont);
    }
    // Given at the system DPI: scaled to this one.
    metrics.lfMessageFont.lfHeight =
        MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi()));
    return metrics.lfMessageFont;
}

int systemMetric(int index, UINT dpi) noexcept
{
    static auto* const forDpi = lookUp<MetricsForDpi>(L"user32.dll", "GetSystemMetricsForDpi");
    if (forDpi != nullptr)
        return forDpi(index, dpi);
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(systemDpi()));
}

}  // namespace vantrel::win32
