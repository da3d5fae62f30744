// The Windows installer, run silently under wine on a display of its own
// (on-display.sh), as a user's machine would see it: the files, the Start menu
// shortcut, the installed-apps entry, the links it opens (through the shell,
// into one window) and an uninstall that takes back exactly what it added.
// VANTREL_INSTALLER names the installer, VANTREL_EXE and VANTREL_CLI the
// programs it should hold (Linux paths).
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "control_ids.h"
#include "driving.h"
#include "vantrel/app/opening.h"
#include "vantrel/version.h"

namespace {

namespace fs = std::filesystem;
namespace ids = vantrel::win32::main_window;
using namespace vantrel::win32::driving;
using vantrel::test_support::CaseName;
using vantrel::test_support::NamedCase;

const std::wstring uninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantrel";
const wchar_t* const mainWindowClass = L"VantrelMainWindow";

std::wstring utf16(const char* ascii)
{
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

std::optional<std::wstring> readString(HKEY root, const std::wstring& key, const wchar_t* name)
{
    DWORD size = 0;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(size / sizeof(wchar_t) - 1);  // without its terminating zero
    return value;
}

std::optional<DWORD> readNumber(HKEY root, const std::wstring& key, const wchar_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool keyExists(HKEY root, const std::wstring& key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

void writeString(HKEY root, const std::wstring& key, const std::wstring& value, const wchar_t* name = nullptr)
{
    ASSERT_EQ(RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

std::wstring knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = path;
    CoTaskMemFree(path);
    return folder;
}

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts a command line, with `token` when given (else this process's) and
// `input` (inheritable) as its standard input when given; the process's
// handle, or null.
HANDLE start(std::wstring commandLine, HANDLE token = nullptr, HANDLE input = nullptr)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (input != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    const BOOL inherit = input != nullptr;
    PROCESS_INFORMATION process{};
    const BOOL started = token != nullptr ? CreateProcessAsUserW(token, nullptr, commandLine.data(), nullptr, nullptr,
                                                                 inherit, 0, nullptr, nullptr, &startup, &process)
                                          : CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inherit, 0,
                                                           nullptr, nullptr, &startup, &process);
    if (!started)
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Waits for a process's end and closes its handle; its exit status, or -1
// when it did not start or end.
long finish(HANDLE process)
{
    if (process == nullptr)
        return -1;
    DWORD status = STILL_ACTIVE;
    if (WaitForSingleObject(process, 120000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &status)) {
        TerminateProcess(process, 99);
        status = static_cast<DWORD>(-1);
    }
    CloseHandle(process);
    return static_cast<long>(status);
}

// Runs a command line to its end; its exit status, or -1 when it did not start or end.
long run(std::wstring commandLine)
{
    return finish(start(std::move(commandLine)));
}

std::wstring installerCommand(const std::wstring& switches)
{
    return L"\"" + windowsPath(fromEnvironment(L"VANTREL_INSTALLER")) + L"\" " + switches;
}

long install(const std::wstring& switches)
{
    return run(installerCommand(L"/S " + switches));
}

// Uninstalls silently and waits for the end. The uninstaller runs from a copy
// elsewhere, as Windows' own start of it does, so that it can delete itself
// and its folder; _?= (always last, never quoted) makes that copy do the work
// itself rather than start another copy and return at once.
long uninstall(const std::wstring& folder)
{
    wchar_t temporary[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temporary);
    const std::wstring copy = std::wstring(temporary) + L"vantrel-uninstall-test.exe";
    if (!CopyFileW((folder + L"\\uninstall.exe").c_str(), copy.c_str(), FALSE))
        return -1;
    const long status = run(L"\"" + copy + L"\" /S _?=" + folder);
    DeleteFileW(copy.c_str());
    return status;
}

// Where each mode puts the program, its shortcut and its registry entries.
struct Mode {
    HKEY root;
    std::wstring folder;
    std::wstring programsFolder;  // the Start menu's
};

Mode currentUser(const std::wstring& folder)
{
    return {HKEY_CURRENT_USER, folder, knownFolder(FOLDERID_Programs)};
}

std::wstring userDefaultFolder()
{
    return knownFolder(FOLDERID_LocalAppData) + L"\\Programs\\Vantrel";
}

struct Scheme {
    const wchar_t* name;
    const wchar_t* title;
};
const Scheme schemes[] = {
    {L"thunder", L"URL:Thunder Protocol"}, {L"flashget", L"URL:FlashGet Protocol"}, {L"qqdl", L"URL:QQDL Protocol"}};

std::wstring schemeKey(const Scheme& scheme)
{
    return std::wstring(L"Software\\Classes\\") + scheme.name;
}

std::wstring openCommand(const Mode& mode)
{
    return L"\"" + mode.folder + L"\\vantrel.exe\" -- \"%1\"";
}

// A key whole: each value's type and bytes by its subkey's path and name.
using KeyContents = std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>>;

void readKey(HKEY key, const std::wstring& path, KeyContents& contents)
{
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLength = std::size(name);
        DWORD type = 0;
        BYTE data[4096];
        DWORD size = sizeof data;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        contents[path + L"|" + name] = {type, std::vector<BYTE>(data, data + size)};
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = std::size(name);
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY subkey = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &subkey) == ERROR_SUCCESS) {
            contents[path + L"\\" + name];  // an empty subkey too
            readKey(subkey, path + L"\\" + name, contents);
            RegCloseKey(subkey);
        }
    }
}

std::optional<KeyContents> keyContents(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    KeyContents contents;
    readKey(key, L"", contents);
    RegCloseKey(key);
    return contents;
}

void writeValue(HKEY root, const std::wstring& key, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    ASSERT_EQ(RegSetKeyValueW(root, key.c_str(), name, type, data, size), ERROR_SUCCESS);
}

// Another download manager's claim on thunder:// links, with what such keys
// hold: an expandable command, EditFlags, another verb, an empty subkey.
const std::wstring otherThunderKey = L"Software\\Classes\\thunder";
const std::wstring otherCommand = L"\"C:\\Other Manager\\manager.exe\" \"%1\"";

void addOtherThunderHandler(HKEY root)
{
    writeString(root, otherThunderKey, L"URL:Other Manager Protocol");
    writeString(root, otherThunderKey, L"", L"URL Protocol");
    const DWORD editFlags = 0x00210000;
    writeValue(root, otherThunderKey, L"EditFlags", REG_DWORD, &editFlags, sizeof editFlags);
    const BYTE settings[] = {0x01, 0x00, 0xFF};
    writeValue(root, otherThunderKey, L"Settings", REG_BINARY, settings, sizeof settings);
    writeString(root, otherThunderKey + L"\\DefaultIcon", L"C:\\Other Manager\\manager.exe,1");
    const std::wstring command = L"\"%ProgramFiles%\\Other Manager\\manager.exe\" \"%1\"";
    writeValue(root, otherThunderKey + L"\\shell\\open\\command", nullptr, REG_EXPAND_SZ, command.c_str(),
               static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    writeString(root, otherThunderKey + L"\\shell\\edit\\command", L"notepad.exe \"%1\"");
    HKEY empty = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, (otherThunderKey + L"\\shell\\open\\ddeexec").c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &empty, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(empty);
}

std::optional<std::wstring> schemeCommand(HKEY root, const Scheme& scheme)
{
    return readString(root, schemeKey(scheme) + L"\\shell\\open\\command", nullptr);
}

// That program's handler, whole, as it registered it (`registered`).
void expectOtherThunderHandler(HKEY root, const std::optional<KeyContents>& registered)
{
    ASSERT_TRUE(registered.has_value());
    EXPECT_EQ(keyContents(root, otherThunderKey), registered);
}

void expectSchemesRegistered(const Mode& mode)
{
    for (const Scheme& scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        EXPECT_EQ(readString(mode.root, schemeKey(scheme), nullptr), scheme.title);
        EXPECT_EQ(readString(mode.root, schemeKey(scheme), L"URL Protocol"), L"");
        EXPECT_EQ(readString(mode.root, schemeKey(scheme) + L"\\DefaultIcon", nullptr),
                  mode.folder + L"\\vantrel.exe,0");
        EXPECT_EQ(schemeCommand(mode.root, scheme), openCommand(mode));
    }
    // Every scheme the program opens, should it learn another.
    for (std::string_view name : vantrel::app::OPENED_SCHEMES) {
        const std::wstring wide(name.begin(), name.end());
        const Scheme scheme{wide.c_str(), nullptr};
        EXPECT_EQ(schemeCommand(mode.root, scheme), openCommand(mode)) << name;
    }
    EXPECT_TRUE(readString(mode.root, uninstallKey, L"Links").has_value()) << "what to take back is recorded";
}

void expectNoSchemeOfOurs(HKEY root, const Mode& mode)
{
    for (const Scheme& scheme : schemes)
        EXPECT_NE(schemeCommand(root, scheme), openCommand(mode)) << scheme.name;
}

// The shortcut's target, as the shell reads it.
std::wstring shortcutTarget(const std::wstring& file)
{
    std::wstring target;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))))
        return target;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&persist)))) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
            target = path;
        persist->Release();
    }
    link->Release();
    return target;
}

