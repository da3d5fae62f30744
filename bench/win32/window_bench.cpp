// Figures of vantrel.exe as a user meets them, measured from another process
// under wine on a display of its own (on-display.sh): the program file's
// size, start to first paint beside a bare Win32 window with the same
// captions, 1 MB and 10 MB pasted, converted and copied, and peak memory.
// VANTREL_EXE and VANTREL_MINIMAL_EXE name the two programs (Linux paths).
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "control_ids.h"
#include "driving.h"

namespace {

namespace ids = vantrel::win32::main_window;
using namespace vantrel::win32::driving;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long long fileSize(const std::wstring& file)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Lines of addresses, ASCII with some Chinese, of at least `characters` UTF-16 units.
std::wstring addresses(std::size_t characters)
{
    std::wstring text;
    text.reserve(characters + 64);
    for (unsigned n = 0; text.size() < characters; ++n)
        text += L"http://example.com/下载/文件" + std::to_wstring(n) + L".zip\r\n";
    return text;
}

std::size_t utf8Bytes(const std::wstring& text)
{
    return static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr));
}

PROCESS_MEMORY_COUNTERS memoryOf(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(process, &counters, sizeof counters);
    return counters;
}

// The length of the Thunder links of `text`'s lines, as the window writes
// them: "thunder://" and the Base64 of "AA" + the GBK address + "ZZ".
std::size_t thunderLength(const std::wstring& text)
{
    std::size_t length = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(L"\r\n", at);
        if (end == std::wstring::npos)
            end = text.size();
        const auto gbk = static_cast<std::size_t>(
            WideCharToMultiByte(936, 0, text.data() + at, static_cast<int>(end - at), nullptr, 0, nullptr, nullptr));
        length += 10 + 4 * ((gbk + 4 + 2) / 3) + (end < text.size() ? 2 : 0);
        at = end + 2;
    }
    return length;
}

// Until `done`, asks the window for an answer (WM_NULL) again and again: the
// longest wait is the longest the window seemed hung.
double longestStall(HWND window, const std::function<bool()>& done)
{
    double longest = 0;
    const auto end = Clock::now() + 10min;
    while (!done() && Clock::now() < end) {
        const auto start = Clock::now();
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &ignored);
        longest = std::max(longest, msSince(start));
        Sleep(10);
    }
    return longest;
}

struct Step {
    double time = 0, stall = 0;
};

struct Steps {
    Step paste, convert, copy;
    bool whole = false;
    [[nodiscard]] double longestStall() const { return std::max({paste.stall, convert.stall, copy.stall}); }
};

// Clicks `button` and times it until `done`, with its longest stall.
Step timeClick(const Program& program, int button, const std::function<bool()>& done)
{
    const auto start = Clock::now();
    program.click(button);
    Step step;
    step.stall = longestStall(program.window(), done);
    step.time = msSince(start);
    return step;
}

// Pastes `text` through the clipboard, converts it to Thunder links and
// copies them.
Steps pasteConvertCopy(const Program& program, const std::wstring& text)
{
    const Clipboard clipboard;
    const auto messageBox = [&] { return ownedWindow(program.window(), L"#32770") != nullptr; };
    Steps steps;
    clipboard.setText(text);
    steps.paste = timeClick(program, ids::按钮4, messageBox);
    program.answerMessageBox();
    const auto length = SendMessageW(program.item(ids::编辑框1), WM_GETTEXTLENGTH, 0, 0);
    steps.whole = static_cast<std::size_t>(length) == text.size();

    const auto links = static_cast<LRESULT>(thunderLength(text));
    steps.convert = timeClick(
        program, ids::按钮1, [&] { return SendMessageW(program.item(ids::编辑框2), WM_GETTEXTLENGTH, 0, 0) == links; });
    steps.copy = timeClick(program, ids::按钮3, messageBox);
    program.answerMessageBox();
    steps.whole = steps.whole && clipboard.text().size() == static_cast<std::size_t>(links);
    return steps;
}

}  // namespace

int wmain()
{
    const std::wstring vantrel = windowsPath(fromEnvironment(L"VANTREL_EXE"));
    const std::wstring minimal = windowsPath(fromEnvironment(L"VANTREL_MINIMAL_EXE"));
    std::printf("vantrel.exe: %lld bytes (%.0f KB), bare window: %lld bytes\n", fileSize(vantrel),
                static_cast<double>(fileSize(vantrel)) / 1024, fileSize(minimal));

    // Start to first paint: until the program waits for input, its window
    // shown (it paints before it is idle). Alternated, fresh processes.
    constexpr int RUNS = 11;
    std::vector<double> own, bare;
    for (int run = 0; run < RUNS; ++run) {
        for (bool isOwn : {true, false}) {
            const auto start = Clock::now();
            const Program program(isOwn ? vantrel : minimal, isOwn ? L"VantrelMainWindow" : L"VantrelMinimalWindow");
            (isOwn ? own : bare).push_back(program.window() != nullptr ? msSince(start) : -1);
        }
    }
    std::printf("start to first paint, median of %d: vantrel.exe %.0f ms, bare window %.0f ms (%.2fx)\n", RUNS,
                median(own), median(bare), median(own) / median(bare));

    const Program program(vantrel);
    const auto before = memoryOf(program.process());
    for (const std::size_t size : {std::size_t{1'000'000}, std::size_t{10'000'000}}) {
        const std::wstring text = addresses(size);
        const Steps steps = pasteConvertCopy(program, text);
        std::printf("%zu characters (%.1f MB as UTF-8): paste %.0f ms, convert %.0f ms, copy %.0f ms; "
                    "longest stall %.0f ms; arrived whole: %s\n",
                    text.size(), static_cast<double>(utf8Bytes(text)) / 1e6, steps.paste.time, steps.convert.time,
                    steps.copy.time, steps.longestStall(), steps.whole ? "yes" : "NO");
    }
    const auto after = memoryOf(program.process());
    const double input = static_cast<double>(utf8Bytes(addresses(10'000'000)));
    std::printf("memory: %.0f MB at start, peak %.0f MB: %.1f bytes of peak per byte of the 10 MB input\n",
                static_cast<double>(before.WorkingSetSize) / 1e6, static_cast<double>(after.PeakWorkingSetSize) / 1e6,
                static_cast<double>(after.PeakWorkingSetSize - before.WorkingSetSize) / input);
    return 0;
}
