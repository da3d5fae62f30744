#include "MainWindow.h"

#include <commctrl.h>
#include <imm.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <string>
#include <utility>

#include "AboutWindow.h"
#include "control_ids.h"
#include "layout.h"
#include "opening.h"
#include "vantrel/app/texts.h"

namespace vantrel::win32 {

namespace {

namespace ids = main_window;

constexpr int INPUT_BOX = idOf(ids::FORM, app::Control::InputBox);
constexpr int OUTPUT_BOX = idOf(ids::FORM, app::Control::OutputBox);
static_assert(INPUT_BOX != 0 && OUTPUT_BOX != 0, "named in the form");
static_assert(std::ranges::all_of(app::BUTTONS, [](app::Control button) { return idOf(ids::FORM, button) != 0; }),
              "every button named in the form");

// Both are UTF-16 on Windows.
const wchar_t* wide(const char16_t* text)
{
    return reinterpret_cast<const wchar_t*>(text);
}

std::wstring wideString(std::u16string_view text)
{
    return {wide(text.data()), text.size()};
}

// Another program may hold the clipboard for a moment.
bool openClipboard(HWND owner)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (OpenClipboard(owner))
            return true;
        Sleep(10);
    }
    return false;
}

// A typed character that goes into the text (not Backspace, Ctrl+key, Esc).
bool typesText(WPARAM character)
{
    return character == L'\r' || (character >= 0x20 && character != 0x7F);
}

}  // namespace

MainWindow::MainWindow() noexcept
    : FormWindow(ids::FORM)
    , commands_(*this)
{}

MainWindow::~MainWindow() = default;

bool MainWindow::create(HINSTANCE instance, int show)
{
    instance_ = instance;
    const std::u16string title = app::windowTitle();
    if (!FormWindow::create(instance, nullptr, wide(title.c_str())))
        return false;
    for (int id : {INPUT_BOX, OUTPUT_BOX})
        SetWindowSubclass(control(id), editProcedure, static_cast<UINT_PTR>(id), reinterpret_cast<DWORD_PTR>(this));
    focus_ = control(INPUT_BOX);
    ShowWindow(handle(), show);
    UpdateWindow(handle());
    return true;
}

void MainWindow::handLinks(std::u16string_view links)
{
    commands_.handLinks(links);
}

// In front, restored if minimized; an open message box or About stays in front of it.
void MainWindow::comeForward()
{
    if (IsIconic(handle()))
        ShowWindow(handle(), SW_RESTORE);
    SetForegroundWindow(GetLastActivePopup(handle()));
}

bool MainWindow::onCommand(int id, int code, HWND)
{
    // Thin handlers: each button calls its command.
    if (code == BN_CLICKED) {
        for (const app::Control button : app::BUTTONS)
            if (id == idOf(ids::FORM, button))
                return commands_.click(button);
    }
    // Esc does not close the main window.
    return id == IDCANCEL;
}

bool MainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CLOSE:
        // Also while a message box or About is open: destroying the window
        // closes what it owns, and their loops end.
        DestroyWindow(handle());
        result = 0;
        return true;
    case WM_DESTROY: PostQuitMessage(0); return false;
    case WM_COPYDATA: {
        // From any program on the desktop: only a hand-off of the right size
        // is taken, and only kept until the message loop opens it, so that
        // the sender does not wait for a message box.
        std::u16string links;
        const Handoff read = readHandoff(reinterpret_cast<const COPYDATASTRUCT*>(lParam), links);
        if (read == Handoff::Taken)
            commands_.handLinks(links);
        else if (read == Handoff::TooLong)
            commands_.handTooLong();
        result = static_cast<unsigned char>(app::answerTo(read));
        return true;
    }
    case WM_OPEN_HANDED: commands_.openHanded(); return true;
    case WM_ACTIVATE:
        // The focus goes back where it was when the window is active again.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); focus != nullptr && IsChild(handle(), focus))
                focus_ = focus;
        } else if (focus_ != nullptr && IsWindow(focus_)) {
            SetFocus(focus_);
            result = 0;
            return true;
        }
        return false;
    default: return false;
    }
}