void expectInstalled(const Mode& mode)
{
    const fs::path folder(mode.folder);
    // The very programs this build made, stripped as in the zip.
    EXPECT_EQ(contents(folder / "vantrel.exe"), contents(windowsPath(fromEnvironment(L"VANTREL_EXE"))));
    EXPECT_EQ(contents(folder / "vantrel-cli.exe"), contents(windowsPath(fromEnvironment(L"VANTREL_CLI"))));
    EXPECT_TRUE(fs::is_regular_file(folder / "LICENSE"));
    EXPECT_TRUE(fs::is_regular_file(folder / "uninstall.exe"));
#ifdef VANTREL_INSTALLER_HAS_PAGE
    EXPECT_TRUE(fs::is_regular_file(folder / "vantrel.html"));
#endif

    EXPECT_EQ(shortcutTarget(mode.programsFolder + L"\\Vantrel.lnk"), mode.folder + L"\\vantrel.exe");

    EXPECT_EQ(readString(mode.root, uninstallKey, L"DisplayName"), L"Vantrel");
    EXPECT_EQ(readString(mode.root, uninstallKey, L"DisplayVersion"), utf16(VANTREL_VERSION));
    EXPECT_EQ(readString(mode.root, uninstallKey, L"Publisher"), utf16(VANTREL_VENDOR));
    EXPECT_EQ(readString(mode.root, uninstallKey, L"DisplayIcon"), mode.folder + L"\\vantrel.exe,0");
    EXPECT_EQ(readString(mode.root, uninstallKey, L"InstallLocation"), mode.folder);
    const std::wstring uninstaller = L"\"" + mode.folder + L"\\uninstall.exe\"";
    EXPECT_EQ(readString(mode.root, uninstallKey, L"UninstallString"), uninstaller);
    EXPECT_EQ(readString(mode.root, uninstallKey, L"QuietUninstallString"), uninstaller + L" /S");
    EXPECT_EQ(readNumber(mode.root, uninstallKey, L"NoModify"), 1u);
    EXPECT_EQ(readNumber(mode.root, uninstallKey, L"NoRepair"), 1u);
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        bytes += entry.file_size();
    const DWORD kilobytes = readNumber(mode.root, uninstallKey, L"EstimatedSize").value_or(0);
    EXPECT_GE(kilobytes, bytes / 1024);
    EXPECT_LE(kilobytes, bytes / 1024 + 8);
}

