// The program as users start it: its command line, the display it needs and
// how it ends. Runs the real executable; the window tests run it on a virtual
// X server and act on its window as another X client.
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <memory>

#include "socket_flood.h"
#include "x_display.h"
#include "vantrel/app/opening.h"

#include "vantrel/version.h"

using namespace Qt::StringLiterals;
using test_support::VirtualDisplay;
using test_support::XClient;

namespace {

const QString NO_DISPLAY_HINT = u"vantrel: no display to show the window on; start it inside a desktop session, "
                                "or under a virtual one: xvfb-run -a vantrel\n"_s;

struct Run {
    int exitCode;
    QString out;
    QString err;
};

// Starts the program with `arguments` and nothing of the test's display in
// its environment but `environment` ("NAME=value").
class Program : public QProcess {
public:
    // `wrapper` runs the program: a command and its arguments before it.
    Program(const QStringList& arguments, const QStringList& environment, const QStringList& wrapper = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"XAUTHORITY"_s})
            env.remove(name);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime_.path());  // else Qt warns on stderr
        for (const QString& setting : environment)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        setProcessEnvironment(env);
        if (wrapper.isEmpty())
            start(QStringLiteral(VANTREL_PROGRAM), arguments);
        else
            start(wrapper.front(), wrapper.mid(1) + QStringList{QStringLiteral(VANTREL_PROGRAM)} + arguments);
    }

    void signal(int number) const { ::kill(static_cast<pid_t>(processId()), number); }

    // Waits for the end; a program that does not end fails the test.
    Run finish()
    {
        // A program that ended while the test waited for something else has ended.
        const bool ended =
            (state() == QProcess::NotRunning || waitForFinished(30'000)) && exitStatus() == QProcess::NormalExit;
        if (!ended)
            kill();
        return {ended ? exitCode() : -1, QString::fromLocal8Bit(readAllStandardOutput()),
                QString::fromLocal8Bit(readAllStandardError())};
    }

private:
    QTemporaryDir runtime_;
};

// The window's socket and lock file in a runtime folder.
QStringList socketsIn(const QTemporaryDir& runtime)
{
    return QDir(runtime.path()).entryList({u"vantrel-*"_s}, QDir::System).filter(QRegularExpression(u"^[^.]*$"_s));
}

bool lockIn(const QTemporaryDir& runtime)
{
    return !QDir(runtime.path()).entryList({u"vantrel-*.lock"_s}, QDir::Files).isEmpty();
}

// A process's resident memory, in bytes.
qint64 residentBytes(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

const QString LINK_A = u"thunder://QUFodHRwOi8vc3J2L2EuemlwWlo="_s;  // http://srv/a.zip
const QString LINK_B = u"thunder://QUFodHRwOi8vc3J2L2IuemlwWlo="_s;
const QString LINK_C = u"thunder://QUFodHRwOi8vc3J2L2MuemlwWlo="_s;

// A display number that no X server uses.
QString unusedDisplay()
{
    int n = 7391;
    while (QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(n)) || QFile::exists(u"/tmp/.X%1-lock"_s.arg(n)))
        ++n;
    return u":%1"_s.arg(n);
}

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void serverThatWantsACookie();
    void laterStartsHandTheirLinksToTheWindow();
    void aSlowFirstStartLeavesOneReachableWindow();
    void linksStartedTogetherAllShow();
    void aHungWindowLeavesTheLinkToALaterStart();
    void aStoppedWindowWithAFullQueueIsLeftInTime();
    void aFloodOfConnectionsLeavesTheWindowReachable();
    void endsWithItsWindow_data();
    void endsWithItsWindow();
};

void ProgramTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");  // a pattern
    QTest::addColumn<QString>("err");  // a pattern

    const QString version = QRegularExpression::escape(u"Vantrel " VANTREL_VERSION "\n"_s);
    const QString hint = u"^"_s + QRegularExpression::escape(NO_DISPLAY_HINT) + u"$"_s;
    // Help and version need no display.
    QTest::newRow("--version") << QStringList{u"--version"_s} << QStringList() << 0 << u"^"_s + version + u"$"_s
                               << u"^$"_s;
    QTest::newRow("-v") << QStringList{u"-v"_s} << QStringList() << 0 << u"^"_s + version + u"$"_s << u"^$"_s;
    QTest::newRow("--help")
        << QStringList{u"--help"_s} << QStringList() << 0
        << u"^Usage: .*vantrel \\[options\\] \\[--\\] \\[LINK...\\]\\n(.|\\n)*qqdl://(.|\\n)*--version"_s << u"^$"_s;
    // No display, or one that cannot be used: one line of advice, status 1.
    QTest::newRow("no display") << QStringList() << QStringList() << 1 << u"^$"_s << hint;
    QTest::newRow("DISPLAY with no server")
        << QStringList() << QStringList{u"DISPLAY="_s + unusedDisplay()} << 1 << u"^$"_s << hint;
    QTest::newRow("DISPLAY naming nothing")
        << QStringList() << QStringList{u"DISPLAY=nonsense"_s} << 1 << u"^$"_s << hint;
    QTest::newRow("WAYLAND_DISPLAY with no compositor")
        << QStringList() << QStringList{u"WAYLAND_DISPLAY=vantrel-test-none"_s} << 1 << u"^$"_s << hint;
    QTest::newRow("a platform that does not exist")
        << QStringList() << QStringList{u"QT_QPA_PLATFORM=bogus"_s} << 1 << u"^$"_s << hint;
    // Misuse: status 2.
    QTest::newRow("an unknown option") << QStringList{u"--bogus"_s} << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << 2
                                       << u"^$"_s << u"^vantrel: Unknown option 'bogus'\\.\\n"_s;
    // After "--", everything is a link, even what reads as an option.
    QTest::newRow("options before the links")
        << QStringList{u"--bogus"_s, u"--"_s, u"--help"_s} << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << 2
        << u"^$"_s << u"^vantrel: Unknown option 'bogus'\\.\\n"_s;
    // Qt's own options are Qt's: -platform is taken, and gives the display.
    QTest::newRow("Qt's options are not the program's")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"--bogus"_s} << QStringList() << 2 << u"^$"_s
        << u"^vantrel: Unknown option 'bogus'\\.\\n"_s;
}

void ProgramTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    Program program(arguments, environment);
    const Run run = program.finish();
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QRegularExpression(out).match(run.out).hasMatch(), qPrintable(u"stdout: "_s + run.out));
    QVERIFY2(QRegularExpression(err).match(run.err).hasMatch(), qPrintable(u"stderr: "_s + run.err));
}

void ProgramTest::serverThatWantsACookie()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty() || QStandardPaths::findExecutable(u"xauth"_s).isEmpty())
        QSKIP("needs Xvfb and xauth (scripts/install-deps.sh)");
    const QTemporaryDir dir;
    const QString cookies = dir.filePath(u"cookies"_s);
    const QString cookie = QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0');
    QFile(cookies).open(QIODevice::WriteOnly);  // xauth complains of a file that does not exist yet
    QCOMPARE(QProcess::execute(u"xauth"_s, {u"-q"_s, u"-f"_s, cookies, u"add"_s, u":0"_s, u"."_s, cookie + cookie}), 0);
    const VirtualDisplay display({u"-auth"_s, cookies});
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");

    // The user's session has no cookie for it.
    Program program({}, {u"DISPLAY="_s + display.name(), u"XAUTHORITY="_s + dir.filePath(u"none"_s)});
    const Run run = program.finish();
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, NO_DISPLAY_HINT);
}

