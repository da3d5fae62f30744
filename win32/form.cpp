#include "form.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dpi.h"
#include "resource.h"
#include "vantrel/app/fonts.h"

namespace vantrel::win32 {

namespace {

constexpr DWORD MAIN_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD DIALOG_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD DIALOG_EX_STYLE = WS_EX_DLGMODALFRAME;

COLORREF colorRef(std::int32_t rgb) noexcept
{
    if (rgb == FACE || rgb == NO_FILL)
        return GetSysColor(COLOR_BTNFACE);
    const auto value = static_cast<std::uint32_t>(rgb);
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

int CALLBACK noteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// The first of the Song faces that the system has.
const std::wstring& songFace()
{
    static const std::wstring face = [] {
        HDC screen = GetDC(nullptr);
        std::wstring chosen;
        for (std::u16string_view candidate : app::SONG_FACES) {
            LOGFONTW wanted{};
            wanted.lfCharSet = DEFAULT_CHARSET;
            const std::size_t length = std::min(candidate.size(), std::size(wanted.lfFaceName) - 1);
            std::copy_n(candidate.data(), length, wanted.lfFaceName);
            bool found = false;
            EnumFontFamiliesExW(screen, &wanted, noteFace, reinterpret_cast<LPARAM>(&found), 0);
            if (found) {
                chosen.assign(candidate.begin(), candidate.end());
                break;
            }
        }
        ReleaseDC(nullptr, screen);
        // None of them: GDI finds the closest face for the Chinese character set.
        if (chosen.empty())
            chosen.assign(app::SONG_FACES[0].begin(), app::SONG_FACES[0].end());
        return chosen;
    }();
    return face;
}

// The family of the face GDI found for a font, as that face names itself:
// not the name asked for, which a substitute answers to as well.
std::u16string foundFamily(HFONT font)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    std::wstring family;
    if (const UINT size = GetOutlineTextMetricsW(screen, 0, nullptr); size != 0) {
        std::vector<OUTLINETEXTMETRICW> metrics((size + sizeof(OUTLINETEXTMETRICW) - 1) / sizeof(OUTLINETEXTMETRICW));
        if (GetOutlineTextMetricsW(screen, size, metrics.data()) != 0)
            family = reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(metrics.data()) +
                                                      reinterpret_cast<std::uintptr_t>(metrics[0].otmpFamilyName));
    }
    if (family.empty()) {  // a face without outlines
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(screen, LF_FACESIZE, face);
        family = face;
    }
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return {family.begin(), family.end()};
}

// SimSun at `points`, or the Song face that stands in for it, without
// anti-aliasing where that face draws grey (app::songWithoutAntialiasing).
HFONT createSongFont(int points, UINT dpi)
{
    LOGFONTW song{};
    const int pixels = pointsToPixels(points, dpi);
    song.lfHeight = -pixels;
    song.lfWeight = FW_NORMAL;
    song.lfCharSet = GB2312_CHARSET;
    song.lfQuality = DEFAULT_QUALITY;
    const std::wstring& face = songFace();
    std::copy_n(face.c_str(), std::min(face.size() + 1, std::size(song.lfFaceName)), song.lfFaceName);
    HFONT font = CreateFontIndirectW(&song);
    if (font != nullptr && app::songWithoutAntialiasing(foundFamily(font))) {
        DeleteObject(font);
        song.lfQuality = NONANTIALIASED_QUALITY;
        font = CreateFontIndirectW(&song);
    }
    return font;
}

}  // namespace

std::wstring textOf(HWND control)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

int pointsToPixels(int points, UINT dpi) noexcept
{
    return MulDiv(points, static_cast<int>(dpi), 72);
}

FormWindow::~FormWindow()
{
    if (window_ != nullptr)
        DestroyWindow(window_);
    if (guiFont_ != nullptr)
        DeleteObject(guiFont_);
    for (auto& [points, font] : songFonts_)
        DeleteObject(font);
    for (auto& [color, b] : brushes_)
        DeleteObject(b);
}

