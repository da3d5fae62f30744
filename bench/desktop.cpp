/*
 * Runs the helper processes the benchmarks need and reads their figures. spawn starts a program
 * with the parent's environment, entries it is given replacing inherited ones of the same name,
 * and output and waitFor collect what it printed and how it ended. median, medianAndRange and
 * statusKiB turn timings and /proc readings into table cells. VirtualDesktop::start launches Xvfb
 * on a display it picks, then openbox on it, and waits for the window manager to announce itself;
 * environment() has a display only after a successful start, and stop ends both.
 */
#include "desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

extern char** environ;

namespace bench {

namespace {

// The pointers borrow from strings, which must stay alive and unchanged while they are used; the
// trailing null ends the list as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (auto& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Whether the window manager has announced itself on the root window.
bool windowManagerRunning(xcb_connection_t* c, xcb_window_t root)
{
    // The property holds one window id, four bytes, once a compliant window manager has set it.
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (atom == nullptr)
        return false;
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool found = property != nullptr && xcb_get_property_value_length(property) == 4;
    std::free(property);
    std::free(atom);
    return found;
}

}  // namespace

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment, int stdoutFd)
{
    std::vector<std::string> argv = args;
    std::vector<std::string> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Keeping the '=' stops an own entry PATHX=1 from also replacing an inherited PATH.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& own) { return own.starts_with(name); }))
            envp.push_back(entry);
    }
    envp.insert(envp.end(), environment.begin(), environment.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    pid_t pid = -1;
    const auto a = pointers(argv);
    const auto e = pointers(envp);
    const int failed = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    // -1 when the program could not be started; otherwise its pid, to be reaped with waitFor.
    return failed != 0 ? -1 : pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string output(const std::vector<std::string>& args, const std::vector<std::string>& environment)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = spawn(args, environment, fds[1]);
    // The parent's copy of the write end is closed so that read sees end of file once the child
    // exits; if spawn failed, the read returns at once and the text is empty.
    close(fds[1]);
    std::string text;
    char buffer[1 << 16];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    if (pid > 0)
        waitFor(pid);
    return text;
}

bool onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the middle two: {1, 2, 3, 4} gives 2.5.
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string medianAndRange(const std::vector<double>& values, int decimals)
{
    if (values.empty())
        return "-";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", decimals, median(values), decimals, *low, decimals, *high);
    return text;
}

long statusKiB(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(prefix))
            return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

void resetPeak(pid_t pid)
{
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

bool VirtualDesktop::start()
{
    for (const char* tool : {"Xvfb", "openbox"}) {
        if (!onPath(tool)) {
            error_ = std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
            return false;
        }
    }
    // Xvfb picks a free display and writes its number to the pipe when ready.
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "no pipe";
        return false;
    }
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    // Each byte must come within 10 s; the number ends at the newline.
    for (char ch; poll(&ready, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n';)
        number += ch;
    close(fds[0]);
    if (server_ < 0 || number.empty()) {
        error_ = "Xvfb did not start";
        // stop ends whatever did start, so a failed start leaves no process behind.
        stop();
        return false;
    }
    display_ = ":" + number;
    windowManager_ = spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + display_});

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display_.c_str(), &screenNumber);
    bool running = false;
    if (xcb_connection_has_error(c) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // Up to 200 checks 25 ms apart, about 5 s, for openbox to come up.
        for (int i = 0; i < 200 && !(running = windowManagerRunning(c, root)); ++i)
            usleep(25000);
    }
    xcb_disconnect(c);
    if (!running) {
        error_ = "openbox did not start";
        stop();
        return false;
    }
    return true;
}

void VirtualDesktop::stop()
{
    // The window manager goes before the X server it is connected to; each pid is reset, so a
    // second stop, as from the destructor, does nothing.
    for (pid_t* pid : {&windowManager_, &server_}) {
        if (*pid > 0) {
            kill(*pid, SIGTERM);
            waitFor(*pid);
            *pid = -1;
        }
    }
}

std::vector<std::string> VirtualDesktop::environment() const
{
    return {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"};
}

RunsAndSizes runsAndSizes(int argc, char* argv[], int runs, std::vector<int> sizesMb)
{
    // A run count below one, or one atoi cannot read, becomes 1; sizes given replace all the
    // defaults.
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));
    if (argc > 2) {
        sizesMb.clear();
        for (int i = 2; i < argc; ++i)
            sizesMb.push_back(std::atoi(argv[i]));
    }
    return {runs, std::move(sizesMb)};
}

void quietRuntimeDirectory()
{
    if (std::getenv("XDG_RUNTIME_DIR") != nullptr)
        return;
    // mkdtemp rewrites the X's in this buffer; the variable is set only if the folder was made.
    static char folder[] = "/tmp/vantrel-bench-runtime-XXXXXX";
    if (mkdtemp(folder) != nullptr)
        setenv("XDG_RUNTIME_DIR", folder, 1);
}

}  // namespace bench