void expectUninstalled(const Mode& mode)
{
    EXPECT_FALSE(fs::exists(fs::path(mode.folder)));
    EXPECT_FALSE(fs::exists(fs::path(mode.programsFolder + L"\\Vantrel.lnk")));
    EXPECT_FALSE(keyExists(mode.root, uninstallKey));
    expectNoSchemeOfOurs(mode.root, mode);
}

std::vector<HWND> mainWindows()
{
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            if (classOf(window) == mainWindowClass)
                reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Closes every Vantrel window and waits for its program to end, so that its
// file can be deleted.
void closeMainWindows()
{
    for (HWND window : mainWindows()) {
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (process != nullptr) {
            if (WaitForSingleObject(process, 10000) == WAIT_TIMEOUT)
                TerminateProcess(process, 99);
            CloseHandle(process);
        }
    }
}

// Opens a link as a browser or Explorer would; the process the shell started.
HANDLE openLink(const std::wstring& link)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = link.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return nullptr;
    return info.hProcess;
}

// The windows of a process's own, at the top or (with a parent) under it.
std::vector<HWND> windowsOf(DWORD processId, HWND parent = nullptr)
{
    struct Search {
        DWORD processId;
        std::vector<HWND> found;
    } search{processId, {}};
    const WNDENUMPROC note = [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s.processId && IsWindowVisible(window))
            s.found.push_back(window);
        return TRUE;
    };
    if (parent == nullptr)
        EnumWindows(note, reinterpret_cast<LPARAM>(&search));
    else
        EnumChildWindows(parent, note, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A control among a window's descendants whose style has `type` under `mask`.
HWND controlOfType(HWND parent, const wchar_t* className, LONG mask, LONG type)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(parent, &processId);
    for (HWND child : windowsOf(processId, parent))
        if (classOf(child) == className && (GetWindowLongW(child, GWL_STYLE) & mask) == type)
            return child;
    return nullptr;
}

