#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel::cli {

#ifdef _WIN32

namespace {

std::string toUtf8(const wchar_t* wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring toWide(const std::string& utf8)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (size <= 1)
        return {};
    std::wstring out(static_cast<std::size_t>(size - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), size);
    return out;
}

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    // argv holds the arguments in the ANSI code page, which cannot hold every
    // file name: take them from the wide command line instead.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (wide == nullptr) {
        args.assign(argv, argv + argc);
        return args;
    }
    for (int i = 0; i < count; ++i)
        args.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return args;
}

std::FILE* openForReading(const std::string& utf8Path)
{
    return _wfopen(toWide(utf8Path).c_str(), L"rb");
}

namespace {

// What prepareStandardStreams changed in the console, put back at exit.
UINT consoleCodePage = 0;  // 0: left as it was
HANDLE progressConsole = nullptr;
DWORD progressConsoleMode = 0;

void restoreConsole()
{
    if (consoleCodePage != 0)
        SetConsoleOutputCP(consoleCodePage);
    if (progressConsole != nullptr)
        SetConsoleMode(progressConsole, progressConsoleMode);
}

BOOL WINAPI restoreConsoleOnBreak(DWORD /*event*/)
{
    restoreConsole();
    return FALSE;  // and let Ctrl+C end the program as usual
}

}  // namespace

void prepareStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    // A console shows bytes in its own code page, 936 for most users: have it
    // show UTF-8, and the escape sequence that clears the progress line.
    DWORD mode = 0;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (GetConsoleMode(out, &mode) != 0 || GetConsoleMode(err, &mode) != 0) {
        const UINT previous = GetConsoleOutputCP();
        if (previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0)
            consoleCodePage = previous;
    }
    if (GetConsoleMode(err, &mode) != 0 && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
        SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
        progressConsole = err;
        progressConsoleMode = mode;
    }
    // The console outlives the program: it gets its settings back.
    if (consoleCodePage != 0 || progressConsole != nullptr) {
        std::atexit(restoreConsole);
        SetConsoleCtrlHandler(restoreConsoleOnBreak, TRUE);
    }
}

bool isTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

long readSome(std::FILE* stream, char* buffer, std::size_t size)
{
    const auto count = static_cast<unsigned int>(std::min<std::size_t>(size, 1u << 30));
    return _read(_fileno(stream), buffer, count);
}

std::optional<std::uint64_t> fileSize(std::FILE* stream)
{
    struct _stat64 info {};
    if (_fstat64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

#else

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    return {argv, argv + argc};
}

std::FILE* openForReading(const std::string& utf8Path)
{
    return std::fopen(utf8Path.c_str(), "rb");
}

void prepareStandardStreams() {}

bool isTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}

long readSome(std::FILE* stream, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fileno(stream), buffer, size);
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

std::optional<std::uint64_t> fileSize(std::FILE* stream)
{
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

#endif

}  // namespace vantrel::cli
