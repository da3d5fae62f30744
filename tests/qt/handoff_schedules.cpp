// Random schedules of what a desktop does to the window's hand-off: links
// started together, windows closed, the window stopped and continued, floods
// of connections and slow clients, its socket file removed or replaced, its
// open files cut short. Each schedule comes from a seed, printed first, and
// runs the program itself on a virtual X server of its own. After each step:
// - one window answers on the display's socket, and it is a window of the
//   program on that display;
// - every link that a start reported as handed over (status 0) shows in it:
//   its address is in the window's output box, as the user copies it;
// - no start took longer than the bound to end or to show its own window.
// At the end every window closes and its program ends with status 0.
//
//   handoff_schedules [SEED...]    (default: three seeds of the moment)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "socket_flood.h"
#include "vantrel/app/opening.h"
#include "x_display.h"

using namespace Qt::StringLiterals;

namespace {

// A start ends, or shows its own window, this long after it began at most:
// the hand-off's own bound, and what a start takes to show a window on a
// busy machine.
constexpr int START_BOUND_MS = vantrel::app::HANDOFF_ANSWER_MS + 5'000;
constexpr int STEPS = 5;

void pause(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

template <class F>
bool waitFor(F&& done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        pause(20);
    }
    return true;
}

QString base64Link(const QString& address)
{
    return u"thunder://"_s + QString::fromLatin1(("AA" + address.toLatin1() + "ZZ").toBase64());
}

// The process that listens at `path`, 0 when none does.
pid_t listenerAt(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return 0;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                         getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    close(fd);
    return reached ? peer.pid : 0;
}

// A client that sends its message a byte at a time, slowly, for `ms`.
pid_t slowClient(const QString& path, int ms)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    alarm(20);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        _exit(0);
    const std::string message = vantrel::app::handoffMessage(u"thunder://slow, never finished");
    for (int waited = 0, i = 0; waited < ms && i + 1 < static_cast<int>(message.size()); waited += 100, ++i) {
        if (::send(fd, message.data() + i, 1, MSG_NOSIGNAL) != 1)
            break;
        usleep(100'000);
    }
    _exit(0);
}

struct Start {
    std::unique_ptr<QProcess> process;
    QString address;
    QElapsedTimer since;
    bool settled = false;  // ended, or showing its own window
    bool delivered = false;
};

class Schedule {
public:
    Schedule(quint32 seed, const QString& display, test_support::XClient& client)
        : random_(seed)
        , seed_(seed)
        , display_(display)
        , client_(client)
    {}

    // The failures, one a line; empty when the schedule held.
    QStringList run();

private:
    enum Action { Starts, Close, Stop, Flood, Silent, Slow, Tamper, FewFiles, ACTIONS };

    QString path() const
    {
        const QStringList names =
            QDir(runtime_.path()).entryList({u"vantrel-*"_s}, QDir::System).filter(QRegularExpression(u"^[^.]*$"_s));
        return names.isEmpty() ? QString() : QDir(runtime_.path()).filePath(names.front());
    }
    void launch(int count);
    void settle();
    xcb_window_t mainWindowOf(qint64 pid);
    void check(int step, Action action);
    void closeOthers(pid_t keep);
    void fail(const QString& what) { failures_ << u"seed %1: %2"_s.arg(seed_).arg(what); }

    QRandomGenerator random_;
    quint32 seed_;
    QString display_;
    test_support::XClient& client_;
    QTemporaryDir runtime_;
    std::vector<Start> starts_;
    std::vector<pid_t> helpers_;  // floods and slow clients
    std::vector<std::size_t> stepStarts_;
    int links_ = 0;
    QStringList failures_;
};

void Schedule::launch(int count)
{
    for (int i = 0; i < count; ++i) {
        pause(static_cast<int>(random_.bounded(400)));
        Start start;
        start.address = u"http://srv/s%1-%2.zip"_s.arg(seed_).arg(++links_);
        start.process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
            environment.remove(name);
        environment.insert(u"DISPLAY"_s, display_);
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime_.path());
        start.process->setProcessEnvironment(environment);
        start.process->setStandardErrorFile(QProcess::nullDevice());
        start.process->start(QStringLiteral(VANTREL_PROGRAM), {u"--"_s, base64Link(start.address)});
        start.since.start();
        starts_.push_back(std::move(start));
    }
}