// The Vantrel programs running now.
std::vector<DWORD> programProcesses()
{
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, L"vantrel.exe") == 0)
            found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

std::optional<TOKEN_ELEVATION_TYPE> elevationOf(HANDLE token)
{
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size))
        return std::nullopt;
    return type;
}

std::optional<TOKEN_ELEVATION_TYPE> elevationOfProcess(DWORD processId)
{
    std::optional<TOKEN_ELEVATION_TYPE> type;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    HANDLE token = nullptr;
    if (process != nullptr && OpenProcessToken(process, TOKEN_QUERY, &token)) {
        type = elevationOf(token);
        CloseHandle(token);
    }
    if (process != nullptr)
        CloseHandle(process);
    return type;
}

// What the finish page of an installation through the installer's pages
// offered.
struct FinishPage {
    bool reached = false;
    bool runOffered = false;  // the "run" option visible and enabled
    bool runChecked = false;
};

// Installs through every page with the defaults, as a user pressing Next
// would, and ends it with the finish page's button. `token`: the user's
// unelevated one, or null for this process's, elevated.
FinishPage installThroughPages(const std::wstring& switches, HANDLE token)
{
    FinishPage seen;
    HANDLE process = start(installerCommand(switches), token);
    if (process == nullptr)
        return seen;
    const DWORD processId = GetProcessId(process);
    HWND installer = nullptr;
    waitFor(
        [&] {
            for (HWND window : windowsOf(processId))
                if (classOf(window) == L"#32770")
                    installer = window;
            return installer != nullptr;
        },
        30s);
    HWND next = GetDlgItem(installer, IDOK);
    // Each page is a dialog of its own inside the installer's, made while the
    // last one may still show: the finish page is the one with the picture.
    const auto pages = [&] {
        std::vector<HWND> found;
        for (HWND child : windowsOf(processId, installer))
            if (GetParent(child) == installer && classOf(child) == L"#32770")
                found.push_back(child);
        return found;
    };
    // A page shows while its controls are still being made and set.
    const auto controls = [&] {
        std::vector<std::pair<HWND, LRESULT>> found;
        for (HWND child : windowsOf(processId, installer))
            found.emplace_back(child, SendMessageW(child, BM_GETCHECK, 0, 0));
        return found;
    };
    for (int clicks = 0; installer != nullptr && clicks < 6; ++clicks) {
        if (!waitFor([&] { return !pages().empty() && IsWindowEnabled(next); }, 60s))
            break;
        for (auto before = controls(); Sleep(500), controls() != before;)
            before = controls();
        if (HWND picture = controlOfType(installer, L"Static", SS_TYPEMASK, SS_BITMAP)) {
            seen.reached = true;
            HWND run = controlOfType(GetParent(picture), L"Button", BS_TYPEMASK, BS_AUTOCHECKBOX);
            seen.runOffered = run != nullptr && IsWindowEnabled(run);
            seen.runChecked = run != nullptr && SendMessageW(run, BM_GETCHECK, 0, 0) == BST_CHECKED;
            break;
        }
        const std::vector<HWND> shown = pages();
        PostMessageW(next, BM_CLICK, 0, 0);
        waitFor([&] { return pages() != shown; });
    }
    PostMessageW(next, BM_CLICK, 0, 0);
    EXPECT_EQ(finish(process), 0);
    return seen;
}

class Installer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    // Each test starts from a machine without Vantrel and leaves one. The
    // prefix outlives a run, and wine may have saved its registry halfway
    // through the last one: what the uninstaller could not take back goes too.
    void SetUp() override { removeAll(); }
    void TearDown() override { removeAll(); }

    static void removeAll()
    {
        closeMainWindows();
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            if (auto folder = readString(root, uninstallKey, L"InstallLocation"))
                uninstall(*folder);
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            RegDeleteTreeW(root, uninstallKey.c_str());
            for (const Scheme& scheme : schemes)
                RegDeleteTreeW(root, schemeKey(scheme).c_str());
        }
    }
};

