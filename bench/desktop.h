// A real X server for the benchmarks: Xvfb with openbox as the window
// manager, started on a free display and stopped again, and the helpers the
// benchmarks share for processes and figures.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// Starts a process with these arguments and extra environment entries
// ("NAME=value"); stdout goes to `stdoutFd` when it is not -1.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}, int stdoutFd = -1);
// Waits for the process; its exit status, or -1 when a signal ended it.
int waitFor(pid_t pid);
// Runs a command to its end and returns what it printed.
std::string output(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});
// Whether an executable of this name is on the PATH.
bool onPath(const std::string& name);

double nowMs();
double median(std::vector<double> values);

// "12.3 (10.1-15.0)": median and range.
std::string medianAndRange(const std::vector<double>& values, int decimals = 0);

// Kilobytes from a line of /proc/PID/status ("VmRSS", "VmHWM"); -1 if none.
long statusKiB(pid_t pid, const char* field);
// Starts the process's peak resident size (VmHWM) anew from its present size.
void resetPeak(pid_t pid);

// The large-input benchmarks' arguments, [RUNS [MB ...]], with their defaults.
struct RunsAndSizes {
    int runs;
    std::vector<int> sizesMb;
};
RunsAndSizes runsAndSizes(int argc, char* argv[], int runs, std::vector<int> sizesMb);

// Gives the programs started from here a runtime folder of their own when
// the session has none, so that Qt does not warn about it in every run.
void quietRuntimeDirectory();

class VirtualDesktop {
public:
    VirtualDesktop() = default;
    ~VirtualDesktop() { stop(); }
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // Xvfb and openbox; false, with the reason in error(), when either is
    // missing or does not come up.
    bool start();
    void stop();

    [[nodiscard]] const std::string& display() const { return display_; }
    [[nodiscard]] const std::string& error() const { return error_; }
    // "DISPLAY=:N" and the platform plugin, for a child process.
    [[nodiscard]] std::vector<std::string> environment() const;

private:
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string display_;
    std::string error_;
};

}  // namespace bench
