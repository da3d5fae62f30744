#include "SingleWindow.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Qt holds at most this much of a connection's bytes that the window has not
// read; the rest waits in the kernel.
constexpr qint64 PIECE = 64 * 1024;

bool fromThisUser(const QLocalSocket& socket)
{
    // The folder already keeps others out; this also holds where it does not.
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == geteuid();
}

// Whether a program listens at `path`: one that is stopped or busy still
// does, as long as the kernel takes connections for it.
bool someoneListens(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;  // cannot tell: nothing is removed
    const bool listens = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                         (errno != ECONNREFUSED && errno != ENOENT && errno != ENOTSOCK);
    close(fd);
    return listens;
}

bool privateFolder(const QByteArray& path)
{
    struct stat status {};
    return lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & 077) == 0;
}

void sayOnce(const QString& text)
{
    static bool said = false;
    if (!std::exchange(said, true))
        std::fputs(text.toLocal8Bit().constData(), stderr);
}

// The session's runtime folder; without one, a folder of our own in the
// temporary folder, which nobody else may have made first.
QString runtimeFolder()
{
    const QByteArray session = qgetenv("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && privateFolder(session))
        return QFile::decodeName(session);
    const QString own = QDir::tempPath() + u"/vantrel-"_s + QString::number(geteuid());
    mkdir(QFile::encodeName(own).constData(), 0700);
    const bool ownIsPrivate = privateFolder(QFile::encodeName(own));
    if (!session.isEmpty() || !ownIsPrivate) {
        const QString refused =
            session.isEmpty() ? QString() : u"XDG_RUNTIME_DIR ("_s + QFile::decodeName(session) + u") and "_s;
        sayOnce(ownIsPrivate ? u"vantrel: XDG_RUNTIME_DIR ("_s + QFile::decodeName(session) +
                                   u") is not a folder of this user's alone; the window's socket is in "_s + own + u'\n'
                             : u"vantrel: "_s + refused + own +
                                   u" are not folders of this user's alone; each start opens a window of its own\n"_s);
    }
    return ownIsPrivate ? own : QString();
}

// An X display as its server sees it: ":0", ":0.0" and "unix:0" are one.
QString xDisplay(const QString& name)
{
    const qsizetype colon = name.lastIndexOf(u':');
    if (colon < 0)
        return name;
    QString host = name.left(colon);
    if (host == u"unix"_s)
        host.clear();
    return host + u':' + name.mid(colon + 1).section(u'.', 0, 0);
}

}  // namespace

// Reads one message as it arrives, answers it, and hands it on once the
// start has heard the answer.
class Conversation : public QObject {
public:
    Conversation(QLocalSocket* socket, WindowSocket& server)
        : QObject(socket)
        , socket_(socket)
        , server_(server)
    {
        socket->setReadBufferSize(PIECE);
        connect(socket, &QLocalSocket::readyRead, this, &Conversation::read);
        connect(socket, &QLocalSocket::disconnected, this, &Conversation::end);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(app::HANDOFF_SILENCE_MS, this, &Conversation::end);
    }

    [[nodiscard]] std::size_t held() const { return reader_.held(); }
    [[nodiscard]] QLocalSocket* socket() const { return socket_; }

