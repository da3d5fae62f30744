// The window with texts of 10, 50 and 100 MB on a real X server (Xvfb with
// openbox), as a user meets it: the program itself in a fresh process for
// each run, the text pasted from a clipboard that another client (xclip)
// owns, buttons clicked at their centres (xdotool), every result copied and
// read back whole by another client, the message boxes answered with Return.
//
// The stall is measured from outside: this program sends the window a
// _NET_WM_PING every 5 ms, and the window answers only when its event loop
// runs; a step's stall is the longest wait for an answer from the click
// until the window has been answering promptly for 400 ms. Peak RSS is the
// program's VmHWM, started anew before each step.
//   vantrel_bench_large_input_desktop [runs] [MB ...]   (default 3 runs; 10 50 100)
// With VANTREL_BENCH_STEP_PEAKS set, also each step's own peak RSS.
// Skipped, with a message, without Xvfb, openbox, xclip or xdotool.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop.h"
#include "vantrel/charset.h"
#include "vantrel/links.h"

namespace {

using bench::nowMs;

// Text of `bytes` UTF-8 bytes, ASCII and Chinese mixed as in the addresses
// users paste: about 6.3 million characters in 10 MB.
std::string mixedText(std::size_t bytes)
{
    static const char* const WORDS[] = {"下载中文档", "资料视频集", "软件安装包", "电影音乐站", "游戏工具箱"};
    std::string text = "http://srv/";
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += WORDS[i % 5];
        text += "/file-" + std::to_string(100000 + i % 900000).substr(0, 5) + "-";
    }
    while (text.size() > bytes)  // cut back to a whole character
        text.pop_back();
    while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back();
    return text;
}

std::size_t characters(const std::string& utf8)
{
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

class Desktop {
public:
    explicit Desktop(const std::string& display)
    {
        int screen = 0;
        c_ = xcb_connect(display.c_str(), &screen);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // Qt sends its answers to pings to the root window for StructureNotify.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        protocols_ = atom("WM_PROTOCOLS");
        ping_ = atom("_NET_WM_PING");
        clientList_ = atom("_NET_CLIENT_LIST");
        pidAtom_ = atom("_NET_WM_PID");
        xcb_flush(c_);
    }
    ~Desktop() { xcb_disconnect(c_); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The managed windows of a process, in the window manager's order.
    std::vector<xcb_window_t> windowsOf(pid_t pid)
    {
        std::vector<xcb_window_t> found;
        for (const xcb_window_t w : cardinals(root_, clientList_, XCB_ATOM_WINDOW)) {
            const auto owner = cardinals(w, pidAtom_, XCB_ATOM_CARDINAL);
            if (!owner.empty() && static_cast<pid_t>(owner[0]) == pid)
                found.push_back(w);
        }
        return found;
    }

    // Where a point of a window lies on the screen.
    std::pair<int, int> onScreen(xcb_window_t w, int x, int y)
    {
        auto* reply = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, w, root_, static_cast<int16_t>(x), static_cast<int16_t>(y)), nullptr);
        std::pair<int, int> point{reply->dst_x, reply->dst_y};
        std::free(reply);
        return point;
    }

    struct Watch {
        std::optional<pid_t> program;  // also wait for a message box of this process
        int readFd = -1;               // also read this pipe to its end, into `read`
        std::string read;
    };

    // Pings `window` every 5 ms while a step runs; returns the longest wait
    // for an answer, or -1 after 120 s.
    double longestStall(xcb_window_t window, Watch& watch)
    {
        const double start = nowMs();
        double lastSlow = start;
        double nextPing = start;
        double nextLook = start;
        double longest = 0;
        bool boxSeen = !watch.program;
        std::map<uint32_t, double> waiting;
        const int fd = xcb_get_file_descriptor(c_);
        for (;;) {
            double now = nowMs();
            if (now - start > 120000)
                return -1;
            if (now >= nextPing) {
                sendPing(window, tag_, now);
                waiting[tag_++] = now;
                nextPing += 5;
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {watch.readFd, POLLIN, 0}};
            poll(fds, watch.readFd >= 0 ? 2 : 1, std::max(0, static_cast<int>(nextPing - nowMs())));
            if (watch.readFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[1 << 16];
                const ssize_t n = read(watch.readFd, buffer, sizeof buffer);
                if (n > 0)
                    watch.read.append(buffer, static_cast<std::size_t>(n));
                else {
                    close(watch.readFd);
                    watch.readFd = -1;
                }
            }
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                    const auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
                    const auto found = waiting.find(m->data.data32[1]);
                    if (m->type == protocols_ && m->data.data32[0] == ping_ && found != waiting.end()) {
                        const double wait = nowMs() - found->second;
                        longest = std::max(longest, wait);
                        if (wait > 30)
                            lastSlow = nowMs();
                        waiting.erase(found);
                    }
                }
                std::free(event);
            }
            now = nowMs();
            for (const auto& [tag, sent] : waiting) {
                if (now - sent > 30)
                    lastSlow = now;
            }
            if (!boxSeen && now >= nextLook) {
                boxSeen = windowsOf(*watch.program).size() > 1;
                nextLook = now + 20;
            }
            if (boxSeen && watch.readFd < 0 && now - start >= 300 && now - lastSlow >= 400)
                return longest;
        }
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    std::vector<uint32_t> cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
    {
        auto* reply = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 4096), nullptr);
        std::vector<uint32_t> values;
        if (reply != nullptr && reply->format == 32) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(v, v + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    void sendPing(xcb_window_t window, uint32_t tag, double /*now*/)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols_;
        event.data.data32[0] = ping_;
        event.data.data32[1] = tag;  // in place of a timestamp: tells our pings from the window manager's
        event.data.data32[2] = window;
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t protocols_, ping_, clientList_, pidAtom_;
    uint32_t tag_ = 0x7A000000;
};

