// One window per user and display: later starts hand their links to it over
// a local socket that only the same user can reach.
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "SingleWindow.h"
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
Handoff handOffMeanwhile(const QString& path, const QString& links)
{
    auto future = QtConcurrent::run([&] { return handOff(path, links, 10'000); });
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
    void aSocketLeftBehindIsReplaced();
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
    QVERIFY(window.socket.listen(path()));
    QCOMPARE(handOffMeanwhile(path(), links), Handoff::Taken);
    QTRY_COMPARE(window.received.size(), 1);
    QCOMPARE(window.received.front().size(), links.size());
    QVERIFY(window.received.front() == links);
}

void SingleWindowTest::longerLinksAreRefusedAndTheWindowSaysSo()
{
    Receiver window;
    QVERIFY(window.socket.listen(path()));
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
    // Too long: refused on its header alone, which is what the window needs to say why.
    QTest::newRow("too long") << header(vantrel::app::HANDOFF_TAG, vantrel::app::MAX_HANDOFF_SIZE) << "L"_ba;
    QTest::newRow("the largest size there is") << header(vantrel::app::HANDOFF_TAG, 0xFFFF'FFFE) << "L"_ba;
}

void SingleWindowTest::otherMessagesAreRefused()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, answer);
    Receiver window;
    QVERIFY(window.socket.listen(path()));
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
    QVERIFY(window.socket.listen(path()));
    QCOMPARE(handOffMeanwhile(path(), u"x"_s), Handoff::Taken);
}

void SingleWindowTest::onlyTheUserCanConnect()
{
    Receiver window;
    QVERIFY(window.socket.listen(path()));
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