    void read()
    {
        while (!reader_.done() && socket_->bytesAvailable() > 0) {
            const std::size_t room = server_.room(reader_.held());
            if (room == 0)
                return;  // read again once another connection ends
            const QByteArray piece = socket_->read(std::min<qint64>(PIECE, static_cast<qint64>(room)));
            const std::size_t before = reader_.held();
            reader_.feed(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
            server_.grew(before, reader_.held());
        }
        if (!reader_.done())
            return;
        if (!answered_) {
            answered_ = true;
            const char reply = app::answerTo(reader_.result());
            socket_->write(&reply, 1);
            if (reader_.result() == Handoff::Refused) {
                heard_ = true;  // nothing to hand on
                return end();
            }
        }
        if (heard())
            end();
    }

    void end()
    {
        if (answered_ && !heard_)
            heard();
        if (std::exchange(ended_, true))
            return;
        // The answer still goes out; the socket goes once it has.
        socket_->disconnectFromServer();
        if (socket_->state() == QLocalSocket::UnconnectedState)
            socket_->deleteLater();
        server_.ended(this);
    }

private:
    // The start's word that it heard the answer; without it, it showed the
    // links itself. False while it has not come.
    bool heard()
    {
        char word = 0;
        if (heard_ || socket_->read(&word, 1) != 1)
            return heard_;
        heard_ = true;
        if (word == app::HANDOFF_HEARD) {
            // From the event loop: the links may open a message box.
            const std::u16string links = reader_.takeLinks();
            QTimer::singleShot(
                0, &server_,
                [opened = server_.opened_, result = reader_.result(),
                 links = QString::fromUtf16(links.data(), qsizetype(links.size()))] { opened(result, links); });
        }
        return true;
    }

    QLocalSocket* socket_;
    WindowSocket& server_;
    app::HandoffReader reader_;
    bool answered_ = false;
    bool heard_ = false;
    bool ended_ = false;
};

QString windowSocketPath()
{
    // Two sessions of one user share the runtime folder, but never a display.
    const QString platform = QGuiApplication::platformName();
    QString display;
    if (platform == u"xcb"_s)
        display = xDisplay(qEnvironmentVariable("DISPLAY"));
    else if (platform.startsWith(u"wayland"_s))
        display = qEnvironmentVariable("WAYLAND_DISPLAY", u"wayland-0"_s);
    const QByteArray key =
        QCryptographicHash::hash((platform + u'\n' + display).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(u"vantrel-"_s + QString::fromLatin1(key));
}

Handoff handOff(const QString& path, const QString& links, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return Handoff::NoWindow;
    const std::string message = app::handoffMessage(
        std::u16string_view(reinterpret_cast<const char16_t*>(links.utf16()), static_cast<std::size_t>(links.size())));
    socket.write(message.data(), static_cast<qint64>(message.size()));
    // The answer comes once the window has read everything.
    QDeadlineTimer deadline(timeoutMs);
    while (socket.bytesAvailable() < 1)
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return Handoff::NoAnswer;
    char reply = 0;
    socket.read(&reply, 1);
    const Handoff answer = app::answerOf(reply);
    if (answer != Handoff::Refused) {
        socket.write(&app::HANDOFF_HEARD, 1);
        socket.waitForBytesWritten(timeoutMs);
    }
    return answer;
}

void raiseOpenFileLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return;
    // Not beyond what select(), should a library still use it, can hold.
    const rlim_t wanted = std::min<rlim_t>(files.rlim_max, 16'384);
    if (files.rlim_cur < wanted) {
        files.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

WindowSocket::WindowSocket(Opened opened, QObject* parent)
    : QObject(parent)
    , opened_(std::move(opened))
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection())
            takeConnection(socket);
    });
    // Qt's server says nothing when it closes itself: it is looked at.
    watch_.setInterval(1'000);
    connect(&watch_, &QTimer::timeout, this, &WindowSocket::listenAgain);
}

WindowSocket::~WindowSocket()
{
    // The sockets, children of this object, go with it, and say nothing more.
    for (Conversation* conversation : std::exchange(conversations_, {}))
        conversation->socket()->disconnect(conversation);
}

WindowSocket::Listening WindowSocket::listen(const QString& path)
{
    path_ = path;
    // Qt's server would put its socket in place of any that is there.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (someoneListens(path))
            return Listening::Elsewhere;
        QLocalServer::removeServer(path);
    }
    if (!server_.listen(path))
        return Listening::Failed;
    watch_.start();
    return Listening::Yes;
}

void WindowSocket::listenAgain()
{
    // Its socket file is gone with it; another window may have taken the
    // place meanwhile, and this one then goes on without.
    if (!server_.isListening() && listen(path_) == Listening::Elsewhere)
        watch_.stop();
}

std::size_t WindowSocket::bytesHeld() const
{
    std::size_t held = 0;
    for (const Conversation* conversation : conversations_)
        held += conversation->held();
    return held;
}

std::size_t WindowSocket::room(std::size_t held) const
{
    const std::size_t own = held < app::HANDOFF_BYTES_EACH ? app::HANDOFF_BYTES_EACH - held : 0;
    return own + (app::HANDOFF_BYTES_SHARED - shared_);
}

void WindowSocket::grew(std::size_t before, std::size_t after)
{
    const auto beyond = [](std::size_t held) {
        return held > app::HANDOFF_BYTES_EACH ? held - app::HANDOFF_BYTES_EACH : 0;
    };
    shared_ += beyond(after) - beyond(before);
}

void WindowSocket::ended(Conversation* conversation)
{
    conversations_.removeOne(conversation);
    grew(conversation->held(), 0);
    // Room for those that waited.
    for (Conversation* waiting : std::as_const(conversations_))
        QTimer::singleShot(0, waiting, [waiting] { waiting->read(); });
}

void WindowSocket::takeConnection(QLocalSocket* socket)
{
    socket->setParent(this);
    if (conversations_.size() >= app::MAX_HANDOFF_CONNECTIONS || !fromThisUser(*socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* conversation = new Conversation(socket, *this);
    conversations_.append(conversation);
    conversation->read();
}

}  // namespace vantrel
