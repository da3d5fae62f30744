// One window per user and display: later starts hand their links to it over
// a local socket that only the same user can reach.
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <QScopeGuard>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "SingleWindow.h"
#include "socket_flood.h"
#include "vantrel/app/opening.h"

using namespace Qt::StringLiterals;
using vantrel::Handoff;
using vantrel::handOff;
using vantrel::WindowSocket;

namespace {

// What the window was handed, once the event loop has delivered it.
struct Receiver {
    QStringList received;
    int tooLong = 0;
    WindowSocket socket{[this](Handoff result, const QString& links) {
        if (result == Handoff::TooLong)
            ++tooLong;
        else
            received << links;
    }};
};

// A hand-off from another thread, as another program would make it, while
// this one's event loop serves the window's side.
Handoff handOffMeanwhile(const QString& path, const QString& links, int timeoutMs = 10'000)
{
    auto future = QtConcurrent::run([&] { return handOff(path, links, timeoutMs); });
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

// Sends raw bytes and returns the window's one-byte answer, empty if none.
QByteArray sendRaw(const QString& path, const QByteArray& bytes)
{
    auto future = QtConcurrent::run([&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(5'000))
            return QByteArray("no connection");
        socket.write(bytes);
        socket.waitForReadyRead(5'000);
        return socket.readAll();
    });
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), std::min(sizeof address.sun_path - 1, std::size_t(name.size())));
    return address;
}

QByteArray header(quint32 tag, quint32 size);

// The window process's resident memory, in bytes.
qint64 residentBytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

QByteArray header(quint32 tag, quint32 size)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(tag, bytes.data());
    qToLittleEndian(size, bytes.data() + 4);
    return bytes;
}

}  // namespace

class SingleWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        dir_.emplace();  // a fresh, private one for each test
        QVERIFY(dir_->isValid());
    }
    void linksArriveAsTheyWereGiven_data();
    void linksArriveAsTheyWereGiven();
    void longerLinksAreRefusedAndTheWindowSaysSo();
    void otherMessagesAreRefused_data();
    void otherMessagesAreRefused();
    void withoutAWindowNothingIsHanded();
    void aStartThatGaveUpIsNotShown();
    void aSocketThatAnswersIsKept();
    void aFloodOfConnectionsIsBounded_data();
    void aFloodOfConnectionsIsBounded();
    void aHeaderThatClaimsTooMuchIsNotBelieved();
    void silentConnectionsMakeWay();
    void stalledConnectionsMakeWayOnceTheirStartsGaveUp();
    void outOfFilesTheSocketStays();
    void aSocketLeftBehindIsReplaced();
    void aWindowRemovesOnlyItsOwnSocket();
    void aWindowWhoseSocketIsGoneListensAgain_data();
    void aWindowWhoseSocketIsGoneListensAgain();
    void onlyTheUserCanConnect();
    void theSocketLivesInAPrivateFolder();

private:
    QString path() const { return dir_->filePath(u"window"_s); }
    std::optional<QTemporaryDir> dir_;
};

void SingleWindowTest::linksArriveAsTheyWereGiven_data()
{
    QTest::addColumn<QString>("links");
    QTest::newRow("a link") << u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_s;
    QTest::newRow("none: come forward") << QString();
    QTest::newRow("an option") << u"--help"_s;
    QTest::newRow("quotes and blanks") << u"thunder://\"a b\" & del x\n'c'"_s;
    QTest::newRow("a lone surrogate") << QString(u"qqdl://\xD800x"_s);
    QTest::newRow("a megabyte") << QString(1'000'000, u'\xFFFF');
    QTest::newRow("all the window takes") << QString(vantrel::app::MAX_OPENED_TEXT, u'a');
}

void SingleWindowTest::linksArriveAsTheyWereGiven()
{
    QFETCH(QString, links);
    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    QCOMPARE(handOffMeanwhile(path(), links), Handoff::Taken);
    QTRY_COMPARE(window.received.size(), 1);
    QCOMPARE(window.received.front().size(), links.size());
    QVERIFY(window.received.front() == links);
}

void SingleWindowTest::longerLinksAreRefusedAndTheWindowSaysSo()
{
    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    QCOMPARE(handOffMeanwhile(path(), QString(vantrel::app::MAX_OPENED_TEXT + 1, u'a')), Handoff::TooLong);
    QTRY_COMPARE(window.tooLong, 1);
    QVERIFY(window.received.isEmpty());
}

