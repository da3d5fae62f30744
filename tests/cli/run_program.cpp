/*
 * Starts the program under test as a child process, with standard input, output and error sent to
 * per-test temporary files, waits for it to end, and returns its exit status together with
 * everything it wrote to those files. A Files object names the three paths and deletes them when
 * it goes out of scope. Each run function therefore creates one, writes the input, calls spawn,
 * and reads both outputs back before the Files is destroyed. On Windows, spawn builds a quoted
 * command line for CreateProcessW. Elsewhere it uses posix_spawn, optionally feeding input through
 * a pipe in pieces or running a shell setup step first.
 */
#include "run_program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
// Lets posix_spawn pass the test process's own environment to the child.
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;

// Binary mode returns line endings and zero bytes unchanged; if the file cannot be opened, the
// iterator starts at its end and the result is empty.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Owns the three temporary paths for one run; building it only names them, and the files appear
// when the input is written or the child opens them.
struct Files {
    fs::path in, out, err;
    Files()
    {
        // Named after the test: ctest runs tests side by side in separate processes.
        static int serial = 0;
        // Must run inside a test body, since current_test_info gives null outside one and test
        // would then be dereferenced.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        // Every byte that is not a letter or digit becomes '_' so the name is usable as a file
        // name, e.g. "Suite/Case.Name/0" becomes "Suite_Case_Name_0"; the unsigned char cast keeps
        // isalnum defined for bytes above 127.
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        // The static counter is shared by all tests in the process and never reset, so two runs in
        // one test get different names, such as "...-1" and "...-2".
        const fs::path base = fs::temp_directory_path() / ("vantrel-cli-" + name + "-" + std::to_string(++serial));
        in = base;
        in += ".in";
        out = base;
        out += ".out";
        err = base;
        err += ".err";
    }
    // The error_code overloads keep the destructor from throwing when a file was never created, as
    // with the input file of a piped run.
    ~Files()
    {
        std::error_code ignored;
        fs::remove(in, ignored);
        fs::remove(out, ignored);
        fs::remove(err, ignored);
    }
};

#ifdef _WIN32

// The first call only measures the UTF-16 length and the second fills a string of that size; an
// empty argument gives zero and an empty result.
std::wstring wide(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Quoted as CommandLineToArgvW reads it back.
void appendQuoted(std::wstring& line, const std::wstring& arg)
{
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote, so a\"b becomes
        // a\\\"b; backslashes before any other character stay as they are.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

int spawn(const std::string& program, const std::vector<std::string>& args, const Files& files)
{
    std::wstring line;
    appendQuoted(line, wide(program));
    for (const std::string& a : args) {
        line += L' ';
        appendQuoted(line, wide(a));
    }
    // The handles must be inheritable, and CreateProcessW is told to inherit them, for the child
    // to receive them as its standard streams.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto open = [&](const fs::path& p, bool write) {
        // CREATE_ALWAYS truncates output left by an earlier run; the input is opened with
        // OPEN_EXISTING, so its file must already exist.
        return CreateFileW(p.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                           write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = open(files.in, false);
    startup.hStdOutput = open(files.out, true);
    startup.hStdError = open(files.err, true);
    PROCESS_INFORMATION process{};
    // A few tries: under wine, with tests running side by side, a start now
    // and then fails for a moment and works when tried again.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0)
            Sleep(100);
        // The command line is passed as a writable buffer because CreateProcessW may modify it.
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        error = started ? 0 : GetLastError();
    }
    // The parent's copies are closed whether or not the start succeeded; a started child keeps its
    // own inherited copies.
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    if (!started)
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(error) + ")");
    // There is no timeout: a child that never ends stops the test here.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(status);
}

#else

// With `pieces`, standard input is a pipe fed those pieces one at a time,
// with a pause after each, so that the program reads them apart.
// With `setup`, a shell runs it first, then the program in its place.
int spawn(const std::string& program, const std::vector<std::string>& args, const Files& files,
          const std::vector<std::string>* pieces = nullptr, const std::string& setup = {})
{
    // Without setup, argv[0] is the program path itself, and posix_spawn runs that path without
    // searching PATH.
    std::vector<std::string> argv{program};
    if (!setup.empty())
        argv = {"/bin/sh", "-c", setup + "\nexec \"$0\" \"$@\"", program};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers point into argv's strings, so argv must not change until posix_spawn has
    // returned.
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeEnds[2] = {-1, -1};
    if (pieces != nullptr) {
        std::signal(SIGPIPE, SIG_IGN);  // a program that stops reading fails the test, not the test program
        if (pipe(pipeEnds) != 0)
            throw std::runtime_error("cannot make a pipe");
        // The read end becomes descriptor 0, and both original ends are closed in the child; if
        // the child kept the write end open, it would never see end of input.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, files.in.c_str(), O_RDONLY, 0);
    }
    // Mode 0600 applies only when the file is newly created.
    posix_spawn_file_actions_addopen(&actions, 1, files.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, files.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + program);
    if (pieces != nullptr) {
        // With the read end closed in the parent, writes fail with EPIPE once the child exits
        // instead of filling the pipe unread.
        close(pipeEnds[0]);
        for (const std::string& piece : *pieces) {
            for (std::size_t done = 0; done < piece.size();) {
                // A short write continues from where it stopped; a failed write (n <= 0) drops the
                // rest of that piece, but the pause and the later pieces still follow.
                const ssize_t n = write(pipeEnds[1], piece.data() + done, piece.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Closing the write end gives the child end of input.
        close(pipeEnds[1]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is recorded as a test failure, and the returned status is -1.
    if (!WIFEXITED(status))
        ADD_FAILURE() << "vantrel-cli ended by signal " << WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace

Result runCli(const std::vector<std::string>& args, const std::string& input)
{
    return runCliBuild(VANTREL_CLI, args, input);
}

Result runCliBuild(const std::string& program, const std::vector<std::string>& args, const std::string& input)
{
    // The Files outlives spawn and both slurp calls, and its destructor removes the files only
    // after their contents are copied.
    const Files files;
    // The temporary stream is flushed and closed at the end of this statement, before the child
    // opens the file.
    std::ofstream(files.in, std::ios::binary) << input;
    const int status = spawn(program, args, files);
    return {status, slurp(files.out), slurp(files.err)};
}

#ifndef _WIN32
// No input file is written here, because the child reads from a pipe.
Result runCliFedInPieces(const std::vector<std::string>& args, const std::vector<std::string>& pieces)
{
    const Files files;
    const int status = spawn(VANTREL_CLI, args, files, &pieces);
    return {status, slurp(files.out), slurp(files.err)};
}

Result runCliAfter(const std::string& setup, const std::vector<std::string>& args)
{
    const Files files;
    // An empty input file must exist, since spawn opens it read-only as the child's standard
    // input.
    std::ofstream(files.in, std::ios::binary) << "";
    const int status = spawn(VANTREL_CLI, args, files, nullptr, setup);
    return {status, slurp(files.out), slurp(files.err)};
}
#endif