xcb_window_t Schedule::mainWindowOf(qint64 pid)
{
    for (const xcb_window_t window : client_.programWindows())
        if (client_.processOf(window) == pid && client_.isMainWindow(window))
            return window;
    return XCB_WINDOW_NONE;
}

// Waits for each start of the step to end or show its own window.
void Schedule::settle()
{
    for (Start& start : starts_) {
        if (start.settled)
            continue;
        const pid_t pid = static_cast<pid_t>(start.process->processId());
        const bool settled = waitFor(
            [&] { return start.process->state() == QProcess::NotRunning || mainWindowOf(pid) != XCB_WINDOW_NONE; },
            static_cast<int>(std::max<qint64>(START_BOUND_MS - start.since.elapsed(), 0)));
        start.settled = true;
        if (!settled) {
            fail(u"a start for %1 neither ended nor showed a window within %2 ms"_s.arg(start.address)
                     .arg(START_BOUND_MS));
            start.process->kill();
            start.process->waitForFinished();
            continue;
        }
        if (start.process->state() == QProcess::NotRunning) {
            start.delivered = start.process->exitStatus() == QProcess::NormalExit && start.process->exitCode() == 0;
            if (!start.delivered)
                fail(u"a start for %1 ended with status %2"_s.arg(start.address).arg(start.process->exitCode()));
        }
    }
}

