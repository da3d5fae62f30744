#include "opening.h"

#include <sddl.h>
#include <shellapi.h>

#include <memory>
#include <vector>

#include "vantrel/app/opening.h"

namespace vantrel::win32 {

namespace {

bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// Where the rest of the line after a "--" argument begins, or npos. Windows
// ends an argument at a blank outside quotes; the program's name, the first
// argument, ends at its closing quote.
std::size_t afterDashes(std::wstring_view line)
{
    std::size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        const std::size_t close = line.find(L'"', 1);
        at = close == std::wstring_view::npos ? line.size() : close + 1;
    }
    while (at < line.size() && !isBlank(line[at]))
        ++at;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        const std::size_t start = at;
        bool quoted = false;
        std::size_t backslashes = 0;
        for (; at < line.size() && (quoted || !isBlank(line[at])); ++at) {
            if (line[at] == L'"' && backslashes % 2 == 0)
                quoted = !quoted;
            backslashes = line[at] == L'\\' ? backslashes + 1 : 0;
        }
        const std::wstring_view argument = line.substr(start, at - start);
        if (argument == L"--" || argument == L"\"--\"")
            return at;
    }
    return std::wstring_view::npos;
}

std::vector<std::u16string> split(const std::wstring& line)
{
    std::vector<std::u16string> arguments;
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(CommandLineToArgvW(line.c_str(), &count), &LocalFree);
    for (int i = 0; argv && i < count; ++i)
        arguments.emplace_back(reinterpret_cast<const char16_t*>(argv.get()[i]));
    return arguments;
}

std::u16string asUtf16(std::wstring_view text)
{
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// The SID of the user a process runs as, false if it cannot be read.
bool userOf(HANDLE process, std::vector<unsigned char>& user)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.assign(size, 0);
    const bool read = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return read;
}

PSID sidOf(std::vector<unsigned char>& user)
{
    return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

bool belongsTo(HWND window, PSID user)
{
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr)
        return false;  // another user's, whose process we may not look into
    std::vector<unsigned char> theirs;
    const bool same = userOf(process, theirs) && EqualSid(sidOf(theirs), user);
    CloseHandle(process);
    return same;
}

}  // namespace

CommandLine readCommandLine(std::wstring_view commandLine)
{
    CommandLine read;
    const std::size_t rest = afterDashes(commandLine);
    std::vector<std::u16string> arguments = split(std::wstring(commandLine.substr(0, rest)));
    if (!arguments.empty())
        arguments.erase(arguments.begin());  // the program
    if (rest != std::wstring_view::npos)
        arguments.pop_back();  // the "--"
    for (const std::u16string& argument : arguments) {
        if (argument == u"-h" || argument == u"--help" || argument == u"/?") {
            read.kind = CommandLine::Kind::Help;
            return read;
        }
        if (argument.size() > 1 && argument[0] == u'-') {
            read.kind = CommandLine::Kind::Misuse;
            read.misuse = L"未知选项 Unknown option: " + std::wstring(argument.begin(), argument.end());
            return read;
        }
    }
    if (rest != std::wstring_view::npos) {
        std::wstring_view tail = commandLine.substr(rest);
        while (!tail.empty() && isBlank(tail.front()))
            tail.remove_prefix(1);
        while (!tail.empty() && isBlank(tail.back()))
            tail.remove_suffix(1);
        if (tail.size() >= 2 && tail.front() == L'"' && tail.back() == L'"') {
            arguments.push_back(asUtf16(tail.substr(1, tail.size() - 2)));
        } else if (!tail.empty()) {
            std::vector<std::u16string> links = split(L"x " + std::wstring(tail));
            arguments.insert(arguments.end(), links.begin() + 1, links.end());
        }
    }
    read.hasLinks = !arguments.empty();
    read.links = app::linksFromArguments(arguments);
    return read;
}

std::wstring usage()
{
    return L"vantrel.exe [--] [链接 LINK...]\n\n"
           L"打开窗口，并在输入区中显示所给的 thunder://、flashget:// 或 qqdl:// "
           L"链接（每行一个），在输出区中显示其地址。"
           L"窗口已打开时，链接交给该窗口。\n\n"
           L"Opens the window with the given thunder://, flashget:// or qqdl:// links in the input box, one a line, "
           L"and their addresses in the output box. When the window is already open, the links go to it and it "
           L"comes to the front. Put -- before links that a program hands over, so that none is taken for an "
           L"option.\n\n"
           L"-h, --help, /?\t显示本说明 Show this help";
}

std::wstring runningName()
{
    std::wstring name = L"Local\\Vantrel-running";
    std::vector<unsigned char> user;
    LPWSTR sid = nullptr;
    if (userOf(GetCurrentProcess(), user) && ConvertSidToStringSidW(sidOf(user), &sid)) {
        name += L'-';
        name += sid;
        LocalFree(sid);
    }
    return name;
}

HWND findOpenWindow()
{
    std::vector<unsigned char> user;
    if (!userOf(GetCurrentProcess(), user))
        return nullptr;
    for (HWND window = FindWindowExW(nullptr, nullptr, MAIN_WINDOW_CLASS, nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, MAIN_WINDOW_CLASS, nullptr)) {
        if (belongsTo(window, sidOf(user)))
            return window;
    }
    return nullptr;
}

Handoff handOff(HWND window, std::u16string_view links)
{
    std::string message = app::handoffMessage(links);
    // WM_COPYDATA arrives whole, its size known to the system: a text too
    // long needs no proof beyond the header that announces it.
    if (links.size() > app::MAX_OPENED_TEXT)
        message.resize(app::HANDOFF_HEADER_SIZE);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // The window may take the foreground, which only this start, the user's
    // latest, may hand on.
    AllowSetForegroundWindow(process);
    COPYDATASTRUCT data{app::HANDOFF_TAG, static_cast<DWORD>(message.size()), message.data()};
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                            app::HANDOFF_ANSWER_MS, &answer) == 0)
        return Handoff::NoAnswer;
    return app::answerOf(static_cast<char>(answer));
}

Handoff readHandoff(const COPYDATASTRUCT* data, std::u16string& links)
{
    // From any program on the desktop: bounded before anything is read.
    if (data == nullptr || data->dwData != app::HANDOFF_TAG || data->cbData > app::MAX_HANDOFF_MESSAGE ||
        (data->cbData != 0 && data->lpData == nullptr))
        return Handoff::Refused;
    const std::string_view message(static_cast<const char*>(data->lpData), data->cbData);
    if (message.size() == app::HANDOFF_HEADER_SIZE) {
        // A header alone, as a start sends for a text too long (see handOff).
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(message[i]));
        };
        const std::uint32_t tag = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        const std::uint32_t size = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
        if (tag == app::HANDOFF_TAG && size % sizeof(char16_t) == 0 && size > app::MAX_OPENED_TEXT * sizeof(char16_t))
            return Handoff::TooLong;
    }
    return app::readHandoff(message, links);
}

}  // namespace vantrel::win32