bool FormWindow::create(HINSTANCE instance, HWND owner, const wchar_t* title)
{
    const std::wstring className = std::wstring(L"Vantrel") + form_.name;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (!GetClassInfoExW(instance, className.c_str(), &windowClass)) {
        windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = className.c_str();
        if (form_.icon != 0) {
            windowClass.hIcon = static_cast<HICON>(
                LoadImageW(instance, MAKEINTRESOURCEW(form_.icon), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
            windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(VANTREL_ICON_PROGRAM),
                                                                IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                                GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        }
        if (RegisterClassExW(&windowClass) == 0)
            return false;
    }
    const bool dialog = owner != nullptr;
    window_ =
        CreateWindowExW(dialog ? DIALOG_EX_STYLE : 0, className.c_str(), title, dialog ? DIALOG_STYLE : MAIN_STYLE,
                        CW_USEDEFAULT, CW_USEDEFAULT, form_.width, form_.height, owner, nullptr, instance, this);
    if (window_ == nullptr)
        return false;

    for (const Widget& w : form_.widgets) {
        const wchar_t* windowClassName = WC_BUTTONW;
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        DWORD exStyle = 0;
        switch (w.kind) {
        case Kind::Label:
            windowClassName = WC_STATICW;
            style |= SS_OWNERDRAW;
            break;
        case Kind::GroupBox: style |= BS_GROUPBOX; break;
        case Kind::Button:
            style |= WS_TABSTOP | static_cast<DWORD>(w.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            break;
        case Kind::Edit:
            // Wrapped as the forms wrap, lines of any length, Return for a
            // new line; Tab moves on.
            windowClassName = WC_EDITW;
            style |= WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        }
        HWND child = CreateWindowExW(exStyle, windowClassName, w.text != nullptr ? w.text : L"", style, w.rect.x,
                                     w.rect.y, w.rect.width, w.rect.height, window_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(w.id)), instance, nullptr);
        if (child == nullptr)
            return false;
        // Each below the ones made before it, whatever the system's default:
        // the table's order is the stacking and the tab order.
        SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (w.kind == Kind::Edit)
            SendMessageW(child, EM_SETLIMITTEXT, 0, 0);  // 0: as much as memory holds
    }
    applyDpi(dpiOf(window_), nullptr);
    if (owner != nullptr) {
        // Centred over its owner, as dialogs are.
        RECT ownerRect{}, own{};
        GetWindowRect(owner, &ownerRect);
        GetWindowRect(window_, &own);
        const int width = own.right - own.left, height = own.bottom - own.top;
        SetWindowPos(window_, nullptr, ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2,
                     ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
}

int FormWindow::scale(int pixels) const noexcept
{
    return MulDiv(pixels, static_cast<int>(dpi_), 96);
}

void FormWindow::applyDpi(UINT dpi, const RECT* suggested)
{
    dpi_ = dpi;
    // The fonts at this DPI; the old ones go once nothing uses them.
    HFONT oldGui = guiFont_;
    auto oldSong = std::move(songFonts_);
    songFonts_.clear();
    LOGFONTW gui = messageFont(dpi);
    guiFont_ = CreateFontIndirectW(&gui);

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
    RECT frame{0, 0, scale(form_.width), scale(form_.height)};
    adjustWindowRect(frame, style, exStyle, dpi);
    if (suggested != nullptr)
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, frame.right - frame.left,
                     frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
    else
        SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    for (const Widget& w : form_.widgets) {
        HWND child = control(w.id);
        SetWindowPos(child, nullptr, scale(w.rect.x), scale(w.rect.y), scale(w.rect.width), scale(w.rect.height),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        HFONT font = guiFont_;
        if (w.songPoints != 0) {
            auto found = std::find_if(songFonts_.begin(), songFonts_.end(),
                                      [&](const auto& entry) { return entry.first == w.songPoints; });
            if (found == songFonts_.end()) {
                songFonts_.emplace_back(w.songPoints, createSongFont(w.songPoints, dpi));
                found = std::prev(songFonts_.end());
            }
            font = found->second;
        }
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (oldGui != nullptr)
        DeleteObject(oldGui);
    for (auto& [points, font] : oldSong)
        DeleteObject(font);
    laidOut();
    InvalidateRect(window_, nullptr, TRUE);
}

const Widget* FormWindow::widget(int id) const noexcept
{
    for (const Widget& w : form_.widgets)
        if (w.id == id)
            return &w;
    return nullptr;
}

HBRUSH FormWindow::brush(std::int32_t color) const
{
    if (color == FACE || color == NO_FILL)
        return GetSysColorBrush(COLOR_BTNFACE);
    for (auto& [c, b] : brushes_)
        if (c == color)
            return b;
    return brushes_.emplace_back(color, CreateSolidBrush(colorRef(color))).second;
}

// Beneath the controls: the face colour, and the widgets' own backgrounds
// from the bottom of the stack up.
void FormWindow::paintBackground(HDC dc) const
{
    RECT client{};
    GetClientRect(window_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    for (auto w = form_.widgets.rbegin(); w != form_.widgets.rend(); ++w) {
        if (w->fill == NO_FILL || w->fill == FACE)
            continue;
        RECT r{scale(w->rect.x), scale(w->rect.y), scale(w->rect.x + w->rect.width), scale(w->rect.y + w->rect.height)};
        FillRect(dc, &r, brush(w->fill));
    }
}

void FormWindow::drawLabel(const DRAWITEMSTRUCT& item) const
{
    const Widget* w = widget(static_cast<int>(item.CtlID));
    if (w == nullptr)
        return;
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    FillRect(dc, &r, brush(w->fill != NO_FILL ? w->fill : w->beneath));

    // A horizontal gradient, column by column between its stops.
    if (!w->gradient.empty()) {
        const int width = r.right - r.left;
        for (int x = 0; x < width; ++x) {
            const float at = width > 1 ? static_cast<float>(x) / static_cast<float>(width - 1) : 0.0F;
            auto next = std::find_if(w->gradient.begin(), w->gradient.end(),
                                     [&](const GradientStop& s) { return s.position >= at; });
            if (next == w->gradient.end())
                next = std::prev(w->gradient.end());
            const GradientStop& to = *next;
            const GradientStop& from = next == w->gradient.begin() ? to : *std::prev(next);
            const float span = to.position - from.position;
            const float t = span > 0 ? (at - from.position) / span : 0.0F;
            auto channel = [&](int shift) {
                const auto a = static_cast<float>((static_cast<std::uint32_t>(from.color) >> shift) & 0xFF);
                const auto b = static_cast<float>((static_cast<std::uint32_t>(to.color) >> shift) & 0xFF);
                return static_cast<BYTE>(std::lround(a + (b - a) * t));
            };
            HBRUSH column = CreateSolidBrush(RGB(channel(16), channel(8), channel(0)));
            RECT line{r.left + x, r.top, r.left + x + 1, r.bottom};
            FillRect(dc, &line, column);
            DeleteObject(column);
        }
    }
    if (w->sunkenPanel) {
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        InflateRect(&r, -1, -1);
    }
    if (w->icon != 0) {
        const int size = systemMetric(SM_CXICON, dpi_);
        auto* icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(w->icon), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        if (icon != nullptr) {
            DrawIconEx(dc, r.left + (r.right - r.left - size) / 2, r.top + (r.bottom - r.top - size) / 2, icon, size,
                       size, 0, nullptr, DI_NORMAL);
            DestroyIcon(icon);
        }
    }
    const std::wstring text = textOf(item.hwndItem);
    if (!text.empty()) {
        auto* font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        UINT format = DT_NOPREFIX | (w->centered ? DT_CENTER : DT_LEFT);
        // Long Chinese lines break between any two characters, as in an edit box.
        format |= w->wordWrap ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE | (w->top ? DT_TOP : DT_VCENTER);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
        SelectObject(dc, old);
    }
}

bool FormWindow::onMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

LRESULT CALLBACK FormWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = self->handle(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
    }
    return result;
}

LRESULT FormWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (onMessage(message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_ERASEBKGND: paintBackground(reinterpret_cast<HDC>(wParam)); return 1;
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlType != ODT_STATIC)
            break;
        drawLabel(item);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // Group boxes and buttons on the white panel are white around them.
        const Widget* w = widget(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
        if (w == nullptr)
            break;
        const std::int32_t color = w->fill != NO_FILL ? w->fill : w->beneath;
        SetBkColor(reinterpret_cast<HDC>(wParam), colorRef(color));
        return reinterpret_cast<LRESULT>(brush(color));
    }
    case WM_COMMAND:
        if (onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
            return 0;
        break;
    case 0x02E0: {  // WM_DPICHANGED: moved to a monitor of another DPI, or the DPI changed
        applyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace vantrel::win32