void ProgramTest::laterStartsHandTheirLinksToTheWindow()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
        QSKIP("needs Xvfb (scripts/install-deps.sh)");
    const VirtualDisplay display;
    const VirtualDisplay other;
    QVERIFY2(!display.name().isEmpty() && !other.name().isEmpty(), "Xvfb did not start");
    XClient client(display.name());
    QVERIFY(client.connected());
    const QTemporaryDir runtime;
    const QStringList environment{u"DISPLAY="_s + display.name(), u"XDG_RUNTIME_DIR="_s + runtime.path()};

    Program first({u"--"_s, u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_s}, environment);
    QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 1, 30'000);
    const xcb_window_t window = client.programWindows().front();

    // A link, one that reads as an option, and none: each goes to the open
    // window, and the start ends at once, saying nothing.
    for (const QStringList& arguments : {QStringList{u"--"_s, u"qqdl://aHR0cDovL3Nydi9mLnppcA=="_s},
                                         QStringList{u"--"_s, u"--version"_s}, QStringList()}) {
        Program later(arguments, environment);
        const Run run = later.finish();
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QString());
        QVERIFY(client.programWindows().contains(window));
    }
    // No other main window: only the message that "--version" holds no address.
    QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 2, 10'000);
    // The same display named with its screen is the same window's.
    Program sameDisplay({u"--"_s, LINK_B}, {u"DISPLAY="_s + display.name() + u".0"_s, environment[1]});
    QCOMPARE(sameDisplay.finish().exitCode, 0);
    QTest::qWait(500);
    QCOMPARE(client.programWindows().size(), 2);

    // A session on another display has a window of its own.
    XClient otherClient(other.name());
    Program second({}, {u"DISPLAY="_s + other.name(), u"XDG_RUNTIME_DIR="_s + runtime.path()});
    QTRY_COMPARE_WITH_TIMEOUT(otherClient.programWindows().size(), 1, 30'000);
    otherClient.askToClose(otherClient.programWindows().front());
    QCOMPARE(second.finish().exitCode, 0);

    for (const xcb_window_t message : client.programWindows())
        if (message != window)
            client.askToClose(message);
    QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 1, 10'000);
    client.askToClose(window);
    QCOMPARE(first.finish().exitCode, 0);
}

// Closes every window of the program but `keep` (message boxes first, as
// they come), until only it is left.
void closeAllBut(XClient& client, xcb_window_t keep)
{
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto windows = client.programWindows();
            for (auto it = windows.rbegin(); it != windows.rend(); ++it)
                if (*it != keep)
                    client.askToClose(*it);
            QTest::qWait(200);
            return client.programWindows() == QList<xcb_window_t>{keep};
        }(),
        20'000);
}