// Through the shell, as a browser or Explorer opens a link. For all users:
// wine's HKEY_CLASSES_ROOT is HKLM's classes alone, without the current
// user's that Windows adds, so only this mode's links reach wine's shell.
// Program Files has a blank in its name: the command that opens a link must
// keep the program's path one argument.
TEST_F(Installer, InstallsForAllUsersOpensLinksInOneWindowAndUninstalls)
{
    const Mode mode{HKEY_LOCAL_MACHINE, knownFolder(FOLDERID_ProgramFiles) + L"\\Vantrel",
                    knownFolder(FOLDERID_CommonPrograms)};
    ASSERT_EQ(install(L"/ALLUSERS /LINKS=1"), 0);
    expectInstalled(mode);
    expectSchemesRegistered(mode);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, uninstallKey));
    expectNoSchemeOfOurs(HKEY_CURRENT_USER, mode);

    // "AA" + address + "ZZ", then Base64.
    HANDLE first = openLink(L"thunder://QUFodHRwOi8vZXhhbXBsZS5jb20vYS56aXBaWg==");
    ASSERT_NE(first, nullptr) << "the shell started nothing for thunder://";
    CloseHandle(first);
    HWND window = nullptr;
    ASSERT_TRUE(waitFor([&] { return (window = FindWindowW(mainWindowClass, nullptr)) != nullptr; }))
        << "no window opened";
    // Read afresh each time: the window may be found before its controls are made.
    const auto output = [&] { return textOf(GetDlgItem(window, ids::编辑框2)); };
    const auto shown = [&] {
        return "input " + ::testing::PrintToString(textOf(GetDlgItem(window, ids::编辑框1))) + ", output " +
               ::testing::PrintToString(output());
    };
    EXPECT_TRUE(waitFor([&] { return output() == L"http://example.com/a.zip"; })) << shown();

    // The address alone, Base64: the same window shows it, and the second
    // start ends once it has handed the link over.
    HANDLE second = openLink(L"qqdl://aHR0cDovL2V4YW1wbGUuY29tL2Iuemlw");
    ASSERT_NE(second, nullptr) << "the shell started nothing for qqdl://";
    EXPECT_EQ(WaitForSingleObject(second, 10000), WAIT_OBJECT_0);
    CloseHandle(second);
    // Added to the first when it came within two seconds of it, else in its place.
    EXPECT_TRUE(waitFor([&] {
        return output() == L"http://example.com/b.zip" ||
               output() == L"http://example.com/a.zip\r\nhttp://example.com/b.zip";
    })) << shown();
    EXPECT_EQ(mainWindows(), std::vector<HWND>{window});

    closeMainWindows();
    ASSERT_EQ(uninstall(mode.folder), 0);
    expectUninstalled(mode);
    for (const Scheme& scheme : schemes)
        EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, schemeKey(scheme))) << scheme.name;
}

// The finish page starts the program only from an unelevated installer: an
// elevated window would be out of reach of the user's later starts, so every
// clicked link would open another. The installer's child would have its token.
struct FinishRun : NamedCase {
    const wchar_t* switches;
    bool elevated;
    bool starts;
};

class InstallerFinishPage : public Installer, public ::testing::WithParamInterface<FinishRun> {};

TEST_P(InstallerFinishPage, StartsTheProgramOnlyUnelevated)
{
    const FinishRun& row = GetParam();
    // wine runs every program elevated, its user's unelevated token linked to it.
    HANDLE self = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &self));
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(self, TokenLinkedToken, &linked, sizeof linked, &size));
    CloseHandle(self);
    ASSERT_EQ(elevationOf(linked.LinkedToken), TokenElevationTypeLimited);

    const FinishPage seen = installThroughPages(row.switches, row.elevated ? nullptr : linked.LinkedToken);
    CloseHandle(linked.LinkedToken);
    ASSERT_TRUE(seen.reached);
    EXPECT_EQ(seen.runOffered, row.starts);
    EXPECT_EQ(seen.runChecked, row.starts);
    // The installer has ended, and the program it started, if any, is running.
    const std::vector<DWORD> started = programProcesses();
    if (row.starts) {
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(elevationOfProcess(started[0]), TokenElevationTypeLimited);
        EXPECT_TRUE(waitFor([] { return !mainWindows().empty(); })) << "no window opened";
    } else {
        EXPECT_EQ(started.size(), 0u);
        for (DWORD processId : started)
            EXPECT_NE(elevationOfProcess(processId), TokenElevationTypeFull) << "an elevated window was started";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, InstallerFinishPage,
                         ::testing::Values(FinishRun{{"ForTheUser"}, L"/LINKS=0", false, true},
                                           FinishRun{{"ForTheUserElevated"}, L"/LINKS=0", true, false},
                                           FinishRun{{"ForAllUsers"}, L"/ALLUSERS /LINKS=0", true, false}),
                         CaseName());