LRESULT CALLBACK MainWindow::editProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                           DWORD_PTR data)
{
    auto* self = reinterpret_cast<MainWindow*>(data);
    switch (message) {
    case WM_KEYDOWN:
        // Ctrl+A selects the whole text, as in every other text box.
        if (wParam == 'A' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
            SendMessageW(edit, EM_SETSEL, 0, -1);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == 0x01)  // Ctrl+A's character, which the box would beep at
            return 0;
        if (id == INPUT_BOX && typesText(wParam))
            self->commands_.clearPrompt();
        break;
    case WM_LBUTTONDOWN:
    case WM_PASTE:
        if (id == INPUT_BOX)
            self->commands_.clearPrompt();
        break;
    case WM_IME_COMPOSITION:
        if (id == INPUT_BOX && (lParam & GCS_RESULTSTR) != 0)
            self->commands_.clearPrompt();
        break;
    case WM_NCDESTROY: RemoveWindowSubclass(edit, editProcedure, id); break;
    default: break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

std::size_t MainWindow::inputLength() const
{
    return static_cast<std::size_t>(GetWindowTextLengthW(control(INPUT_BOX)));
}

void MainWindow::readInput(const std::function<void(std::u16string_view)>& piece) const
{
    // Read in place, from the box's own buffer: a long text is not copied
    // whole once more.
    constexpr std::size_t PIECE = 1 << 16;
    HWND edit = control(INPUT_BOX);
    const std::size_t length = inputLength();
    auto feed = [&](const wchar_t* text) {
        for (std::size_t at = 0; at < length;) {
            std::size_t n = std::min(PIECE, length - at);
            // Never half a surrogate pair.
            if (at + n < length && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF)
                --n;
            piece(std::u16string_view(reinterpret_cast<const char16_t*>(text + at), n));
            at += n;
        }
    };
    if (auto buffer = reinterpret_cast<HLOCAL>(SendMessageW(edit, EM_GETHANDLE, 0, 0)); buffer != nullptr) {
        if (const auto* text = static_cast<const wchar_t*>(LocalLock(buffer)); text != nullptr) {
            feed(text);
            LocalUnlock(buffer);
            return;
        }
    }
    std::wstring text(length + 1, L'\0');
    GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
    feed(text.c_str());
}

bool MainWindow::inputHolds(std::u16string_view text) const
{
    // Compared without reading a long text just to find it is not this one.
    if (inputLength() != text.size())
        return false;
    return textOf(control(INPUT_BOX)) == std::wstring_view(wide(text.data()), text.size());
}

void MainWindow::clearInput()
{
    SetWindowTextW(control(INPUT_BOX), L"");
}

void MainWindow::setInput(std::u16string_view text)
{
    // The edit box breaks lines at CR LF only.
    std::wstring lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            lines += L'\r';
        lines += static_cast<wchar_t>(text[i]);
    }
    SetWindowTextW(control(INPUT_BOX), L"");
    insertInPieces(INPUT_BOX, lines);
}

void MainWindow::clearOutput()
{
    SetWindowTextW(control(OUTPUT_BOX), L"");
}

void MainWindow::showOutput(const app::ShownText& text)
{
    SetWindowTextW(control(OUTPUT_BOX), L"");
    insertInPieces(OUTPUT_BOX, text.length(), [&](const auto& part) { text.read(part); });
}

void MainWindow::tell(app::Icon icon, std::u16string_view message)
{
    if (handle() == nullptr)  // closed while a long text went in
        return;
    const std::wstring text = wideString(message);
    const UINT kind = icon == app::Icon::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    MessageBoxW(handle(), text.c_str(), L"", MB_OK | kind);
}

void MainWindow::copyOutputToClipboard()
{
    HWND output = control(OUTPUT_BOX);
    const auto length = static_cast<std::size_t>(GetWindowTextLengthW(output));
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (length + 1) * sizeof(wchar_t));
    if (memory == nullptr)
        return;
    if (auto* text = static_cast<wchar_t*>(GlobalLock(memory)); text != nullptr) {
        text[GetWindowTextW(output, text, static_cast<int>(length + 1))] = L'\0';
        GlobalUnlock(memory);
    }
    if (!openClipboard(handle())) {
        GlobalFree(memory);
        return;
    }
    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr)
        GlobalFree(memory);  // else the clipboard owns it
    CloseClipboard();
}

void MainWindow::pasteClipboardIntoInput()
{
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !openClipboard(handle()))
        return;
    // Copied out, so that the clipboard is not held open while a long text
    // goes into the box.
    std::wstring text;
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT); memory != nullptr) {
        if (const auto* locked = static_cast<const wchar_t*>(GlobalLock(memory)); locked != nullptr) {
            // Another program's text may lack its terminating zero.
            text.assign(locked, wcsnlen(locked, GlobalSize(memory) / sizeof(wchar_t)));
            GlobalUnlock(memory);
        }
    }
    CloseClipboard();
    insertInPieces(INPUT_BOX, text);
}