// The centres of the buttons, in the window's client area.
struct Button {
    const char* name;
    int x, y;
};
constexpr Button TO_THUNDER{"按钮1", 369 + 60, 39 + 10};
constexpr Button FROM_THUNDER{"按钮2", 369 + 60, 66 + 10};
constexpr Button TO_FLASHGET{"按钮5", 369 + 60, 93 + 10};
constexpr Button COPY{"按钮3", 369 + 60, 147 + 10};
constexpr Button PASTE{"按钮4", 369 + 60, 174 + 10};

struct Step {
    const char* what;
    Button button;
    bool messageBox;
    bool readBack;  // then read the clipboard back by another client
};

const Step STEPS[] = {
    {"paste (from xclip)", PASTE, true, false},
    {"address -> FlashGet link", TO_FLASHGET, false, false},
    {"address -> Thunder link", TO_THUNDER, false, false},
    {"copy", COPY, true, true},
    {"paste the link (own clipboard)", PASTE, true, false},
    {"Thunder link -> address", FROM_THUNDER, false, false},
    {"copy", COPY, true, true},
};
constexpr std::size_t STEP_COUNT = std::size(STEPS);
constexpr std::size_t ADDRESS_STEPS = 4;  // those that hold the address in the input box

struct RunResult {
    double stall[STEP_COUNT] = {};
    double readBack[STEP_COUNT] = {};
    double stepPeakMiB[STEP_COUNT] = {};  // above idle
    double idleMiB = 0;
    double peakAboveIdleMiB = 0;
    double addressPeakAboveIdleMiB = 0;  // over the address's steps: paste, conversions, copy
    bool whole = false;
};