// The link option in a silent install for the current user: chosen by
// /LINKS=, else on unless another program opens thunder:// links already.
struct LinkOption : NamedCase {
    HKEY other;  // where another program opens thunder:// links, if anywhere
    const wchar_t* switches;
    bool registered;
    const wchar_t* folder;  // under LocalAppData\Programs, given with /D=; else the default
};

class InstallerLinkOption : public Installer, public ::testing::WithParamInterface<LinkOption> {};

TEST_P(InstallerLinkOption, RegistersAndTakesBackOnlyItsOwn)
{
    const LinkOption& row = GetParam();
    std::wstring switches = row.switches;
    Mode mode = currentUser(userDefaultFolder());
    if (row.folder != nullptr) {
        mode.folder = knownFolder(FOLDERID_LocalAppData) + L"\\Programs\\" + row.folder;
        switches += L" /D=" + mode.folder;
    }
    std::optional<KeyContents> other;
    if (row.other != nullptr) {
        addOtherThunderHandler(row.other);
        other = keyContents(row.other, otherThunderKey);
    }

    ASSERT_EQ(install(switches), 0);
    expectInstalled(mode);
    if (row.registered) {
        expectSchemesRegistered(mode);
    } else {
        expectNoSchemeOfOurs(HKEY_CURRENT_USER, mode);
        if (row.other != nullptr)
            expectOtherThunderHandler(row.other, other);
        EXPECT_FALSE(readString(HKEY_CURRENT_USER, uninstallKey, L"Links").has_value());
    }

    ASSERT_EQ(uninstall(mode.folder), 0);
    expectUninstalled(mode);
    if (row.other != nullptr)
        expectOtherThunderHandler(row.other, other);
}

// Over another program's registration, /LINKS=1 takes the schemes, and the
// uninstall gives that program's back.
INSTANTIATE_TEST_SUITE_P(
    Rows, InstallerLinkOption,
    ::testing::Values(LinkOption{{"NoOtherHandler"}, nullptr, L"", true, nullptr},
                      LinkOption{{"OtherHandler"}, HKEY_CURRENT_USER, L"", false, nullptr},
                      LinkOption{{"OtherHandlerForAllUsers"}, HKEY_LOCAL_MACHINE, L"", false, nullptr},
                      LinkOption{{"OtherHandlerLinksOn"}, HKEY_CURRENT_USER, L"/LINKS=1", true, L"Vantrel 链接"},
                      LinkOption{{"LinksOff"}, nullptr, L"/LINKS=0", false, nullptr}),
    CaseName());

// Installing again with the option off takes the links back; a scheme
// another program took meanwhile stays its own.
TEST_F(Installer, InstallingAgainWithLinksOffTakesBackOnlyItsOwn)
{
    const Mode mode = currentUser(userDefaultFolder());
    ASSERT_EQ(install(L"/LINKS=1"), 0);
    expectSchemesRegistered(mode);
    const std::wstring takenKey = schemeKey(schemes[2]) + L"\\shell\\open\\command";
    writeString(HKEY_CURRENT_USER, takenKey, otherCommand);

    ASSERT_EQ(install(L"/LINKS=0"), 0);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, schemeKey(schemes[0])));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, schemeKey(schemes[1])));
    EXPECT_EQ(readString(HKEY_CURRENT_USER, takenKey, nullptr), otherCommand);
    EXPECT_FALSE(readString(HKEY_CURRENT_USER, uninstallKey, L"Links").has_value());
    RegDeleteTreeW(HKEY_CURRENT_USER, schemeKey(schemes[2]).c_str());
}