void Schedule::check(int step, Action action)
{
    const QString where = u"after step %1 (action %2)"_s.arg(step).arg(int(action));
    // The window looks at its socket every second.
    pid_t listener = 0;
    waitFor([&] { return (listener = listenerAt(path())) != 0; }, 4'000);
    bool ours = false;
    for (const Start& start : starts_)
        ours = ours || (start.process->state() != QProcess::NotRunning && start.process->processId() == listener);
    const xcb_window_t window = ours ? mainWindowOf(listener) : xcb_window_t{XCB_WINDOW_NONE};
    if (window == XCB_WINDOW_NONE) {
        fail(where + u": no window of the program answers on the socket (pid %1)"_s.arg(listener));
        return;
    }
    // What was handed to it, as the user would copy it.
    closeOthers(listener);
    std::set<QByteArray> shown;
    client_.click(window, 369 + 60, 147 + 10);  // 复制内容到剪贴板
    if (!waitFor([&] { return client_.programWindows().size() > 1; }, 5'000))
        fail(where + u": the window did not say that it copied"_s);
    for (const QByteArray& line : client_.clipboard().split('\n'))
        shown.insert(line);
    for (std::size_t i = stepStarts_.back(); i < starts_.size(); ++i)
        if (starts_[i].delivered && shown.count(starts_[i].address.toLatin1()) == 0)
            fail(where + u": %1 was handed over, and is not shown"_s.arg(starts_[i].address));
    closeOthers(listener);
}

// Closes every window but the main window of `keep`: message boxes, and the
// windows of starts that showed their links themselves.
void Schedule::closeOthers(pid_t keep)
{
    const xcb_window_t kept = mainWindowOf(keep);
    const bool closed = waitFor(
        [&] {
            const auto windows = client_.programWindows();
            for (auto it = windows.rbegin(); it != windows.rend(); ++it)
                if (*it != kept)
                    client_.askToClose(*it);
            pause(100);
            return client_.programWindows().size() == (kept == XCB_WINDOW_NONE ? 0 : 1);
        },
        10'000);
    if (!closed)
        fail(u"windows stay open after being asked to close"_s);
}

QStringList Schedule::run()
{
    std::printf("seed %u:", seed_);
    for (int step = 0; step < STEPS; ++step) {
        stepStarts_.push_back(starts_.size());
        // The first step only opens the window.
        const auto action = step == 0 ? Starts : static_cast<Action>(random_.bounded(int(ACTIONS)));
        std::printf(" %d", int(action));
        std::fflush(stdout);
        const pid_t window = listenerAt(path());
        const std::string socket = QFile::encodeName(path()).toStdString();
        rlimit files{};
        bool limited = false;
        switch (action) {
        case Starts: break;
        case Close:
            if (window != 0 && mainWindowOf(window) != XCB_WINDOW_NONE)
                client_.askToClose(mainWindowOf(window));
            break;
        case Stop:
            if (window != 0)
                ::kill(window, SIGSTOP);
            break;
        case Flood:
            helpers_.push_back(test_support::flood(socket, vantrel::app::HANDOFF_TAG, vantrel::app::MAX_OPENED_TEXT * 2,
                                                   static_cast<int>(random_.bounded(50, 400)),
                                                   random_.bounded(2) == 0 ? 0 : 64 << 10, 2'000));
            break;
        case Silent:
            helpers_.push_back(test_support::holdSilent(socket, vantrel::app::MAX_HANDOFF_CONNECTIONS + 8, 300, 3'000));
            break;
        case Slow:
            for (int i = 0; i < 3; ++i)
                helpers_.push_back(slowClient(path(), 3'000));
            break;
        case Tamper: {
            const QString file = path();
            QFile::remove(file);
            const int how = static_cast<int>(random_.bounded(3));
            if (how == 1) {  // a socket nobody listens on
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                close(fd);
            } else if (how == 2) {  // a file
                QFile(file).open(QIODevice::WriteOnly);
            }
            break;
        }
        case FewFiles:
            if (window != 0 && prlimit(window, RLIMIT_NOFILE, nullptr, &files) == 0) {
                // A few more than it has open now.
                const auto open = static_cast<rlim_t>(QDir(u"/proc/%1/fd"_s.arg(window)).count());
                const rlimit few{open + 4, files.rlim_max};
                limited = prlimit(window, RLIMIT_NOFILE, &few, nullptr) == 0;
                helpers_.push_back(test_support::flood(socket, vantrel::app::HANDOFF_TAG,
                                                       vantrel::app::MAX_OPENED_TEXT * 2, 100, 0, 2'000));
            }
            break;
        case ACTIONS: break;
        }
        if (action == Close && window != 0)
            waitFor([&] { return ::kill(window, 0) != 0 || mainWindowOf(window) == XCB_WINDOW_NONE; }, 5'000);
        launch(static_cast<int>(random_.bounded(1, 4)));
        if (action == Stop && window != 0) {
            pause(static_cast<int>(random_.bounded(500, 4'500)));
            ::kill(window, SIGCONT);
        }
        settle();
        for (const pid_t helper : std::exchange(helpers_, {})) {
            int status = 0;
            if (!waitFor([&] { return waitpid(helper, &status, WNOHANG) != 0; }, 8'000)) {
                ::kill(helper, SIGKILL);
                waitpid(helper, &status, 0);
            }
        }
        if (limited)
            prlimit(window, RLIMIT_NOFILE, &files, nullptr);
        check(step, action);
        if (!failures_.isEmpty())
            break;
    }
    std::printf("\n");
    // Every window closes, and its program ends with status 0.
    closeOthers(0);
    for (Start& start : starts_) {
        if (start.process->state() == QProcess::NotRunning)
            continue;
        ::kill(static_cast<pid_t>(start.process->processId()), SIGCONT);
        if (!start.process->waitForFinished(10'000)) {
            fail(u"a window's program did not end after its window closed"_s);
            start.process->kill();
            start.process->waitForFinished();
        } else if (start.process->exitCode() != 0) {
            fail(u"a window's program ended with status %1"_s.arg(start.process->exitCode()));
        }
    }
    return failures_;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    std::vector<quint32> seeds;
    for (int i = 1; i < argc; ++i)
        seeds.push_back(static_cast<quint32>(QByteArray(argv[i]).toULong()));
    if (seeds.empty())
        for (int i = 0; i < 3; ++i)
            seeds.push_back(QRandomGenerator::global()->bounded(1'000'000U));
    const test_support::VirtualDisplay display;
    if (display.name().isEmpty()) {
        std::fputs("handoff_schedules: Xvfb did not start\n", stderr);
        return 2;
    }
    test_support::XClient client(display.name());
    int failed = 0;
    QElapsedTimer took;
    took.start();
    for (const quint32 seed : seeds) {
        const QStringList failures = Schedule(seed, display.name(), client).run();
        for (const QString& failure : failures)
            std::fprintf(stderr, "FAIL %s\n", qPrintable(failure));
        failed += failures.isEmpty() ? 0 : 1;
    }
    std::printf("%zu schedules, %d failed, %.1f s\n", seeds.size(), failed, double(took.elapsed()) / 1000);
    return failed == 0 ? 0 : 1;
}
