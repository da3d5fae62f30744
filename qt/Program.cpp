#include "Program.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "MainWindow.h"
#include "SingleWindow.h"
#include "vantrel/app/opening.h"
#include "vantrel/app/startup.h"
#include "vantrel/app/texts.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

const char NO_DISPLAY_HINT[] = "vantrel: no display to show the window on; start it inside a desktop session, "
                               "or under a virtual one: xvfb-run -a vantrel\n";

struct Options {
    QCommandLineOption help;
    QCommandLineOption version;
};

Options addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        u"Converts download addresses to and from Thunder and FlashGet links.\n\n"
        "Links given on the command line (thunder://, flashget:// or qqdl://, as a browser hands over a clicked\n"
        "one) are shown in the window, one a line, with their addresses. When the window is already open, they\n"
        "go to it and it comes to the front. Put -- before links that a program hands over, so that none is\n"
        "taken for an option."_s);
    parser.addPositionalArgument(u"links"_s, u"Links to read, one a line."_s, u"[--] [LINK...]"_s);
    return {parser.addHelpOption(), parser.addVersionOption()};
}

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// The value of a Qt option ("-platform NAME", "-display NAME") on the command line.
QString optionValue(int argc, char** argv, const char* option)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], option) == 0 || (argv[i][0] == '-' && std::strcmp(argv[i] + 1, option) == 0))
            return QString::fromLocal8Bit(argv[i + 1]);
    return {};
}

bool hasPlatformPlugin(const QString& file)
{
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms/"_s + file);
}

bool xServerAnswers(const QString& display)
{
    // A refusal is also printed by the X library: the hint says it in one line.
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
        dup2(nowhere, STDERR_FILENO);
        close(nowhere);
    }
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (savedStderr >= 0) {
        dup2(savedStderr, STDERR_FILENO);
        close(savedStderr);
    }
    return answers;
}

bool waylandCompositorListens()
{
    QString socket = qEnvironmentVariable("WAYLAND_DISPLAY", u"wayland-0"_s);
    if (!socket.startsWith(u'/'))
        socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + socket;
    return hasPlatformPlugin(u"libqwayland-generic.so"_s) && QFileInfo::exists(socket);
}

// Whether one of the platforms Qt would try can show a window: asked of the
// display itself before Qt starts, since Qt gives up on a missing one by
// aborting with several lines about plugins.
bool canShowWindows(int argc, char** argv)
{
    QString platforms = optionValue(argc, argv, "-platform");
    if (platforms.isEmpty())
        platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        platforms = qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"_s ? u"wayland;xcb"_s : u"xcb"_s;
    for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0);  // options follow a ":"
        if (name == u"xcb"_s) {
            QString display = optionValue(argc, argv, "-display");
            if (display.isEmpty())
                display = qEnvironmentVariable("DISPLAY");
            if (!display.isEmpty() && xServerAnswers(display))
                return true;
        } else if (name.startsWith(u"wayland"_s)) {
            if (waylandCompositorListens())
                return true;
        } else if (hasPlatformPlugin(u"libq"_s + name + u".so"_s)) {
            return true;  // offscreen, vnc, eglfs...: nothing to ask beforehand
        }
    }
    return false;
}

// When another X client destroys the main window, Qt carries on without it
// and the process would run on with no window; it ends as after a close.
class EndWhenDestroyed : public QObject, public QAbstractNativeEventFilter {
public:
    explicit EndWhenDestroyed(QWidget* window)
        : QObject(window)
        , window_(static_cast<xcb_window_t>(window->winId()))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~EndWhenDestroyed() override
    {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    EndWhenDestroyed(const EndWhenDestroyed&) = delete;
    EndWhenDestroyed& operator=(const EndWhenDestroyed&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
            reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_)
            QCoreApplication::exit(0);  // every event loop, an open About window's too
        return false;
    }

private:
    xcb_window_t window_;
};

// How long a start that finds no window goes on looking for the one that
// another start, holding the lock, is on its way to open, before it opens one
// itself: a first start without a font cache takes seconds.
constexpr int PATIENCE_MS = 15'000;

struct Reached {
    std::optional<int> status;  // the hand-off is over: the program ends with this
    bool listen = false;        // else a window of its own, listening for later starts when set
};

// Hands the links to the window open at `path`, if one is. When none is, it
// takes the lock that starts opening a window hold until it listens, and
// tries again; while another start holds it, until `patience` runs out.
Reached reachWindow(const QString& path, const QString& links, QLockFile& lock, bool& locked,
                    const QDeadlineTimer& patience)
{
    for (;;) {
        switch (handOff(path, links)) {
        case Handoff::Taken: return {0};
        case Handoff::TooLong:
            std::fputs("vantrel: the links are longer than the window takes (1,048,576 UTF-16 units); it says so\n",
                       stderr);
            return {1};
        // A link the user clicked is shown, here if not there.
        case Handoff::Refused:
            std::fputs("vantrel: the window already open refused the links; they open in a window of their own\n",
                       stderr);
            return {};
        case Handoff::NoAnswer:
            std::fputs("vantrel: the window already open does not answer; the links open in a window of their own\n",
                       stderr);
            return {};
        case Handoff::NoWindow:
            if (locked || patience.hasExpired())
                return {std::nullopt, true};
            locked = lock.tryLock(250);
            break;
        }
    }
}

}  // namespace

