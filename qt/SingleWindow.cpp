#include "SingleWindow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QFile>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vantrel/app/opening.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// A connection that says nothing in this time is dropped.
constexpr int SILENCE_MS = 10'000;

bool fromThisUser(const QLocalSocket& socket)
{
    // The folder already keeps others out; this also holds where it does not.
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == geteuid();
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
        while (!reader_.done() && socket_->bytesAvailable() > 0) {
            const QByteArray piece = socket_->read(64 * 1024);
            reader_.feed(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
        }
        if (!reader_.done() || answered_)
            return;
        answered_ = true;
        const char reply = app::answerTo(reader_.result());
        socket_->write(&reply, 1);
        socket_->disconnectFromServer();
        if (reader_.result() == Handoff::Refused)
            return;
        // After this connection's answer, from the event loop: the links may
        // open a message box, which must not hold up the starting program.
        const std::u16string links = reader_.takeLinks();
        QTimer::singleShot(
            0, socket_->parent(),
            [opened = opened_, result = reader_.result(),
             links = QString::fromUtf16(links.data(), qsizetype(links.size()))] { opened(result, links); });
    }

    QLocalSocket* socket_;
    WindowSocket::Opened opened_;
    app::HandoffReader reader_;
    bool answered_ = false;
};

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
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs))
            return socket.state() == QLocalSocket::ConnectedState ? Handoff::NoAnswer : Handoff::Refused;
    char reply = 0;
    socket.read(&reply, 1);
    return app::answerOf(reply);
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
