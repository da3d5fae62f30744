#include "SingleWindow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QFile>
#include <QTimer>
#include <QtEndian>

#include <array>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "vantrel/app/opening.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// The message: the tag and the text's size in bytes, both 32-bit little
// endian, then the text as UTF-16LE. The answer is one byte.
constexpr qsizetype HEADER_SIZE = 8;
constexpr char TAKEN = 'T';
constexpr char REFUSED = 'R';
// A connection that says nothing in this time is dropped.
constexpr int SILENCE_MS = 10'000;

bool fromThisUser(const QLocalSocket& socket)
{
#if defined(Q_OS_LINUX)
    // The folder already keeps others out; this also holds where it does not.
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == geteuid();
#else
    // Elsewhere the socket's own access rights are all there is.
    Q_UNUSED(socket);
    return true;
#endif
}

// Reads one message as it arrives, and answers it.
class Conversation : public QObject {
public:
    Conversation(QLocalSocket* socket, WindowSocket::Opened opened)
        : QObject(socket)
        , socket_(socket)
        , opened_(std::move(opened))
    {
        connect(socket, &QLocalSocket::readyRead, this, &Conversation::read);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(SILENCE_MS, socket, [socket] { socket->abort(); });
        read();
    }

private:
    void read()
    {
        if (done_)
            return;
        if (size_ < 0) {
            if (socket_->bytesAvailable() < HEADER_SIZE)
                return;
            std::array<char, HEADER_SIZE> header{};
            socket_->read(header.data(), HEADER_SIZE);
            const auto tag = qFromLittleEndian<quint32>(header.data());
            const auto size = qFromLittleEndian<quint32>(header.data() + 4);
            if (tag != app::HANDOFF_TAG || size > app::MAX_HANDOFF_SIZE || size % 2 != 0)
                return answer(REFUSED);
            size_ = static_cast<qsizetype>(size);
            text_.reserve(size_);
        }
        text_ += socket_->read(size_ - text_.size());
        if (text_.size() < size_)
            return;
        answer(TAKEN);
        // After this connection's answer, from the event loop: the links may
        // open a message box, which must not hold up the starting program.
        QString links(reinterpret_cast<const QChar*>(text_.constData()), text_.size() / 2);
        if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian)
            for (QChar& c : links)
                c = QChar(qFromLittleEndian(c.unicode()));
        QTimer::singleShot(0, socket_->parent(), [opened = opened_, links = std::move(links)] { opened(links); });
    }

    void answer(char reply)
    {
        done_ = true;
        socket_->write(&reply, 1);
        socket_->disconnectFromServer();
    }

    QLocalSocket* socket_;
    WindowSocket::Opened opened_;
    qsizetype size_ = -1;
    QByteArray text_;
    bool done_ = false;
};

#if defined(Q_OS_UNIX)
bool privateFolder(const QByteArray& path)
{
    struct stat status {};
    return lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & 077) == 0;
}

// The session's runtime folder; without one, a folder of our own in the
// temporary folder, which nobody else may have made first.
QString runtimeFolder()
{
    const QByteArray session = qgetenv("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && privateFolder(session))
        return QFile::decodeName(session);
    const QByteArray own = QFile::encodeName(QDir::tempPath() + u"/vantrel-"_s + QString::number(geteuid()));
    mkdir(own.constData(), 0700);
    return privateFolder(own) ? QFile::decodeName(own) : QString();
}
#endif

}  // namespace

QString windowSocketPath()
{
    // Two sessions of one user share the runtime folder, but never a display.
    const QString platform = QGuiApplication::platformName();
    QString display;
    if (platform == u"xcb"_s)
        display = qEnvironmentVariable("DISPLAY");
    else if (platform.startsWith(u"wayland"_s))
        display = qEnvironmentVariable("WAYLAND_DISPLAY", u"wayland-0"_s);
    const QByteArray key =
        QCryptographicHash::hash((platform + u'\n' + display).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
#if defined(Q_OS_UNIX)
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(u"vantrel-"_s + QString::fromLatin1(key));
#else
    // A named pipe, per user by its name and by the rights Qt gives it.
    return u"vantrel-"_s + qEnvironmentVariable("USERNAME") + u'-' + QString::fromLatin1(key);
#endif
}

Handoff handOff(const QString& path, const QString& links, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return Handoff::NoWindow;
    std::u16string text(reinterpret_cast<const char16_t*>(links.utf16()), static_cast<std::size_t>(links.size()));
    app::cutForHandoff(text);
    QByteArray message(HEADER_SIZE + static_cast<qsizetype>(text.size() * 2), Qt::Uninitialized);
    qToLittleEndian<quint32>(app::HANDOFF_TAG, message.data());
    qToLittleEndian<quint32>(static_cast<quint32>(text.size() * 2), message.data() + 4);
    qToLittleEndian<quint16>(text.data(), static_cast<qsizetype>(text.size()), message.data() + HEADER_SIZE);
    socket.write(message);
    // The answer comes once the window has read everything.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs))
            return socket.state() == QLocalSocket::ConnectedState ? Handoff::NoAnswer : Handoff::Refused;
    char reply = 0;
    socket.read(&reply, 1);
    return reply == TAKEN ? Handoff::Taken : Handoff::Refused;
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
}

bool WindowSocket::listen(const QString& path)
{
    if (server_.listen(path))
        return true;
    // Nobody answered there (the caller asked first): a program that ended
    // without removing it left it.
    QLocalServer::removeServer(path);
    return server_.listen(path);
}

void WindowSocket::takeConnection(QLocalSocket* socket)
{
    socket->setParent(this);
    if (!fromThisUser(*socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    new Conversation(socket, opened_);
}

}  // namespace vantrel
