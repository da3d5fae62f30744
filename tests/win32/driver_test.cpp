// Drives vantrel.exe from another process, as a user would: it types into
// the boxes, clicks the buttons, answers the message boxes and About, reads
// the clipboard and the page the window opened, and closes the window.
// Run under wine on a display (on-display.sh); VANTREL_EXE names the program
// (a Linux path), VANTREL_OPENED_URL the file the test browser writes the
// address into, VANTREL_DPI the display's DPI.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "control_ids.h"
#include "driving.h"
#include "layout.h"
#include "stroke_darkness.h"
#include "vantrel/app/opening.h"
#include "vantrel/app/startup.h"
#include "vantrel/app/texts.h"
#include "vantrel/version.h"

namespace {

namespace ids = vantrel::win32::main_window;
namespace about = vantrel::win32::about_window;
namespace app = vantrel::app;
using namespace vantrel::win32::driving;

std::wstring wide(std::u16string_view text)
{
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

// The text of the window's next message box, which has no title; closed with OK.
std::wstring answer(const Program& program)
{
    const MessageBoxSeen seen = program.answerMessageBox();
    EXPECT_EQ(seen.title, L"") << "a message box has no title";
    EXPECT_TRUE(seen.closed);
    return seen.text;
}

std::wstring programFile()
{
    return windowsPath(fromEnvironment(L"VANTREL_EXE"));
}

class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() { program = new Program(programFile()); }
    static void TearDownTestSuite()
    {
        delete program;
        program = nullptr;
    }
    void SetUp() override { ASSERT_NE(program->window(), nullptr) << "vantrel.exe did not show its window"; }

    static Program* program;
};

Program* Window::program = nullptr;

struct Conversion {
    const wchar_t* address;
    const wchar_t* thunder;
    const wchar_t* flashget;
};

// clang-format off
const Conversion CONVERSIONS[] = {
    {L"http://example.com/a.zip",
     L"thunder://QUFodHRwOi8vZXhhbXBsZS5jb20vYS56aXBaWg==",
     L"Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9leGFtcGxlLmNvbS9hLnppcFtGTEFTSEdFVF0="},
    // GBK, as the download managers write it.
    {L"http://例子.cn/文件 1.zip",
     L"thunder://QUFodHRwOi8vwP3X0y5jbi/OxLz+IDEuemlwWlo=",
     L"Flashget://W0ZMQVNIR0VUXWh0dHA6Ly/A/dfTLmNuL87EvP4gMS56aXBbRkxBU0hHRVRd"},
};
// clang-format on

TEST_F(Window, StartsWithThePromptAndTheTitle)
{
    // Checked first, before any test has typed into the box.
    EXPECT_EQ(program->input(), wide(app::INPUT_PROMPT));
    EXPECT_EQ(textOf(program->window()), wide(app::windowTitle()));
    EXPECT_EQ(textOf(program->item(ids::按钮1)), L"普通地址>>迅雷地址");
}

TEST_F(Window, ControlsHaveTheFormsRectanglesAtThisDpi)
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (const std::wstring expected = fromEnvironment(L"VANTREL_DPI"); !expected.empty()) {
        ASSERT_EQ(dpi, std::stoi(expected)) << "the display's DPI";
    }
    auto scaled = [&](int pixels) { return MulDiv(pixels, dpi, 96); };
    RECT client{};
    GetClientRect(program->window(), &client);
    EXPECT_EQ(client.right, scaled(ids::FORM.width));
    EXPECT_EQ(client.bottom, scaled(ids::FORM.height));
    for (const auto& widget : ids::FORM.widgets) {
        RECT r{};
        GetWindowRect(program->item(widget.id), &r);
        MapWindowPoints(nullptr, program->window(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, scaled(widget.rect.x)) << widget.id;
        EXPECT_EQ(r.top, scaled(widget.rect.y)) << widget.id;
        EXPECT_EQ(r.right - r.left, scaled(widget.rect.width)) << widget.id;
        EXPECT_EQ(r.bottom - r.top, scaled(widget.rect.height)) << widget.id;
    }
}

// How dark a control's text reads on the screen
// (test_support::strokeDarkness), inside its frame; over the middle `part`
// of its width only, for text centred on a gradient.
double textDarkness(HWND control, double part = 1)
{
    RECT r{};
    GetWindowRect(control, &r);
    const int inside = r.right - r.left - 8;
    const int width = static_cast<int>(inside * part);
    const int height = r.bottom - r.top - 8;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left + 4 + (inside - width) / 2, r.top + 4, SRCCOPY);
    GdiFlush();
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width * height));
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        const std::uint8_t* p = pixels + 4 * i;  // blue, green, red
        grey[i] = static_cast<std::uint8_t>((p[0] * 114 + p[1] * 587 + p[2] * 299) / 1000);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return vantrel::test_support::strokeDarkness(grey, width, height);
}

