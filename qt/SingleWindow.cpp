#include "SingleWindow.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QLockFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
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

// Connections the kernel holds for the window until it takes them: twice as
// many as it serves at once. Beyond them a start finds the queue full, which
// it reads as a window that does not answer.
constexpr int QUEUE = 2 * app::MAX_HANDOFF_CONNECTIONS;

bool fromThisUser(const QLocalSocket& socket)
{
    // The folder already keeps others out; this also holds where it does not.
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == geteuid();
}

bool addressOf(const QByteArray& name, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return true;
}

// Whether a program listens at `path`: one that is stopped or busy still
// does, as long as the kernel takes connections for it (or its queue is full).
bool someoneListens(const QString& path)
{
    sockaddr_un address{};
    if (!addressOf(QFile::encodeName(path), address))
        return false;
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
        QTimer::singleShot(app::HANDOFF_FIRST_BYTE_MS, this, [this] {
            if (ended_)
                return;
            read();  // bytes that came while the window was stopped count
            if (silent())
                drop();
        });
        QTimer::singleShot(app::HANDOFF_CONNECTION_MS, this, &Conversation::end);
        age_.start();
    }

    [[nodiscard]] std::size_t held() const { return reader_.held(); }
    [[nodiscard]] bool silent() const { return !ended_ && !reader_.begun(); }
    // Open longer than any start waits for it.
    [[nodiscard]] bool givenUp() const { return !ended_ && age_.hasExpired(app::HANDOFF_ANSWER_MS); }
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

    // Closes the connection at once, freeing its file.
    void drop()
    {
        if (std::exchange(ended_, true))
            return;
        server_.ended(this);
        socket_->abort();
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
    QElapsedTimer age_;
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
    // One time limit for all of it: the connect, a full queue, the answer.
    const QDeadlineTimer deadline(timeoutMs);
    const auto left = [&] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)); };
    // Made before the connection: the window drops one that stays silent.
    const std::string message = app::handoffMessage(
        std::u16string_view(reinterpret_cast<const char16_t*>(links.utf16()), static_cast<std::size_t>(links.size())));
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(left())) {
        // Nobody there; or a window whose queue did not take the connection in time.
        const QLocalSocket::LocalSocketError error = socket.error();
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
                   ? Handoff::NoWindow
                   : Handoff::NoAnswer;
    }
    socket.write(message.data(), static_cast<qint64>(message.size()));
    // The answer comes once the window has read everything.
    while (socket.bytesAvailable() < 1)
        if (deadline.hasExpired() || !socket.waitForReadyRead(left()))
            return Handoff::NoAnswer;
    char reply = 0;
    socket.read(&reply, 1);
    const Handoff answer = app::answerOf(reply);
    if (answer != Handoff::Refused) {
        socket.write(&app::HANDOFF_HEARD, 1);
        // One byte into an empty socket: written at once, whatever is left of the time.
        if (!socket.waitForBytesWritten(std::max(left(), 100)))
            return Handoff::NoAnswer;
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
    watch_.setInterval(1'000);
    connect(&watch_, &QTimer::timeout, this, &WindowSocket::check);
}

WindowSocket::~WindowSocket()
{
    // The sockets, children of this object, go with it, and say nothing more.
    for (Conversation* conversation : std::exchange(conversations_, {}))
        conversation->socket()->disconnect(conversation);
    closeListener();
    if (spare_ >= 0)
        close(spare_);
}

bool WindowSocket::listening() const
{
    struct stat status {};
    return listener_ >= 0 && lstat(QFile::encodeName(path_).constData(), &status) == 0 && status.st_dev == device_ &&
           status.st_ino == inode_;
}

WindowSocket::Listening WindowSocket::listen(const QString& path)
{
    path_ = path;
    const Listening listening = open(path);
    if (listening == Listening::Yes) {
        if (spare_ < 0)
            spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        watch_.start();
    }
    return listening;
}

WindowSocket::Listening WindowSocket::open(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (lstat(name.constData(), &status) == 0 && someoneListens(path))
        return Listening::Elsewhere;
    // Bound under a name of its own and then moved into place, so that the
    // path never names a socket that does not listen yet; and the file is
    // known by its inode, so that only this window's own is ever removed.
    const QByteArray fresh = name + ".new-" + QByteArray::number(getpid());
    sockaddr_un address{};
    if (!addressOf(fresh, address))
        return Listening::Failed;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Listening::Failed;
    unlink(fresh.constData());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(fresh.constData(), 0600) != 0 || ::listen(fd, QUEUE) != 0 || lstat(fresh.constData(), &status) != 0 ||
        rename(fresh.constData(), name.constData()) != 0) {
        close(fd);
        unlink(fresh.constData());
        return Listening::Failed;
    }
    // What the old socket's queue still holds is taken before it goes.
    if (listener_ >= 0)
        accept();
    closeListener();
    listener_ = fd;
    device_ = status.st_dev;
    inode_ = status.st_ino;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &WindowSocket::accept);
    return Listening::Yes;
}

void WindowSocket::closeListener()
{
    if (listener_ < 0)
        return;
    delete notifier_;
    // Another window's socket may be there now: it stays.
    if (listening())
        unlink(QFile::encodeName(path_).constData());
    close(std::exchange(listener_, -1));
}

void WindowSocket::check()
{
    if (listening())
        return;
    // Gone, or replaced: by another window's socket it stays, and this one
    // goes on without; else this one listens there again, as starts do,
    // under their lock (tried again next time while a start holds it).
    QLockFile lock(path_ + u".lock"_s);
    if (!lock.tryLock(0))
        return;
    if (open(path_) == Listening::Elsewhere) {
        closeListener();
        watch_.stop();
    }
}

void WindowSocket::accept()
{
    while (listener_ >= 0) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            take(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EMFILE && errno != ENFILE)
            return;  // none waits
        // Out of files: one from a connection that says nothing or whose
        // start gave up, else the newest comes in through the spare one and
        // is turned away. The socket itself is kept, and listens on.
        if (makeRoom())
            continue;
        if (spare_ >= 0) {
            close(spare_);
            const int turnedAway = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (turnedAway >= 0)
                close(turnedAway);
            spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (turnedAway >= 0)
                continue;
        }
        // Not even that: a while later, rather than at once again.
        notifier_->setEnabled(false);
        QTimer::singleShot(100, notifier_.data(), [notifier = notifier_] { notifier->setEnabled(true); });
        return;
    }
}

void WindowSocket::take(int descriptor)
{
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        close(descriptor);
        delete socket;
        return;
    }
    if (!fromThisUser(*socket) || (conversations_.size() >= app::MAX_HANDOFF_CONNECTIONS && !makeRoom())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* conversation = new Conversation(socket, *this);
    conversations_.append(conversation);
    conversation->read();
}

bool WindowSocket::makeRoom()
{
    // What has come is taken first: a start's word that it heard its answer,
    // which came while the window was stopped, is not dropped with its
    // connection.
    const qsizetype before = conversations_.size();
    for (Conversation* conversation : QList<Conversation*>(conversations_))
        conversation->read();
    if (conversations_.size() < before)
        return true;
    // The oldest first: they are kept in the order they came.
    for (const auto idle : {&Conversation::silent, &Conversation::givenUp})
        for (Conversation* conversation : std::as_const(conversations_))
            if ((conversation->*idle)()) {
                conversation->drop();
                return true;
            }
    return false;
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

}  // namespace vantrel
