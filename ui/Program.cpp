#include "Program.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <xcb/xcb.h>
#endif

#include "GbkBridge.h"
#include "MainWindow.h"
#include "vantrel/version.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

const char NO_DISPLAY_HINT[] = "vantrel: no display to show the window on; start it inside a desktop session, "
                               "or under a virtual one: xvfb-run -a vantrel\n";

// Qt's platform styles are the themed look: the desktop's own everywhere,
// asked for by name on Windows, where older styles remain selectable. A
// program deployed without the styles plugin keeps Qt's default.
void enableThemedLook()
{
#ifdef Q_OS_WIN
    const QString themed = u"windowsvista"_s;
    if (QStyleFactory::keys().contains(themed, Qt::CaseInsensitive))
        QApplication::setStyle(themed);
#endif
}

struct Options {
    QCommandLineOption help;
    QCommandLineOption version;
};

Options addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(u"Converts download addresses to and from Thunder and FlashGet links."_s);
    return {parser.addHelpOption(), parser.addVersionOption()};
}

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

#if defined(Q_OS_UNIX)
// While Qt looks for a display, whatever it and the libraries under it print
// (an X library writes straight to stderr) goes to a scratch file, to be
// passed on if Qt starts, and replaced by the hint if it cannot.
class HeldStderr {
public:
    HeldStderr()
        : scratch_(std::tmpfile())
    {
        std::fflush(stderr);
        if (scratch_ != nullptr) {
            saved_ = dup(STDERR_FILENO);
            dup2(fileno(scratch_), STDERR_FILENO);
        }
    }
    ~HeldStderr()
    {
        passOn();
        if (scratch_ != nullptr)
            std::fclose(scratch_);
    }
    HeldStderr(const HeldStderr&) = delete;
    HeldStderr& operator=(const HeldStderr&) = delete;

    // Gives stderr back, with what was held.
    void passOn()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        std::rewind(scratch_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, scratch_)) > 0;)
            std::fwrite(buffer, 1, n, stderr);
    }

    // Ends the process with the hint alone; nothing of Qt's is left to run.
    [[noreturn]] void failWithHint()
    {
        const int out = saved_ >= 0 ? saved_ : STDERR_FILENO;
        [[maybe_unused]] const auto written = write(out, NO_DISPLAY_HINT, std::strlen(NO_DISPLAY_HINT));
        std::_Exit(1);
    }

private:
    std::FILE* scratch_;
    int saved_ = -1;
};

HeldStderr* held = nullptr;
QtMessageHandler qtMessageHandler = nullptr;

// Installed while the QApplication is made. Qt gives up on every platform
// plugin with a fatal message and would abort (status 134); the user gets
// the hint and status 1 instead. Other messages go on to Qt's handler.
void watchPlatformStart(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        if (message.contains(u"platform plugin"_s))
            held->failWithHint();
        held->passOn();  // another fatal: let Qt say it as always
    }
    qtMessageHandler(type, context, message);
}
#endif

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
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
#endif

}  // namespace

void describeApplication()
{
    QCoreApplication::setApplicationName(u"Vantrel"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(VANTREL_APP_ID));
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

std::optional<int> answerCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    const Options options = addOptions(parser);
    const bool parsed = parser.parse(arguments);
    // Help and version first: before Qt has taken out its own options, these
    // still read as unknown ones.
    if (parser.isSet(options.help) || parser.isSet(u"help-all"_s)) {  // Qt's own options need a display
        print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(options.version)) {
        print(stdout, QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n');
        return 0;
    }
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString why = parsed ? u"takes no arguments: "_s + parser.positionalArguments().join(u' ')
                                   : parser.errorText();
        print(stderr, u"vantrel: "_s + why + u"\nTry 'vantrel --help'.\n"_s);
        return 2;
    }
    return std::nullopt;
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
#if defined(Q_OS_UNIX)
    HeldStderr stderrWhileStarting;
    held = &stderrWhileStarting;
    qtMessageHandler = qInstallMessageHandler(watchPlatformStart);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(qtMessageHandler);
    held = nullptr;
    return app;
#else
    return std::make_unique<QApplication>(argc, argv);
#endif
}

std::unique_ptr<MainWindow> startProgram()
{
    describeApplication();

    // Only asks whether the converter exists: it opens on the first conversion.
    if (!GbkBridge::systemHasGbk()) {
        const QString why = u"系统缺少 GBK 编码转换器，Vantrel 无法转换地址，程序将退出。"_s;
        std::fputs("vantrel: this system has no GBK text converter (Qt without ICU?); cannot start\n", stderr);
        QMessageBox::critical(nullptr, u"Vantrel"_s, why);
        return nullptr;
    }

    auto window = std::make_unique<MainWindow>();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (QGuiApplication::platformName() == u"xcb"_s)
        new EndWhenDestroyed(window.get());
#endif
    enableThemedLook();
    window->show();
    return window;
}

}  // namespace vantrel