// The copy button and the caption above the buttons ask for SimSun. AR PL
// UMing stands in for it here, whose strokes are so thin at every size that
// anti-aliased they draw grey, and those controls look disabled beside the
// paste button under the copy button. The caption's gradient darkens towards
// its ends: its middle third holds the text.
TEST_F(Window, SongControlsReadAsEnabled)
{
    SetForegroundWindow(program->window());
    RedrawWindow(program->window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    const double paste = textDarkness(program->item(ids::按钮4));
    const double copy = textDarkness(program->item(ids::按钮3));
    const double caption = textDarkness(program->item(ids::标签3), 1.0 / 3);
    EXPECT_GE(copy, paste) << "copy " << copy << ", paste " << paste;
    EXPECT_GE(caption, paste) << "caption " << caption << ", paste " << paste;
}

TEST_F(Window, ConvertsBothWaysInEachFormat)
{
    for (const Conversion& c : CONVERSIONS) {
        program->setInput(c.address);
        EXPECT_EQ(program->clickForOutput(ids::按钮1), c.thunder);
        program->setInput(c.thunder);
        EXPECT_EQ(program->clickForOutput(ids::按钮2), c.address);
        program->setInput(c.address);
        EXPECT_EQ(program->clickForOutput(ids::按钮5), c.flashget);
        program->setInput(c.flashget);
        EXPECT_EQ(program->clickForOutput(ids::按钮6), c.address);
    }
}

TEST_F(Window, EmptyInputIsAskedForAndUnreadableLinksAreSaid)
{
    struct Case {
        const wchar_t* input;
        int button;
        std::u16string_view message;
    };
    const Case cases[] = {
        {L"", ids::按钮1, app::ASK_FOR_ADDRESS},
        {L"", ids::按钮5, app::ASK_FOR_ADDRESS},
        {L"", ids::按钮2, app::ASK_FOR_THUNDER_LINK},
        {L"", ids::按钮6, app::ASK_FOR_FLASHGET_LINK},
        {L"thunder://!!", ids::按钮2, app::NO_THUNDER_ADDRESS},
        {L"Flashget://bm8gbWFya2Vycw==", ids::按钮6, app::NO_FLASHGET_ADDRESS},
    };
    for (const Case& c : cases) {
        program->setInput(c.input);
        program->click(c.button);
        EXPECT_EQ(answer(*program), wide(c.message)) << c.input;
    }
}

TEST_F(Window, SeveralLinesConvertLineByLineKeepingTheirBreaks)
{
    const Conversion& ascii = CONVERSIONS[0];
    const Conversion& chinese = CONVERSIONS[1];
    program->setInput(std::wstring(ascii.address) + L"\r\n\r\n" + chinese.address);
    EXPECT_EQ(program->clickForOutput(ids::按钮1), std::wstring(ascii.thunder) + L"\r\n\r\n" + chinese.thunder);

    program->setInput(std::wstring(ascii.thunder) + L"\r\nthunder://!!\r\n" + chinese.thunder + L"\r\n");
    program->click(ids::按钮2);
    EXPECT_EQ(answer(*program), wide(app::linesWithoutThunderAddress(1)));
    EXPECT_EQ(program->output(), std::wstring(ascii.address) + L"\r\n\r\n" + chinese.address + L"\r\n");
}

TEST_F(Window, HiddenCharactersShowEscaped)
{
    // "http://example.com/files/<U+202E>exe.piz<U+200B>" in UTF-8: as it is, it shows as ".../zip.exe".
    program->setInput(L"thunder://QUFodHRwOi8vZXhhbXBsZS5jb20vZmlsZXMv4oCuZXhlLnBpeuKAi1pa");
    EXPECT_EQ(program->clickForOutput(ids::按钮2), L"http://example.com/files/%E2%80%AEexe.piz%E2%80%8B");
}

TEST_F(Window, ClickingOrTypingClearsThePromptOnly)
{
    HWND input = program->item(ids::编辑框1);
    program->setInput(wide(app::INPUT_PROMPT));
    SendMessageW(input, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(input, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(program->input(), L"");

    program->setInput(wide(app::INPUT_PROMPT));
    SendMessageW(input, WM_CHAR, L'h', 1);
    EXPECT_EQ(program->input(), L"h");

    // Anything else stays, and typing goes where the caret is.
    program->setInput(L"ftp://a");
    SendMessageW(input, EM_SETSEL, 7, 7);
    SendMessageW(input, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 80));
    SendMessageW(input, WM_LBUTTONUP, 0, MAKELPARAM(300, 80));
    SendMessageW(input, WM_CHAR, L'b', 1);
    EXPECT_EQ(program->input(), L"ftp://ab");
}

TEST_F(Window, CtrlASelectsTheWholeText)
{
    HWND input = program->item(ids::编辑框1);
    program->setInput(L"ftp://a/\r\nftp://b/");
    // Focus into the box with a click, then the keys as the keyboard sends them.
    SendMessageW(input, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(input, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SetForegroundWindow(program->window());
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == program->window(); }));
    INPUT keys[4] = {};
    for (INPUT& key : keys)
        key.type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[3].ki.wVk = VK_CONTROL;
    keys[1].ki.wVk = keys[2].ki.wVk = 'A';
    keys[2].ki.dwFlags = keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, keys, sizeof(INPUT));
    // Short texts: the selection's ends come back in the result, no pointer
    // into this process needed.
    EXPECT_TRUE(waitFor([&] { return SendMessageW(input, EM_GETSEL, 0, 0) == MAKELONG(0, 18); }, 3s));
    EXPECT_EQ(program->input(), L"ftp://a/\r\nftp://b/") << "no character typed";
}