void SingleWindowTest::otherMessagesAreRefused_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("another tag") << header(0x12345678, 2) + "a\0"_ba
                                 << "R"_ba;
    QTest::newRow("an odd size") << header(vantrel::app::HANDOFF_TAG, 3) + "abc"_ba
                                 << "R"_ba;
    // Too long: refused once one unit more than the window takes has come, which it does not keep.
    const QByteArray proof((vantrel::app::MAX_OPENED_TEXT + 1) * 2, 'a');
    QTest::newRow("too long") << header(vantrel::app::HANDOFF_TAG, vantrel::app::MAX_HANDOFF_SIZE) + proof << "L"_ba;
    QTest::newRow("the largest size there is") << header(vantrel::app::HANDOFF_TAG, 0xFFFF'FFFE) + proof << "L"_ba;
}

void SingleWindowTest::otherMessagesAreRefused()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, answer);
    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    QCOMPARE(sendRaw(path(), message), answer);
    QTest::qWait(50);
    QVERIFY(window.received.isEmpty());
    // The window still takes the next start's links.
    QCOMPARE(handOffMeanwhile(path(), u"x"_s), Handoff::Taken);
}

void SingleWindowTest::withoutAWindowNothingIsHanded()
{
    QCOMPARE(handOff(path(), u"x"_s), Handoff::NoWindow);
}

void SingleWindowTest::aStartThatGaveUpIsNotShown()
{
    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    // The answer comes, but the start has gone: it showed the links itself.
    const QByteArray message = header(vantrel::app::HANDOFF_TAG, 2) + "x\0"_ba;
    QCOMPARE(sendRaw(path(), message), "T"_ba);
    QTest::qWait(100);
    QVERIFY(window.received.isEmpty());
    QCOMPARE(window.socket.connections(), 0);
}

void SingleWindowTest::aSocketThatAnswersIsKept()
{
    Receiver first;
    QCOMPARE(first.socket.listen(path()), WindowSocket::Listening::Yes);
    Receiver second;
    QCOMPARE(second.socket.listen(path()), WindowSocket::Listening::Elsewhere);
    QCOMPARE(handOffMeanwhile(path(), u"x"_s), Handoff::Taken);
    QTRY_COMPARE(first.received, QStringList{u"x"_s});
    QVERIFY(second.received.isEmpty());
}

void SingleWindowTest::aFloodOfConnectionsIsBounded_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("bytes");
    QTest::newRow("1,100 idle") << 1'100 << 0;
    QTest::newRow("200 sending just under 2 MiB") << 200 << int(vantrel::app::MAX_OPENED_TEXT * 2 - 2);
}

void SingleWindowTest::aFloodOfConnectionsIsBounded()
{
    QFETCH(int, count);
    QFETCH(int, bytes);
    // Few files, as a window started with a low limit has.
    rlimit files{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlimit saved = files;
    files.rlim_cur = 256;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &files), 0);
    const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_NOFILE, &saved); });

    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    const qint64 before = residentBytes();
    const pid_t child = test_support::flood(QFile::encodeName(path()).toStdString(), vantrel::app::HANDOFF_TAG,
                                            vantrel::app::MAX_OPENED_TEXT * 2, count, std::size_t(bytes), 4'000);
    QVERIFY(child > 0);
    int most = 0;
    qint64 largest = 0;
    std::size_t held = 0;
    int status = -1;
    while (waitpid(child, &status, WNOHANG) == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        most = std::max(most, window.socket.connections());
        held = std::max(held, window.socket.bytesHeld());
        largest = std::max(largest, residentBytes());
    }
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);  // every connection was made
    QVERIFY2(most <= vantrel::app::MAX_HANDOFF_CONNECTIONS, qPrintable(QString::number(most)));
    const std::size_t cap =
        vantrel::app::MAX_HANDOFF_CONNECTIONS * vantrel::app::HANDOFF_BYTES_EACH + vantrel::app::HANDOFF_BYTES_SHARED;
    QVERIFY2(held <= cap, qPrintable(QString::number(held)));
    // What the window holds, Qt's buffers and the allocator's slack: far
    // from the 200 × 2 MiB it was sent.
    if (!test_support::MEMORY_IS_SANITIZED)
        QVERIFY2(largest - before < 48 << 20, qPrintable(QString::number((largest - before) >> 20) + u" MiB"_s));
    QVERIFY(window.received.isEmpty());

    // Then a start's links still reach the window.
    // Those it could not read further end when their starts would have given up.
    QTRY_COMPARE_WITH_TIMEOUT(window.socket.connections(), 0, vantrel::app::HANDOFF_CONNECTION_MS + 2'000);
    QCOMPARE(handOffMeanwhile(path(), u"x"_s), Handoff::Taken);
    QTRY_COMPARE(window.received, QStringList{u"x"_s});
}