// The handler /LINKS=1 replaced comes back whole when the option is turned
// off again, after any number of installations over the first, and on
// uninstall, unless a program took the scheme meanwhile.
TEST_F(Installer, GivesTheReplacedHandlerBack)
{
    const Mode mode = currentUser(userDefaultFolder());
    addOtherThunderHandler(HKEY_CURRENT_USER);
    const std::optional<KeyContents> other = keyContents(HKEY_CURRENT_USER, otherThunderKey);
    ASSERT_EQ(install(L"/LINKS=1"), 0);
    ASSERT_EQ(install(L"/LINKS=1"), 0);
    expectSchemesRegistered(mode);

    ASSERT_EQ(install(L"/LINKS=0"), 0);
    expectOtherThunderHandler(HKEY_CURRENT_USER, other);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, schemeKey(schemes[1])));

    ASSERT_EQ(install(L"/LINKS=1"), 0);
    expectSchemesRegistered(mode);
    ASSERT_EQ(uninstall(mode.folder), 0);
    expectUninstalled(mode);
    expectOtherThunderHandler(HKEY_CURRENT_USER, other);

    // A third program's claim since the installation stays, its command
    // alone: without this installation's title, nor its icon in the
    // deleted program.
    ASSERT_EQ(install(L"/LINKS=1"), 0);
    const std::wstring thirdCommand = L"\"C:\\Third\\third.exe\" \"%1\"";
    writeString(HKEY_CURRENT_USER, otherThunderKey + L"\\shell\\open\\command", thirdCommand);
    ASSERT_EQ(uninstall(mode.folder), 0);
    expectUninstalled(mode);
    EXPECT_EQ(schemeCommand(HKEY_CURRENT_USER, schemes[0]), thirdCommand);
    EXPECT_EQ(readString(HKEY_CURRENT_USER, otherThunderKey, L"URL Protocol"), L"");
    EXPECT_EQ(readString(HKEY_CURRENT_USER, otherThunderKey, nullptr), std::nullopt);
    EXPECT_EQ(readString(HKEY_CURRENT_USER, otherThunderKey + L"\\DefaultIcon", nullptr), std::nullopt);
}

// Uninstalling while a program of the installation runs, the window or the
// command line (reading a pipe that stays open), fails and takes nothing
// away; once the program has ended, the uninstall goes through.
struct RunningProgram : NamedCase {
    const wchar_t* command;  // after the installation's folder
    bool window;
};

class InstallerWhileRunning : public Installer, public ::testing::WithParamInterface<RunningProgram> {};

TEST_P(InstallerWhileRunning, RefusesToUninstallAndKeepsEverything)
{
    const RunningProgram& row = GetParam();
    const Mode mode = currentUser(userDefaultFolder());
    ASSERT_EQ(install(L"/LINKS=1"), 0);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE input = nullptr;
    HANDLE feed = nullptr;
    ASSERT_TRUE(CreatePipe(&input, &feed, &inherited, 0));
    SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0);
    HANDLE program = start(L"\"" + mode.folder + row.command, nullptr, input);
    CloseHandle(input);
    EXPECT_NE(program, nullptr);
    if (row.window) {
        EXPECT_TRUE(waitFor([] { return !mainWindows().empty(); })) << "no window opened";
    }

    EXPECT_EQ(uninstall(mode.folder), ERROR_SHARING_VIOLATION);
    expectInstalled(mode);
    expectSchemesRegistered(mode);

    CloseHandle(feed);  // the command line reads to the end and ends
    closeMainWindows();
    if (program != nullptr) {
        EXPECT_EQ(WaitForSingleObject(program, 10000), WAIT_OBJECT_0);
        CloseHandle(program);
    }
    ASSERT_EQ(uninstall(mode.folder), 0);
    expectUninstalled(mode);
}

INSTANTIATE_TEST_SUITE_P(Rows, InstallerWhileRunning,
                         ::testing::Values(RunningProgram{{"Window"}, L"\\vantrel.exe\"", true},
                                           RunningProgram{{"CommandLine"}, L"\\vantrel-cli.exe\" decode", false}),
                         CaseName());

TEST_F(Installer, RefusesAnUnknownLinksValue)
{
    EXPECT_EQ(install(L"/LINKS=yes"), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, uninstallKey));
    EXPECT_FALSE(fs::exists(fs::path(userDefaultFolder())));
}

}  // namespace