// An edit box takes a long text slowly (wine's needs seconds a megabyte to
// wrap it): it goes in a piece at a time, at the selection, and between the
// pieces the window paints and answers, so that it never seems hung. The
// pieces grow while the box takes them quickly; they never shrink, since the
// box's cost for each piece grows with the text it already holds, and fewer
// pieces cost less in all. Clicks and keys meanwhile are dropped; closing
// the window ends it.
void MainWindow::insertInPieces(int id, std::size_t length, const PartReader& read)
{
    // Links handed over meanwhile open once this text is in.
    inserting_ = true;
    struct Done {
        MainWindow& window;
        ~Done()
        {
            window.inserting_ = false;
            window.openHandedSoon();
        }
    } done{*this};
    wrapLines(id, length <= WRAP_LIMIT);
    HWND box = control(id);
    using Clock = std::chrono::steady_clock;
    constexpr auto AIM = std::chrono::milliseconds(400);
    constexpr std::size_t LARGEST = std::size_t{1} << 22;
    std::size_t size = std::size_t{1} << 14;
    std::wstring piece;
    const auto send = [&](std::size_t n) {
        const wchar_t kept = piece[n];
        piece[n] = L'\0';  // the box reads up to a zero: the rest waits for the next piece
        const auto start = Clock::now();
        SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
        const auto took = std::max<Clock::duration>(Clock::now() - start, std::chrono::milliseconds(1));
        const double scale = std::chrono::duration<double>(AIM) / std::chrono::duration<double>(took);
        size = std::clamp(static_cast<std::size_t>(static_cast<double>(n) * scale), size, LARGEST);
        piece[n] = kept;
        piece.erase(0, n);
    };
    bool open = true;
    read([&](std::u16string_view part) {
        while (!part.empty()) {
            const std::size_t take = std::min(part.size(), size + 1 - piece.size());
            piece.append(wide(part.data()), take);
            part.remove_prefix(take);
            if (piece.size() <= size)
                continue;
            // More text follows a full piece: it goes, but neither half a
            // surrogate pair nor half a CR LF at its end.
            std::size_t n = size;
            if ((piece[n - 1] >= 0xD800 && piece[n - 1] <= 0xDBFF) || (piece[n - 1] == L'\r' && piece[n] == L'\n'))
                --n;
            send(n);
            if (!dispatchWaitingButInput(box)) {
                open = false;
                return false;
            }
        }
        return true;
    });
    if (open && !piece.empty())
        send(piece.size());
}

void MainWindow::insertInPieces(int id, std::wstring_view text)
{
    insertInPieces(id, text.size(), [&](const auto& part) {
        part(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
    });
}

// Wrapping costs wine's edit box seconds a megabyte, and a text this long is
// scrolled through rather than read line by line: the box takes it unwrapped,
// with a horizontal scroll bar. An edit box cannot change this once made, so
// an empty one is made again in its place; one that holds text stays as it is.
void MainWindow::wrapLines(int id, bool wrap)
{
    HWND old = control(id);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(old, GWL_STYLE));
    if (((style & ES_AUTOHSCROLL) == 0) == wrap || GetWindowTextLengthW(old) != 0)
        return;
    const DWORD unwrapped = ES_AUTOHSCROLL | WS_HSCROLL;
    RECT r{};
    GetWindowRect(old, &r);
    MapWindowPoints(nullptr, handle(), reinterpret_cast<POINT*>(&r), 2);
    HWND box = CreateWindowExW(static_cast<DWORD>(GetWindowLongPtrW(old, GWL_EXSTYLE)), WC_EDITW, L"",
                               wrap ? style & ~unwrapped : style | unwrapped, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_,
                               nullptr);
    if (box == nullptr)
        return;
    SendMessageW(box, WM_SETFONT, static_cast<WPARAM>(SendMessageW(old, WM_GETFONT, 0, 0)), FALSE);
    SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
    SetWindowSubclass(box, editProcedure, static_cast<UINT_PTR>(id), reinterpret_cast<DWORD_PTR>(this));
    // In the old one's place in the stacking and tab order, and with its focus.
    SetWindowPos(box, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const bool focused = GetFocus() == old;
    if (focus_ == old)
        focus_ = box;
    DestroyWindow(old);
    if (focused)
        SetFocus(box);
}

bool MainWindow::dispatchWaitingButInput(HWND box)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        const bool input = (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) ||
                           (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST);
        if (input)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return IsWindow(box) != FALSE;
}

void MainWindow::openInBrowser(std::u16string_view address)
{
    if (handle() == nullptr)
        return;
    const std::wstring url = wideString(address);
    ShellExecuteW(handle(), L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool MainWindow::isBusy() const
{
    // A message box or About disables the window it belongs to.
    return inserting_ || !IsWindowEnabled(handle());
}

void MainWindow::openHandedSoon()
{
    if (handle() != nullptr)
        PostMessageW(handle(), WM_OPEN_HANDED, 0, 0);
}

void MainWindow::showAbout()
{
    if (handle() == nullptr)
        return;
    AboutWindow about;
    about.run(instance_, handle());
}

}  // namespace vantrel::win32