std::optional<RunResult> runOnce(bench::VirtualDesktop& desktop, const std::string& program,
                                 const std::string& textFile, const std::string& text, const std::string& link)
{
    const auto env = desktop.environment();
    // Another client owns the clipboard, as when a text is copied in a browser.
    if (bench::waitFor(bench::spawn({"xclip", "-selection", "clipboard", "-i", textFile}, env)) != 0)
        return std::nullopt;
    const pid_t pid = bench::spawn({program}, env);
    if (pid < 0)
        return std::nullopt;
    Desktop x(desktop.display());
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 400 && (windows = x.windowsOf(pid)).empty(); ++i)
        usleep(25000);
    if (windows.empty()) {
        kill(pid, SIGTERM);
        bench::waitFor(pid);
        return std::nullopt;
    }
    const xcb_window_t window = windows.front();
    usleep(700000);  // settled: fonts loaded, first frames painted
    RunResult result;
    const long idleKiB = bench::statusKiB(pid, "VmRSS");
    result.idleMiB = static_cast<double>(idleKiB) / 1024;
    double peakKiB = static_cast<double>(idleKiB);

    std::string copied[2];
    int copies = 0;
    for (std::size_t i = 0; i < STEP_COUNT; ++i) {
        const Step& step = STEPS[i];
        bench::resetPeak(pid);
        const auto [sx, sy] = x.onScreen(window, step.button.x, step.button.y);
        const pid_t click =
            bench::spawn({"xdotool", "mousemove", "--sync", std::to_string(sx), std::to_string(sy), "click", "1"}, env);
        Desktop::Watch watch;
        if (step.messageBox)
            watch.program = pid;
        result.stall[i] = x.longestStall(window, watch);
        bench::waitFor(click);
        if (result.stall[i] < 0)
            break;
        if (step.messageBox) {
            const auto all = x.windowsOf(pid);
            if (all.size() > 1) {
                bench::waitFor(bench::spawn(
                    {"xdotool", "windowactivate", "--sync", std::to_string(all.back()), "key", "Return"}, env));
            }
            for (int k = 0; k < 400 && x.windowsOf(pid).size() > 1; ++k)
                usleep(10000);
        }
        if (step.readBack) {
            int fds[2];
            if (pipe(fds) != 0)
                break;
            const pid_t reader = bench::spawn({"xclip", "-selection", "clipboard", "-o"}, env, fds[1]);
            close(fds[1]);
            Desktop::Watch readWatch;
            readWatch.readFd = fds[0];
            result.readBack[i] = x.longestStall(window, readWatch);
            bench::waitFor(reader);
            if (copies < 2)
                copied[copies++] = std::move(readWatch.read);
        }
        const long stepPeakKiB = bench::statusKiB(pid, "VmHWM");
        result.stepPeakMiB[i] = static_cast<double>(stepPeakKiB - idleKiB) / 1024;
        peakKiB = std::max(peakKiB, static_cast<double>(stepPeakKiB));
        if (i < ADDRESS_STEPS)
            result.addressPeakAboveIdleMiB = (peakKiB - static_cast<double>(idleKiB)) / 1024;
    }
    result.peakAboveIdleMiB = (peakKiB - static_cast<double>(idleKiB)) / 1024;
    result.whole = copies == 2 && copied[0] == link && copied[1] == text;
    kill(pid, SIGTERM);
    bench::waitFor(pid);
    return result;
}

}  // namespace