// A header that announces more than the window takes, and a byte after the
// answer had there been one: no answer, nothing handed, the window goes on.
void SingleWindowTest::aHeaderThatClaimsTooMuchIsNotBelieved()
{
    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    QByteArray answer;
    auto future = QtConcurrent::run([&] {
        QLocalSocket socket;
        socket.connectToServer(path());
        if (!socket.waitForConnected(5'000))
            return;
        socket.write(header(vantrel::app::HANDOFF_TAG, 0x7FFF'FFFE));
        socket.waitForReadyRead(1'500);
        answer = socket.readAll();
        socket.write("K");
        socket.waitForBytesWritten(1'000);
        socket.waitForDisconnected(6'000);
    });
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCOMPARE(answer, QByteArray());
    QTest::qWait(100);
    QCOMPARE(window.tooLong, 0);
    QVERIFY(window.received.isEmpty());
    QCOMPARE(window.socket.connections(), 0);
    QCOMPARE(handOffMeanwhile(path(), u"x"_s), Handoff::Taken);
    QTRY_COMPARE(window.received, QStringList{u"x"_s});
}

// More connections that say nothing than the window has places for, and
// more coming, three a second: a start still hands its links over, at once,
// and those that keep silent go within a second or so.
void SingleWindowTest::silentConnectionsMakeWay()
{
    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    const pid_t child = test_support::holdSilent(QFile::encodeName(path()).toStdString(),
                                                 vantrel::app::MAX_HANDOFF_CONNECTIONS + 8, 300, 4'000);
    QVERIFY(child > 0);
    QTRY_COMPARE(window.socket.connections(), vantrel::app::MAX_HANDOFF_CONNECTIONS);
    QElapsedTimer took;
    took.start();
    QCOMPARE(handOffMeanwhile(path(), u"x"_s), Handoff::Taken);
    QVERIFY2(took.elapsed() < 1'000, qPrintable(QString::number(took.elapsed())));
    QTRY_COMPARE(window.received, QStringList{u"x"_s});
    // Those that keep silent are dropped; a few new ones hold a place each for a second.
    QTRY_VERIFY_WITH_TIMEOUT(window.socket.connections() <= 5, 2'000);
    int status = -1;
    while (waitpid(child, &status, WNOHANG) == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

// Connections that sent a header and stall hold their places only until
// their starts would have given up: then a start's takes the oldest one's.
void SingleWindowTest::stalledConnectionsMakeWayOnceTheirStartsGaveUp()
{
    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    const pid_t child = test_support::flood(QFile::encodeName(path()).toStdString(), vantrel::app::HANDOFF_TAG, 100,
                                            vantrel::app::MAX_HANDOFF_CONNECTIONS + 8, 0, 8'000);
    QVERIFY(child > 0);
    QTRY_COMPARE(window.socket.connections(), vantrel::app::MAX_HANDOFF_CONNECTIONS);
    QTest::qWait(500);  // until each has sent its header
    QCOMPARE(handOffMeanwhile(path(), u"x"_s, 1'000), Handoff::NoAnswer);
    QTest::qWait(vantrel::app::HANDOFF_ANSWER_MS);
    QCOMPARE(handOffMeanwhile(path(), u"y"_s), Handoff::Taken);
    QTRY_COMPARE(window.received, QStringList{u"y"_s});
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

void SingleWindowTest::outOfFilesTheSocketStays()
{
    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    // Every file this process may open is open: the window cannot take the
    // next connection. A start meanwhile still finds the window's socket,
    // connects, and does not take its place.
    std::vector<int> fillers;
    for (int fd; (fd = dup(STDIN_FILENO)) >= 0;)
        fillers.push_back(fd);
    const auto releaseFillers = [&] {
        for (const int fd : fillers)
            close(fd);
        fillers.clear();
    };
    const auto atEnd = qScopeGuard(releaseFillers);
    const pid_t child = fork();
    if (child == 0) {
        for (const int fd : fillers)
            close(fd);
        const sockaddr_un address = addressOf(path());
        for (int i = 0; i < 20; ++i) {  // two seconds of them
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                _exit(1);
            close(fd);
            usleep(100'000);
        }
        _exit(0);
    }
    int status = -1;
    while (waitpid(child, &status, WNOHANG) == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QVERIFY(QFile::exists(path()));
    }
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    releaseFillers();
    // Files again: it takes links, on the socket it always had.
    QCOMPARE(handOffMeanwhile(path(), u"x"_s), Handoff::Taken);
    QTRY_COMPARE(window.received, QStringList{u"x"_s});
}

void SingleWindowTest::aSocketLeftBehindIsReplaced()
{
    {
        // A socket file with nobody listening, as a program that was killed leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(path());
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    QCOMPARE(handOff(path(), u"x"_s), Handoff::NoWindow);
    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    QCOMPARE(handOffMeanwhile(path(), u"x"_s), Handoff::Taken);
}

// The first window's socket file is removed, and a second window listens in
// its place: the first, closed, leaves the second's alone.
void SingleWindowTest::aWindowRemovesOnlyItsOwnSocket()
{
    auto first = std::make_unique<Receiver>();
    QCOMPARE(first->socket.listen(path()), WindowSocket::Listening::Yes);
    QVERIFY(QFile::remove(path()));
    Receiver second;
    QCOMPARE(second.socket.listen(path()), WindowSocket::Listening::Yes);
    first.reset();
    QVERIFY(QFile::exists(path()));
    QCOMPARE(handOffMeanwhile(path(), u"x"_s), Handoff::Taken);
    QTRY_COMPARE(second.received, QStringList{u"x"_s});
    // Its socket stays its own, as its own check finds it.
    QTest::qWait(1'500);
    QCOMPARE(handOffMeanwhile(path(), u"y"_s), Handoff::Taken);
    QTRY_COMPARE(second.received, (QStringList{u"x"_s, u"y"_s}));
}

void SingleWindowTest::aWindowWhoseSocketIsGoneListensAgain_data()
{
    QTest::addColumn<int>("replacement");
    QTest::newRow("removed") << 0;
    QTest::newRow("replaced by a socket nobody listens on") << 1;
    QTest::newRow("replaced by a file") << 2;
}

void SingleWindowTest::aWindowWhoseSocketIsGoneListensAgain()
{
    QFETCH(int, replacement);
    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    QVERIFY(QFile::remove(path()));
    if (replacement == 1) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(path());
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    } else if (replacement == 2) {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(handOff(path(), QString()), Handoff::NoWindow);
    // Within a second or two, as it looks every second.
    QTRY_VERIFY_WITH_TIMEOUT(handOffMeanwhile(path(), QString()) == Handoff::Taken, 3'000);
    QCOMPARE(handOffMeanwhile(path(), u"x"_s), Handoff::Taken);
    QTRY_COMPARE(window.received.last(), u"x"_s);
}

void SingleWindowTest::onlyTheUserCanConnect()
{
    Receiver window;
    QCOMPARE(window.socket.listen(path()), WindowSocket::Listening::Yes);
    struct stat status {};
    QCOMPARE(stat(QFile::encodeName(path()).constData(), &status), 0);
    QCOMPARE(status.st_mode & 077, 0U);

    if (geteuid() != 0)
        QSKIP("trying another user needs root");
    // Another user, with the folders open to everyone on the way.
    QCOMPARE(chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(path());
        _exit(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 1 : 0);
    }
    int result = -1;
    QCOMPARE(waitpid(child, &result, 0), child);
    QVERIFY(WIFEXITED(result));
    QCOMPARE(WEXITSTATUS(result), 0);
}

void SingleWindowTest::theSocketLivesInAPrivateFolder()
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_->path()));
    // The platform is offscreen here: its path in the private folder.
    const QString path = vantrel::windowSocketPath();
    QVERIFY2(path.startsWith(dir_->path() + u"/vantrel-"_s), qPrintable(path));

    // A folder others can enter is not used.
    QCOMPARE(chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
    QVERIFY(!vantrel::windowSocketPath().startsWith(dir_->path()));
}

QTEST_MAIN(SingleWindowTest)
#include "tst_singlewindow.moc"