TEST_F(Window, CopiesTheOutputAndPastesExactlyThroughTheClipboard)
{
    const Clipboard clipboard;
    program->setInput(CONVERSIONS[1].address);
    program->clickForOutput(ids::按钮1);
    program->click(ids::按钮3);
    EXPECT_EQ(answer(*program), wide(app::COPIED));
    EXPECT_EQ(clipboard.text(), CONVERSIONS[1].thunder);

    // Line breaks of every kind, and Chinese, come in as they were.
    const std::wstring pasted = L"甲 http://a/\r\nftp://b/乙\n\tthunder://x\r";
    clipboard.setText(pasted);
    program->setInput(L"old text");
    program->click(ids::按钮4);
    EXPECT_EQ(answer(*program), wide(app::PASTED));
    EXPECT_EQ(program->input(), pasted);
}

TEST_F(Window, AMegabyteArrivesWholeUnwrappedAndShortTextsWrapAgain)
{
    const Clipboard clipboard;
    auto wraps = [&] { return (GetWindowLongPtrW(program->item(ids::编辑框1), GWL_STYLE) & ES_AUTOHSCROLL) == 0; };
    std::wstring text;
    for (int n = 0; text.size() <= (std::size_t{1} << 20); ++n)
        text += L"http://example.com/下载/" + std::to_wstring(n) + L".zip\r\n";
    ASSERT_TRUE(clipboard.setText(text));
    program->click(ids::按钮4);
    EXPECT_EQ(answer(*program), wide(app::PASTED));
    EXPECT_EQ(SendMessageW(program->item(ids::编辑框1), WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(text.size()));
    EXPECT_FALSE(wraps());

    ASSERT_TRUE(clipboard.setText(L"ftp://a/"));
    program->click(ids::按钮4);
    EXPECT_EQ(answer(*program), wide(app::PASTED));
    EXPECT_EQ(program->input(), L"ftp://a/");
    EXPECT_TRUE(wraps());
    // The new box is the one the commands and the tab order use.
    EXPECT_EQ(program->clickForOutput(ids::按钮1), L"thunder://QUFmdHA6Ly9hL1pa");
}

TEST_F(Window, AboutIsModalAndCloses)
{
    program->click(ids::按钮7);
    HWND window = nullptr;
    ASSERT_TRUE(waitFor([&] { return (window = ownedWindow(program->window(), L"VantrelAboutWindow")) != nullptr; }));
    EXPECT_EQ(textOf(window), L"关于本软件");
    EXPECT_EQ(textOf(GetDlgItem(window, about::标签2)), L"版本:V" VANTREL_VERSION_SHORT);
    EXPECT_NE(GetDlgItem(window, about::图片框1), nullptr);
    EXPECT_FALSE(IsWindowEnabled(program->window()));
    PostMessageW(GetDlgItem(window, about::按钮1), BM_CLICK, 0, 0);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(window); }));
    EXPECT_TRUE(IsWindowEnabled(program->window()));
}

