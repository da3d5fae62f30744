// Start-up cost of Vantrel beside the toolkit's floor, measured side by side:
// time from process start to the end of the main window's first paint, and
// the process's peak resident memory, on Qt's offscreen platform and on a
// real X server (Xvfb with openbox, started and stopped here; skipped with a
// message without them). Runs the probe in every role in turn, each run a
// fresh process, and prints medians, ranges and their ratios.
//   vantrel_bench_startup [runs]     (default 21, at least 11)
// The ratios are Vantrel over each floor, for time and for memory.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "desktop.h"

extern char** environ;

namespace {

struct Sample {
    double milliseconds;
    double peakMiB;
};

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

Sample runOnce(const std::string& probe, const char* role)
{
    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);

    std::string roleArg = role;
    char* argv[] = {const_cast<char*>(probe.c_str()), roleArg.data(), nullptr};
    pid_t pid = 0;
    const long long start = nowNs();
    if (posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string printed;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);

    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || printed.empty()) {
        std::fprintf(stderr, "probe '%s' failed\n", role);
        std::exit(1);
    }
    const long long painted = std::stoll(printed);
    return {static_cast<double>(painted - start) / 1e6, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> values)
{
    return bench::median(std::move(values));
}

void measure(const std::string& probe, int runs, const char* where)
{
    static const char* const ROLES[] = {"vantrel", "floor", "captions"};
    constexpr int COUNT = 3;
    for (const char* role : ROLES)
        runOnce(probe, role);  // warm the file cache
    std::vector<double> ms[COUNT], mib[COUNT];
    for (int i = 0; i < runs; ++i) {
        // Rotate the order, so that no role always follows another.
        for (int k = 0; k < COUNT; ++k) {
            const int role = (i + k) % COUNT;
            const Sample s = runOnce(probe, ROLES[role]);
            ms[role].push_back(s.milliseconds);
            mib[role].push_back(s.peakMiB);
        }
    }

    double t[COUNT], m[COUNT];
    for (int r = 0; r < COUNT; ++r) {
        t[r] = median(ms[r]);
        m[r] = median(mib[r]);
    }
    std::printf("Start to first paint, %s, medians (ranges) of %d runs each\n", where, runs);
    std::printf("%-40s %20s %20s   %s\n", "", "time (ms)", "peak RSS (MiB)", "Vantrel's ratio, time / memory");
    const char* const NAMES[COUNT] = {"Vantrel main window", "floor: QApplication + 16 plain labels",
                                      "floor with the window's 16 captions"};
    for (int r = 0; r < COUNT; ++r) {
        std::printf("%-40s %20s %20s", NAMES[r], bench::medianAndRange(ms[r], 1).c_str(),
                    bench::medianAndRange(mib[r], 1).c_str());
        if (r > 0)
            std::printf("   %.2fx / %.2fx", t[0] / t[r], m[0] / m[r]);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    const int runs = std::max(11, argc > 1 ? std::atoi(argv[1]) : 21);
    bench::quietRuntimeDirectory();
    std::string self = argv[0];
    const std::string probe = self.substr(0, self.find_last_of('/') + 1) + "vantrel_startup_probe";

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    measure(probe, runs, "offscreen");

    bench::VirtualDesktop desktop;
    if (!desktop.start()) {
        std::printf("Start-up on a real X server: skipped, %s\n", desktop.error().c_str());
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", desktop.display().c_str(), 1);
    measure(probe, runs, "real X server (Xvfb + openbox)");
    return 0;
}
