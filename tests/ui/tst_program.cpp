// The program as users start it: its command line and the display it needs.
// Runs the real executable.
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "vantrel/version.h"

using namespace Qt::StringLiterals;

namespace {

// The whole stderr of every display failure: rows anchor it at both ends and
// serverThatWantsACookie compares it exactly, so any further line on stderr fails them.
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
    Program(const QStringList& arguments, const QStringList& environment)
    {
        // Keeps the rest of the test's environment but drops each variable that could lead the
        // program to the test's own display, so rows meant to have none cannot find it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"XAUTHORITY"_s})
            env.remove(name);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime_.path());  // else Qt warns on stderr
        for (const QString& setting : environment)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        setProcessEnvironment(env);
        start(QStringLiteral(VANTREL_PROGRAM), arguments);
    }

    // Waits for the end; a program that does not end fails the test.
    Run finish()
    {
        // A timeout and a crash both count as not ended; the -1 then matches no expected status,
        // so the row fails.
        const bool ended = waitForFinished(30'000) && exitStatus() == QProcess::NormalExit;
        if (!ended)
            kill();
        return {ended ? exitCode() : -1, QString::fromLocal8Bit(readAllStandardOutput()),
                QString::fromLocal8Bit(readAllStandardError())};
    }

private:
    QTemporaryDir runtime_;
};

// A display number that no X server uses.
QString unusedDisplay()
{
    // Counts up from 7391 and skips any number with an X socket or lock file: if X7391 exists,
    // ":7392" is tried next.
    int n = 7391;
    while (QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(n)) || QFile::exists(u"/tmp/.X%1-lock"_s.arg(n)))
        ++n;
    return u":%1"_s.arg(n);
}

// A virtual X server on a display of its own choosing.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QStringList& options = {})
    {
        // -displayfd 1 makes Xvfb choose a free display itself and write its number to standard
        // output.
        server_.start(u"Xvfb"_s, QStringList{u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s,
                                             u"0"_s, u"800x600x24"_s} +
                                     options);
        // Waits up to 20 s for that number: "99" gives ":99", and nothing written leaves name_
        // empty.
        if (server_.waitForReadyRead(20'000))
            name_ = u":"_s + QString::fromLatin1(server_.readLine()).trimmed();
    }
    ~VirtualDisplay()
    {
        server_.terminate();
        server_.waitForFinished();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    [[nodiscard]] const QString& name() const { return name_; }  // empty when it did not start

private:
    QProcess server_;
    QString name_;
};

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void serverThatWantsACookie();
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
    // '.' does not cross line ends, hence (.|\n)* to reach --version on a later line.
    QTest::newRow("--help") << QStringList{u"--help"_s} << QStringList() << 0
                            << u"^Usage: .*vantrel \\[options\\]\\n(.|\\n)*--version"_s << u"^$"_s;
    // No display, or one that cannot be used: one line of advice, status 1.
    QTest::newRow("no display") << QStringList() << QStringList() << 1 << u"^$"_s << hint;
    QTest::newRow("DISPLAY with no server") << QStringList() << QStringList{u"DISPLAY="_s + unusedDisplay()} << 1
                                            << u"^$"_s << hint;
    QTest::newRow("DISPLAY naming nothing") << QStringList() << QStringList{u"DISPLAY=nonsense"_s} << 1 << u"^$"_s
                                            << hint;
    QTest::newRow("WAYLAND_DISPLAY with no compositor")
        << QStringList() << QStringList{u"WAYLAND_DISPLAY=vantrel-test-none"_s} << 1 << u"^$"_s << hint;
    QTest::newRow("a platform that does not exist") << QStringList() << QStringList{u"QT_QPA_PLATFORM=bogus"_s} << 1
                                                    << u"^$"_s << hint;
    // Misuse: status 2.
    QTest::newRow("an unknown option") << QStringList{u"--bogus"_s} << QStringList{u"QT_QPA_PLATFORM=offscreen"_s}
                                       << 2 << u"^$"_s << u"^vantrel: Unknown option 'bogus'\\.\\n"_s;
    // Both misuse rows set the offscreen platform, which needs no server, so only the misuse can
    // end the program. The row after this one gives no environment at all: status 2, not 1, shows
    // that -platform offscreen was taken by Qt and gave the display, while --bogus was still
    // refused.
    QTest::newRow("an argument") << QStringList{u"http://srv/f.zip"_s} << QStringList{u"QT_QPA_PLATFORM=offscreen"_s}
                                 << 2 << u"^$"_s << u"^vantrel: takes no arguments: http://srv/f.zip\\n"_s;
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
    // match() searches anywhere in the text, so only a pattern's own anchors pin its ends; on
    // failure the actual stream is printed.
    QVERIFY2(QRegularExpression(out).match(run.out).hasMatch(), qPrintable(u"stdout: "_s + run.out));
    QVERIFY2(QRegularExpression(err).match(run.err).hasMatch(), qPrintable(u"stderr: "_s + run.err));
}

void ProgramTest::serverThatWantsACookie()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty() || QStandardPaths::findExecutable(u"xauth"_s).isEmpty())
        QSKIP("needs Xvfb and xauth (scripts/install-deps.sh)");
    // Declared before display, so it is removed only after the Xvfb reading its cookie file has
    // ended.
    const QTemporaryDir dir;
    const QString cookies = dir.filePath(u"cookies"_s);
    // 64 random bits in hex, padded to 16 digits (0xABC gives "0000000000000abc"); written twice,
    // the 32 digits make a 16-byte key.
    const QString cookie = QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0');
    QCOMPARE(QProcess::execute(u"xauth"_s, {u"-q"_s, u"-f"_s, cookies, u"add"_s, u":0"_s, u"."_s, cookie + cookie}),
             0);
    // With -auth, Xvfb admits only clients that present a cookie from that file.
    const VirtualDisplay display({u"-auth"_s, cookies});
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");

    // The user's session has no cookie for it.
    Program program({}, {u"DISPLAY="_s + display.name(), u"XAUTHORITY="_s + dir.filePath(u"none"_s)});
    // XAUTHORITY names a file in dir that is never created, so the program has no cookie to offer
    // and the server refuses it.
    const Run run = program.finish();
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, NO_DISPLAY_HINT);
}

// No QApplication is made: the test only starts and watches other processes.
QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"