void describeApplication()
{
    QCoreApplication::setApplicationName(u"Vantrel"_s);
    const std::u16string version = app::programVersion();
    QCoreApplication::setApplicationVersion(QString::fromUtf16(version.data(), static_cast<qsizetype>(version.size())));
    QGuiApplication::setDesktopFileName(QStringLiteral(VANTREL_APP_ID));
}

int argumentsBeforeLinks(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0)
            return i;
    return argc;
}

QStringList argumentsFrom(int argc, const char* const* argv, int first)
{
    QStringList arguments;
    for (int i = first; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    return arguments;
}

bool asksForInformation(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    }
    return false;
}

CommandLine answerCommandLine(const QStringList& arguments, const QStringList& afterDashes)
{
    QCommandLineParser parser;
    const Options options = addOptions(parser);
    const bool parsed = parser.parse(arguments);
    // Help and version first: before Qt has taken out its own options, these
    // still read as unknown ones.
    if (parser.isSet(options.help) || parser.isSet(u"help-all"_s)) {  // Qt's own options need a display
        print(stdout, parser.helpText());
        return {0, {}};
    }
    if (parser.isSet(options.version)) {
        print(stdout, QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n');
        return {0, {}};
    }
    if (!parsed) {
        print(stderr, u"vantrel: "_s + parser.errorText() + u"\nTry 'vantrel --help'.\n"_s);
        return {2, {}};
    }
    return {std::nullopt, parser.positionalArguments() + afterDashes};
}

void setUpMemory()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops glibc from raising it as large blocks are
    // freed, which would move them back into the heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

std::unique_ptr<QApplication> openDisplay(int& argc, char** argv)
{
    if (!canShowWindows(argc, argv)) {
        std::fputs(NO_DISPLAY_HINT, stderr);
        return nullptr;
    }
    return std::make_unique<QApplication>(argc, argv);
}

Start startProgram(const QStringList& links)
{
    describeApplication();
    raiseOpenFileLimit();

    std::vector<std::u16string> arguments;
    arguments.reserve(static_cast<std::size_t>(links.size()));
    for (const QString& link : links)
        arguments.emplace_back(reinterpret_cast<const char16_t*>(link.utf16()), static_cast<std::size_t>(link.size()));
    const std::u16string text = app::linksFromArguments(arguments);
    const QString linesOfLinks = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));

    // Two starts at once: one opens the window, the other hands it its links.
    // A window that is open takes them without the lock: a start waits for
    // no other, only for the window, and at most HANDOFF_ANSWER_MS.
    const QString path = windowSocketPath();
    std::optional<QLockFile> lock;
    bool locked = false;
    Reached reached;
    if (!path.isEmpty()) {
        lock.emplace(path + u".lock"_s);
        QDeadlineTimer patience(PATIENCE_MS);
        reached = reachWindow(path, linesOfLinks, *lock, locked, patience);
        if (reached.status)
            return {nullptr, *reached.status};
    }

    // Only asks whether the converter exists: it opens on the first conversion.
    if (!app::systemHasGbk()) {
        std::fprintf(stderr, "vantrel: %.*s\n", static_cast<int>(app::NO_GBK_CONVERTER_LINE.size()),
                     app::NO_GBK_CONVERTER_LINE.data());
        QMessageBox::critical(
            nullptr, u"Vantrel"_s,
            QString::fromUtf16(app::NO_GBK_CONVERTER.data(), static_cast<qsizetype>(app::NO_GBK_CONVERTER.size())));
        return {nullptr, 1};
    }

    auto window = std::make_unique<MainWindow>();
    if (reached.listen) {
        MainWindow* const shown = window.get();
        auto* socket = new WindowSocket(
            [shown](Handoff result, const QString& handed) {
                if (result == Handoff::TooLong)
                    shown->handTooLong();
                else
                    shown->handLinks(handed);
            },
            shown);
        // Another start may have taken the socket while this one waited
        // without the lock: its window then takes the links.
        for (int attempt = 0;; ++attempt) {
            const WindowSocket::Listening listening = socket->listen(path);
            if (listening == WindowSocket::Listening::Yes)
                break;
            if (listening == WindowSocket::Listening::Failed) {
                std::fputs("vantrel: cannot wait for links from other starts; each start opens its own window\n",
                           stderr);
                break;
            }
            QDeadlineTimer patience(0);
            reached = reachWindow(path, linesOfLinks, *lock, locked, patience);
            if (reached.status)
                return {nullptr, *reached.status};
            if (!reached.listen || attempt == 3) {
                delete socket;
                break;
            }
        }
        lock.reset();
    }
    if (QGuiApplication::platformName() == u"xcb"_s)
        new EndWhenDestroyed(window.get());
    window->show();
    // Read from the event loop, where the window is on screen under the message a link may bring.
    if (!links.isEmpty())
        window->handLinks(linesOfLinks);
    return {std::move(window), 0};
}

}  // namespace vantrel