int main(int argc, char* argv[])
{
    const bench::RunsAndSizes arguments = bench::runsAndSizes(argc, argv, 3, {10, 50, 100});
    const int runs = arguments.runs;
    const std::vector<int>& sizes = arguments.sizesMb;
    bench::quietRuntimeDirectory();

    for (const char* tool : {"xclip", "xdotool"}) {
        if (!bench::onPath(tool)) {
            std::printf("Large input on a real X server: skipped, %s is not installed "
                        "(scripts/install-deps.sh installs it)\n",
                        tool);
            return 0;
        }
    }
    bench::VirtualDesktop desktop;
    if (!desktop.start()) {
        std::printf("Large input on a real X server: skipped, %s\n", desktop.error().c_str());
        return 0;
    }
    const std::string self = argv[0];
    const std::string program = self.substr(0, self.find_last_of('/') + 1) + "../qt/vantrel";

    struct Size {
        int mb;
        std::string text, link, file;
        std::vector<RunResult> results;
    };
    std::vector<Size> all;
    for (const int mb : sizes) {
        Size s{mb, mixedText(static_cast<std::size_t>(mb) * 1'000'000), {}, {}, {}};
        vantrel::GbkConverter converter;
        std::string gbk;
        converter.appendGbkFromUtf8(s.text, gbk);
        s.link = vantrel::toThunderLink(vantrel::Text(std::move(gbk))).str();
        s.file = "/tmp/vantrel-bench-" + std::to_string(getpid()) + "-" + std::to_string(mb) + ".txt";
        std::ofstream(s.file, std::ios::binary) << s.text;
        all.push_back(std::move(s));
    }

    bool whole = true;
    for (int run = 0; run < runs; ++run) {
        for (Size& s : all) {
            const auto result = runOnce(desktop, program, s.file, s.text, s.link);
            if (!result) {
                std::printf("run %d at %d MB: the program did not start or answer\n", run + 1, s.mb);
                whole = false;
                continue;
            }
            whole = whole && result->whole;
            s.results.push_back(*result);
        }
    }
    for (const Size& s : all)
        std::remove(s.file.c_str());

    std::printf("Large input on a real X server (Xvfb + openbox), the program in a fresh process each run:\n"
                "longest stall in ms (each _NET_WM_PING every 5 ms answered after), medians (ranges) of %d runs\n",
                runs);
    std::printf("%-34s", "text in the input box");
    for (const Size& s : all) {
        char heading[64];
        std::snprintf(heading, sizeof heading, "%d MB, %.1f M chars", s.mb,
                      static_cast<double>(characters(s.text)) / 1e6);
        std::printf(" %24s", heading);
    }
    std::printf("\n");
    // One line of figures: a median and range for each size, over its runs.
    auto row = [&](const char* what, int decimals, auto value) {
        std::printf("%-34s", what);
        for (const Size& s : all) {
            std::vector<double> v;
            for (const RunResult& r : s.results)
                v.push_back(value(s, r));
            std::printf(" %24s", bench::medianAndRange(v, decimals).c_str());
        }
        std::printf("\n");
    };
    for (std::size_t i = 0; i < STEP_COUNT; ++i) {
        row(STEPS[i].what, 0, [i](const Size&, const RunResult& r) { return r.stall[i]; });
        if (std::getenv("VANTREL_BENCH_STEP_PEAKS") != nullptr)
            row("  its peak RSS above idle (MiB)", 1,
                [i](const Size&, const RunResult& r) { return r.stepPeakMiB[i]; });
        if (STEPS[i].readBack)
            row("  read back whole by xclip -o", 0, [i](const Size&, const RunResult& r) { return r.readBack[i]; });
    }
    row("idle window RSS (MiB)", 1, [](const Size&, const RunResult& r) { return r.idleMiB; });
    row("peak RSS above idle, first four (MiB)", 1,
        [](const Size&, const RunResult& r) { return r.addressPeakAboveIdleMiB; });
    row("  bytes per input byte", 2, [](const Size& s, const RunResult& r) {
        return r.addressPeakAboveIdleMiB * 1048576.0 / static_cast<double>(s.text.size());
    });
    row("peak RSS above idle, all steps (MiB)", 1, [](const Size&, const RunResult& r) { return r.peakAboveIdleMiB; });
    row("  bytes per input byte", 2, [](const Size& s, const RunResult& r) {
        return r.peakAboveIdleMiB * 1048576.0 / static_cast<double>(s.text.size());
    });
    std::printf("texts arrived whole (link and address read back by another client): %s\n", whole ? "yes" : "NO");
    return whole ? 0 : 1;
}
