// A flood of connections to the window's local socket, as another program
// of the same user could make it, in a process of its own: bounded in count,
// in bytes and in time (it is gone after 20 s whatever happens).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_support {

// Under AddressSanitizer freed memory stays resident for a while (its
// quarantine): a program's resident memory then says nothing of what it holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool MEMORY_IS_SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool MEMORY_IS_SANITIZED = true;
#else
inline constexpr bool MEMORY_IS_SANITIZED = false;
#endif
#else
inline constexpr bool MEMORY_IS_SANITIZED = false;
#endif

// Opens `count` connections to the socket at `path`, each sending a header
// of `tag` that announces the largest text the window takes (`announced`
// bytes) and then `bytes` of it, as far as the window reads, for `holdMs`,
// and ends: status 0 when every connection was made. Returns its pid.
inline pid_t flood(const std::string& path, std::uint32_t tag, std::uint32_t announced, int count, std::size_t bytes,
                   int holdMs)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    alarm(20);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;  // the window's limit is not this one's
    setrlimit(RLIMIT_NOFILE, &files);
    std::string message(8 + bytes, 'a');
    for (int i = 0; i < 4; ++i) {
        message[static_cast<std::size_t>(i)] = static_cast<char>((tag >> (8 * i)) & 0xFF);
        message[static_cast<std::size_t>(4 + i)] = static_cast<char>((announced >> (8 * i)) & 0xFF);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::vector<int> open;
    std::vector<std::size_t> sent;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            _exit(2);
        fcntl(fd, F_SETFL, O_NONBLOCK);
        open.push_back(fd);
        sent.push_back(0);
    }
    timespec start{};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000 >= holdMs)
            break;
        bool wrote = false;
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (sent[i] == message.size())
                continue;
            const ssize_t n = ::send(open[i], message.data() + sent[i], message.size() - sent[i], MSG_NOSIGNAL);
            if (n > 0) {
                sent[i] += static_cast<std::size_t>(n);
                wrote = true;
            } else if (n < 0 && errno != EAGAIN) {
                sent[i] = message.size();  // closed by the window
            }
        }
        if (!wrote)
            usleep(10'000);
    }
    _exit(0);
}

// Opens `count` connections to the socket at `path` that send nothing, then
// one more every `everyMs`, and holds them all until `holdMs` have passed
// since the start; status 0 when the first `count` were made. Returns its pid.
inline pid_t holdSilent(const std::string& path, int count, int everyMs, int holdMs)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    alarm(20);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const auto connectOne = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        return fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    };
    for (int i = 0; i < count; ++i)
        if (!connectOne())
            _exit(2);
    for (int waited = 0; waited < holdMs; waited += everyMs) {
        usleep(static_cast<useconds_t>(everyMs) * 1000);
        connectOne();
    }
    _exit(0);
}

// Fills the queue of the socket at `path` (its window stopped) with
// connections that send nothing, until it takes no more, and holds them for
// `holdMs`: status 0 when the queue filled. Returns its pid.
inline pid_t fillQueue(const std::string& path, int holdMs)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    alarm(20);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool full = false;
    for (int i = 0; i < 10'000 && !full; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        full = fd < 0 ||
               (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == EAGAIN);
    }
    usleep(static_cast<useconds_t>(holdMs) * 1000);
    _exit(full ? 0 : 3);
}

}  // namespace test_support