void ProgramTest::aSlowFirstStartLeavesOneReachableWindow()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
        QSKIP("needs Xvfb (scripts/install-deps.sh)");
    const VirtualDisplay display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");
    XClient client(display.name());
    QVERIFY(client.connected());
    const QTemporaryDir runtime;
    const QStringList environment{u"DISPLAY="_s + display.name(), u"XDG_RUNTIME_DIR="_s + runtime.path()};

    // The first start stopped once it holds the lock, before it listens, as
    // a start without a font cache is slow there.
    Program first({u"--"_s, LINK_A}, environment);
    QDeadlineTimer limit(30'000);
    while (!lockIn(runtime) && !limit.hasExpired())
        usleep(500);
    first.signal(SIGSTOP);
    if (!socketsIn(runtime).isEmpty()) {
        first.signal(SIGCONT);
        first.kill();
        QSKIP("the first start listened before it could be stopped");
    }
    Program second({u"--"_s, LINK_B}, environment);
    Program third({u"--"_s, LINK_C}, environment);
    QTest::qWait(7'000);
    first.signal(SIGCONT);

    // Their lock waits ran out, and they went on looking for the window.
    QCOMPARE(second.finish().exitCode, 0);
    QCOMPARE(third.finish().exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 1, 10'000);
    const xcb_window_t window = client.programWindows().front();
    QCOMPARE(socketsIn(runtime).size(), 1);
    // It is the one that later starts reach.
    Program later({u"--"_s, LINK_A}, environment);
    QCOMPARE(later.finish().exitCode, 0);
    QTest::qWait(500);
    QCOMPARE(client.programWindows(), QList<xcb_window_t>{window});
    client.askToClose(window);
    QCOMPARE(first.finish().exitCode, 0);
}

// The window's output box, as the user copies it with its button (the
// message that says so closed again).
QByteArray copiedOutput(XClient& client, xcb_window_t window)
{
    client.click(window, 369 + 60, 147 + 10);  // 复制内容到剪贴板
    if (!QTest::qWaitFor([&] { return client.programWindows().size() > 1; }, 10'000))
        return "(no message that it copied)";
    const QByteArray copied = client.clipboard();
    closeAllBut(client, window);
    return copied;
}

// Three links opened at once, as a browser starts the program for three
// clicks: one window, with all three in it, each address on its link's line.
void ProgramTest::linksStartedTogetherAllShow()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
        QSKIP("needs Xvfb (scripts/install-deps.sh)");
    const VirtualDisplay display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");
    XClient client(display.name());
    QVERIFY(client.connected());
    const QTemporaryDir runtime;
    const QStringList environment{u"DISPLAY="_s + display.name(), u"XDG_RUNTIME_DIR="_s + runtime.path()};

    std::vector<std::unique_ptr<Program>> starts;
    for (const QString& link : {LINK_A, LINK_B, LINK_C})
        starts.push_back(std::make_unique<Program>(QStringList{u"--"_s, link}, environment));
    QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 1, 30'000);
    const xcb_window_t window = client.programWindows().front();
    // The two that handed their links over end.
    QTRY_COMPARE_WITH_TIMEOUT(std::count_if(starts.begin(), starts.end(),
                                            [](const auto& start) { return start->state() == QProcess::NotRunning; }),
                              2, 20'000);
    QByteArrayList lines = copiedOutput(client, window).split('\n');
    std::sort(lines.begin(), lines.end());
    QCOMPARE(lines, (QByteArrayList{"http://srv/a.zip", "http://srv/b.zip", "http://srv/c.zip"}));
    client.askToClose(window);
    for (const auto& start : starts)
        QCOMPARE(start->finish().exitCode, 0);
}

void ProgramTest::aHungWindowLeavesTheLinkToALaterStart()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
        QSKIP("needs Xvfb (scripts/install-deps.sh)");
    const VirtualDisplay display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");
    XClient client(display.name());
    QVERIFY(client.connected());
    const QTemporaryDir runtime;
    const QStringList environment{u"DISPLAY="_s + display.name(), u"XDG_RUNTIME_DIR="_s + runtime.path()};

    Program first({}, environment);
    QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 1, 30'000);
    const xcb_window_t window = client.programWindows().front();
    first.signal(SIGSTOP);

    // The window does not answer: the later start shows the link in a window
    // of its own, here with the message that it holds no address.
    Program later({u"--"_s, u"--version"_s}, environment);
    QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 3, 20'000);
    QVERIFY(client.programWindows().contains(window));
    QVERIFY(socketsIn(runtime).size() == 1);

    // The first window, back, does not show it again: it waited for the
    // start's word that it heard the answer.
    first.signal(SIGCONT);
    QTest::qWait(1'500);
    QCOMPARE(client.programWindows().size(), 3);
    closeAllBut(client, window);
    QCOMPARE(later.finish().exitCode, 0);
    client.askToClose(window);
    QCOMPARE(first.finish().exitCode, 0);
}

// A stopped window whose queue is full of connections: a later start gives up
// on it within its three seconds, says so in one line, and shows its link in
// a window of its own.
void ProgramTest::aStoppedWindowWithAFullQueueIsLeftInTime()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
        QSKIP("needs Xvfb (scripts/install-deps.sh)");
    const VirtualDisplay display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");
    XClient client(display.name());
    QVERIFY(client.connected());
    const QTemporaryDir runtime;
    const QStringList environment{u"DISPLAY="_s + display.name(), u"XDG_RUNTIME_DIR="_s + runtime.path()};

    Program first({}, environment);
    QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 1, 30'000);
    const xcb_window_t window = client.programWindows().front();
    QTRY_COMPARE(socketsIn(runtime).size(), 1);
    const std::string path = QFile::encodeName(QDir(runtime.path()).filePath(socketsIn(runtime).front())).toStdString();
    first.signal(SIGSTOP);
    const pid_t filler = test_support::fillQueue(path, 15'000);
    QTest::qWait(500);

    QElapsedTimer took;
    took.start();
    Program later({u"--"_s, LINK_B}, environment);
    // Its three seconds, and the time a start takes to show a window.
    QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 2, 8'000);
    const qint64 elapsed = took.elapsed();
    first.signal(SIGCONT);
    kill(filler, SIGKILL);
    int status = -1;
    waitpid(filler, &status, 0);
    closeAllBut(client, window);
    const Run run = later.finish();
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, u"vantrel: the window already open does not answer; the links open in a window of their own\n"_s);
    QVERIFY2(elapsed < 6'500, qPrintable(QString::number(elapsed)));
    client.askToClose(window);
    QCOMPARE(first.finish().exitCode, 0);
}

void ProgramTest::aFloodOfConnectionsLeavesTheWindowReachable()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty() || QStandardPaths::findExecutable(u"prlimit"_s).isEmpty())
        QSKIP("needs Xvfb and prlimit (scripts/install-deps.sh)");
    const VirtualDisplay display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");
    XClient client(display.name());
    QVERIFY(client.connected());
    const QTemporaryDir runtime;
    const QStringList environment{u"DISPLAY="_s + display.name(), u"XDG_RUNTIME_DIR="_s + runtime.path()};

    // Few files, soft and hard: the window runs out of them before its cap
    // of connections, and its server closes.
    Program first({}, environment, {u"prlimit"_s, u"--nofile=64:64"_s, u"--"_s});
    QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 1, 30'000);
    const xcb_window_t window = client.programWindows().front();
    QTRY_COMPARE(socketsIn(runtime).size(), 1);
    const std::string path = QFile::encodeName(QDir(runtime.path()).filePath(socketsIn(runtime).front())).toStdString();
    const qint64 before = residentBytes(first.processId());

    struct Flood {
        int count;
        std::size_t bytes;
    };
    qint64 largest = 0;
    bool socketStayed = true;
    for (const Flood flood : {Flood{1'100, 0}, Flood{200, vantrel::app::MAX_OPENED_TEXT * 2 - 2}}) {
        const pid_t child = test_support::flood(path, vantrel::app::HANDOFF_TAG, vantrel::app::MAX_OPENED_TEXT * 2,
                                                flood.count, flood.bytes, 5'000);
        int status = -1;
        while (waitpid(child, &status, WNOHANG) == 0) {
            largest = std::max(largest, residentBytes(first.processId()));
            // Out of files, the window keeps its socket: no start takes its place.
            socketStayed = socketStayed && socketsIn(runtime).size() == 1;
            QTest::qWait(20);
        }
        QVERIFY(WIFEXITED(status));
    }
    QVERIFY(socketStayed);
    // Its memory stays far from the 200 × 2 MiB it was sent.
    if (!test_support::MEMORY_IS_SANITIZED)
        QVERIFY2(largest - before < 64 << 20, qPrintable(QString::number((largest - before) >> 20) + u" MiB"_s));

    // Once those still open are dropped, a later start reaches the window.
    QTest::qWait(vantrel::app::HANDOFF_CONNECTION_MS + 1'000);
    Program later({u"--"_s, LINK_A}, environment);
    QCOMPARE(later.finish().exitCode, 0);
    QTest::qWait(500);
    QCOMPARE(client.programWindows(), QList<xcb_window_t>{window});
    client.askToClose(window);
    QCOMPARE(first.finish().exitCode, 0);
}

void ProgramTest::endsWithItsWindow_data()
{
    QTest::addColumn<bool>("destroyed");  // by another client, else closed by its close box
    QTest::addColumn<bool>("aboutOpen");
    QTest::newRow("close box") << false << false;
    QTest::newRow("destroyed by another client") << true << false;
    QTest::newRow("destroyed while the About window is open") << true << true;
}

void ProgramTest::endsWithItsWindow()
{
    QFETCH(bool, destroyed);
    QFETCH(bool, aboutOpen);
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
        QSKIP("needs Xvfb (scripts/install-deps.sh)");
    const VirtualDisplay display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");
    XClient client(display.name());
    QVERIFY(client.connected());

    Program program({}, {u"DISPLAY="_s + display.name()});
    QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 1, 30'000);
    const xcb_window_t window = client.programWindows().front();
    if (aboutOpen) {
        client.click(window, 369 + 60, 228 + 10);  // 关于本软件
        QTRY_COMPARE_WITH_TIMEOUT(client.programWindows().size(), 2, 10'000);
    }
    if (destroyed)
        client.destroy(window);
    else
        client.askToClose(window);

    const Run run = program.finish();
    QCOMPARE(run.exitCode, 0);
}

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"