TEST_F(Window, OpensTheCommunityPageInTheBrowser)
{
    // The test browser writes the address it was given into this file.
    const std::wstring file = windowsPath(fromEnvironment(L"VANTREL_OPENED_URL"));
    ASSERT_NE(file, L"Z:") << "VANTREL_OPENED_URL is not set";
    DeleteFileW(file.c_str());
    program->click(ids::按钮8);
    std::string opened;
    ASSERT_TRUE(waitFor([&] {
        HANDLE f = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return false;
        char buffer[256];
        DWORD read = 0;
        ReadFile(f, buffer, sizeof buffer, &read, nullptr);
        CloseHandle(f);
        opened.assign(buffer, read);
        return !opened.empty() && opened.back() == '\n';
    }));
    EXPECT_EQ(opened, "https://mellowby.example/?u=2006\n");
}

// Without code page 936 no link could be written right: the window does not
// open. Under wine the code page exists, so the program is a build without it.
TEST(Starting, WithoutAGbkConverterItSaysSoAndEnds)
{
    Program program(windowsPath(fromEnvironment(L"VANTREL_EXE_WITHOUT_GBK")), L"#32770");
    ASSERT_NE(program.window(), nullptr);
    EXPECT_EQ(textOf(GetDlgItem(program.window(), 0xFFFF)), wide(app::NO_GBK_CONVERTER));
    EXPECT_EQ(windowsOfClass(L"VantrelMainWindow"), 0);
    PostMessageW(GetDlgItem(program.window(), IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(program.exitedWith(1));
}

// Each closing in a program of its own.
TEST(Closing, EndsWithStatusZero)
{
    Program program(programFile());
    ASSERT_NE(program.window(), nullptr);
    PostMessageW(program.window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.exitedWith(0));
}

TEST(Closing, EndsWithStatusZeroWhileAMessageBoxOrAboutIsOpen)
{
    for (const int button : {ids::按钮1, ids::按钮7}) {
        Program program(programFile());
        ASSERT_NE(program.window(), nullptr);
        program.setInput(L"");
        program.click(button);
        ASSERT_TRUE(waitFor([&] {
            return ownedWindow(program.window(), L"#32770") != nullptr ||
                   ownedWindow(program.window(), L"VantrelAboutWindow") != nullptr;
        }));
        PostMessageW(program.window(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(program.exitedWith(0)) << button;
    }
}

// Links given on the command line, as a browser passes a clicked one
// (`vantrel.exe -- "%1"`), each start a program of its own.
TEST(Opening, LinksOnTheCommandLineAreShownAndRead)
{
    const Conversion& ascii = CONVERSIONS[0];
    const Conversion& chinese = CONVERSIONS[1];
    const std::wstring noAddress = wide(app::NO_THUNDER_ADDRESS);
    struct Case {
        std::wstring arguments;
        std::wstring input;
        std::wstring output;
        std::wstring message;  // empty: none
    };
    const std::wstring qqdl = L"qqdl://aHR0cDovL2V4YW1wbGUuY29tL2Euemlw";
    const Case cases[] = {
        {L"-- \"" + std::wstring(chinese.thunder) + L"\"", chinese.thunder, chinese.address, {}},
        {std::wstring(ascii.thunder) + L" " + ascii.flashget + L" " + qqdl,
         std::wstring(ascii.thunder) + L"\r\n" + ascii.flashget + L"\r\n" + qqdl,
         std::wstring(ascii.address) + L"\r\n" + ascii.address + L"\r\n" + ascii.address,
         {}},
        // Never an option after "--"; quotes and blanks inside stay in one link.
        {L"-- \"--help\"", L"--help", L"", noAddress},
        {L"-- \"thunder://a\" & del b \"c\"", L"thunder://a\" & del b \"c", L"", noAddress},
        // Half a surrogate pair, which no UTF-16 text holds.
        {L"-- \"thunder://\xD800QUFodHRw\"", L"thunder://\xD800QUFodHRw", L"", noAddress},
    };
    for (const Case& c : cases) {
        Program program(programFile(), L"VantrelMainWindow", c.arguments);
        ASSERT_NE(program.window(), nullptr) << "no window for: " << testing::PrintToString(c.arguments);
        if (!c.message.empty()) {
            EXPECT_EQ(answer(program), c.message);
        }
        EXPECT_TRUE(waitFor([&] { return program.input() == c.input; })) << testing::PrintToString(c.arguments);
        EXPECT_TRUE(waitFor([&] { return program.output() == c.output; })) << testing::PrintToString(c.arguments);
    }
}

TEST(Opening, ALaterStartHandsItsLinksToTheOpenWindow)
{
    const Conversion& ascii = CONVERSIONS[0];
    const Conversion& chinese = CONVERSIONS[1];
    Program program(programFile(), L"VantrelMainWindow", L"-- \"" + std::wstring(ascii.thunder) + L"\"");
    ASSERT_NE(program.window(), nullptr);
    ASSERT_TRUE(waitFor([&] { return program.output() == ascii.address; }));

    EXPECT_EQ(runToEnd(programFile(), L"-- \"" + std::wstring(chinese.flashget) + L"\""), 0U);
    // Within two seconds of the first, untouched, the links are added to it;
    // later they take its place. Under wine either may happen.
    const std::wstring added = std::wstring(ascii.thunder) + L"\r\n" + chinese.flashget;
    EXPECT_TRUE(waitFor([&] {
        return program.output() == chinese.address ||
               program.output() == std::wstring(ascii.address) + L"\r\n" + chinese.address;
    }));
    const std::wstring input = program.input();
    EXPECT_TRUE(input == chinese.flashget || input == added) << testing::PrintToString(input);
    // Without links, it only comes to the front.
    EXPECT_EQ(runToEnd(programFile(), L""), 0U);
    EXPECT_EQ(program.input(), input);
    EXPECT_EQ(windowsOfClass(L"VantrelMainWindow"), 1);
}

TEST(Opening, HandOffsAreCheckedForKindAndSize)
{
    Program program(programFile());
    ASSERT_NE(program.window(), nullptr);
    // The window's answer, app::answerTo's byte.
    const auto send = [&](ULONG_PTR kind, std::string message) {
        COPYDATASTRUCT data{kind, static_cast<DWORD>(message.size()), message.data()};
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(program.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 30000,
                            &answer);
        return app::answerOf(static_cast<char>(answer));
    };
    const std::u16string link(CONVERSIONS[0].thunder, CONVERSIONS[0].thunder + wcslen(CONVERSIONS[0].thunder));
    const std::string message = app::handoffMessage(link);
    EXPECT_EQ(send(0x1234, message), app::Handoff::Refused) << "another kind";
    EXPECT_EQ(send(app::HANDOFF_TAG, message.substr(0, message.size() - 1)), app::Handoff::Refused) << "cut short";
    EXPECT_EQ(send(app::HANDOFF_TAG, message + "x"), app::Handoff::Refused) << "more than the message";
    EXPECT_EQ(send(app::HANDOFF_TAG, std::string(app::MAX_HANDOFF_MESSAGE + 1, 'a')), app::Handoff::Refused)
        << "more than any message";
    EXPECT_EQ(program.input(), wide(app::INPUT_PROMPT));

    // Longer than the window takes: refused, and the window says so. A start
    // sends the header alone then, WM_COPYDATA being whole.
    EXPECT_EQ(
        send(app::HANDOFF_TAG,
             app::handoffMessage(std::u16string(app::MAX_OPENED_TEXT + 1, u'a')).substr(0, app::HANDOFF_HEADER_SIZE)),
        app::Handoff::TooLong);
    EXPECT_EQ(answer(program), wide(app::LINKS_TOO_LONG));
    EXPECT_EQ(program.input(), wide(app::INPUT_PROMPT));

    // A megabyte of text is taken, and holds no address. In short lines, as
    // the paste above: wine's edit box takes long to wrap long ones.
    std::u16string megabyte;
    int lines = 0;
    for (; megabyte.size() < 1'000'000; ++lines) {
        const std::wstring line = L"thunder://下载!" + std::to_wstring(lines) + L".zip\r\n";
        megabyte.append(line.begin(), line.end());
    }
    EXPECT_EQ(send(app::HANDOFF_TAG, app::handoffMessage(megabyte)), app::Handoff::Taken);
    EXPECT_TRUE(waitFor(
        [&] {
            return SendMessageW(program.item(ids::编辑框1), WM_GETTEXTLENGTH, 0, 0) ==
                   static_cast<LRESULT>(megabyte.size());
        },
        60s));
    EXPECT_EQ(answer(program), wide(app::linesWithoutThunderAddress(static_cast<std::size_t>(lines))));

    // Added to the megabyte's lines when it comes within two seconds of them,
    // else in their place: its address ends the output either way.
    EXPECT_EQ(send(app::HANDOFF_TAG, message), app::Handoff::Taken);
    EXPECT_TRUE(waitFor([&] { return program.output().ends_with(CONVERSIONS[0].address); }, 60s));
}

// One message at a time: links handed over while a message box is open wait,
// and open together when it is closed; a later start without links only
// brings the window forward, and the links waiting stay.
TEST(Opening, LinksHandedWhileAMessageIsOpenJoinOneReading)
{
    Program program(programFile());
    ASSERT_NE(program.window(), nullptr);
    const auto send = [&](const std::u16string& links) {
        std::string message = app::handoffMessage(links);
        COPYDATASTRUCT data{app::HANDOFF_TAG, static_cast<DWORD>(message.size()), message.data()};
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(program.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 30000,
                            &answer);
        return app::answerOf(static_cast<char>(answer));
    };
    program.setInput(L"");
    program.click(ids::按钮2);
    ASSERT_TRUE(waitFor([&] { return ownedWindow(program.window(), L"#32770") != nullptr; }));
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(send(u"thunder://!!" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26))), app::Handoff::Taken);
        ASSERT_EQ(send(u""), app::Handoff::Taken);
    }
    EXPECT_EQ(answer(program), wide(app::ASK_FOR_THUNDER_LINK));
    EXPECT_EQ(answer(program), wide(app::linesWithoutThunderAddress(50)));
    const std::wstring input = program.input();
    EXPECT_EQ(std::count(input.begin(), input.end(), L'\n'), 49);
    Sleep(500);
    EXPECT_EQ(ownedWindow(program.window(), L"#32770"), nullptr) << "one message for the fifty";

    // A link handed over while a message is open, then a start without links.
    program.setInput(L"");
    program.click(ids::按钮2);
    ASSERT_TRUE(waitFor([&] { return ownedWindow(program.window(), L"#32770") != nullptr; }));
    const std::wstring link = CONVERSIONS[1].thunder;
    ASSERT_EQ(send(std::u16string(link.begin(), link.end())), app::Handoff::Taken);
    EXPECT_EQ(runToEnd(programFile(), L""), 0U);
    EXPECT_EQ(answer(program), wide(app::ASK_FOR_THUNDER_LINK));
    EXPECT_TRUE(waitFor([&] { return program.output() == CONVERSIONS[1].address; }));
    EXPECT_EQ(program.input(), link);
}

TEST(Opening, HelpSaysHowAndUnknownOptionsAreRefused)
{
    struct Case {
        const wchar_t* arguments;
        DWORD status;
    };
    for (const Case c : {Case{L"--help", 0}, Case{L"/?", 0}, Case{L"--bogus", 2}}) {
        // Before any window: a message box of its own.
        Program program(programFile(), L"#32770", c.arguments);
        ASSERT_NE(program.window(), nullptr) << c.arguments;
        const std::wstring text = textOf(GetDlgItem(program.window(), 0xFFFF));
        EXPECT_NE(text.find(L"vantrel.exe [--] [链接 LINK...]"), std::wstring::npos) << c.arguments;
        EXPECT_NE(text.find(L"qqdl://"), std::wstring::npos) << c.arguments;
        EXPECT_EQ(text.find(L"--bogus") != std::wstring::npos, c.status == 2) << c.arguments;
        PostMessageW(GetDlgItem(program.window(), IDOK), BM_CLICK, 0, 0);
        EXPECT_TRUE(program.exitedWith(c.status)) << c.arguments;
    }
}

}  // namespace
