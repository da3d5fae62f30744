// One window per user and display. The first start listens on a local
// socket; a later one hands its links there and ends. The socket lives in the
// user's runtime folder (XDG_RUNTIME_DIR, which only the user can enter), is
// readable by the user alone, and the window also asks the kernel who is
// connecting: another user's program cannot reach it, nor a session on
// another display. The message and its limits are app/opening.h's.
#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <functional>

#include <sys/types.h>

#include "vantrel/app/opening.h"

namespace vantrel {

using app::Handoff;

// The socket's path for this user and the display the program runs on; empty
// when there is no private folder to put it in (said once on stderr).
[[nodiscard]] QString windowSocketPath();

// Hands `links` (empty: none, just come forward) to the window listening at
// `path`, waiting at most `timeoutMs` for it to connect and for its answer.
[[nodiscard]] Handoff handOff(const QString& path, const QString& links, int timeoutMs = app::HANDOFF_ANSWER_MS);

// Raises the soft limit of open files to the hard one (at most 16,384): a
// flood of connections then meets the window's own cap long before it.
void raiseOpenFileLimit();

class Conversation;

class WindowSocket : public QObject {
    Q_OBJECT

public:
    // Called for each later start's message: Taken with its links (empty
    // when it had none), or TooLong, which the window must say.
    using Opened = std::function<void(Handoff result, const QString& links)>;

    explicit WindowSocket(Opened opened, QObject* parent = nullptr);
    // Removes the socket file only while it is still this window's own.
    ~WindowSocket() override;
    WindowSocket(const WindowSocket&) = delete;
    WindowSocket& operator=(const WindowSocket&) = delete;

    enum class Listening { Yes, Elsewhere, Failed };
    // Listens at `path`. A socket already there is replaced only when nobody
    // listens on it, as a program that ended without removing it leaves it;
    // Elsewhere when a window listens there. The caller holds the lock that
    // orders starts (`path` + ".lock").
    //
    // Once listening, it looks at the file every second: gone, or replaced
    // by one that nobody listens on, it listens there again (under the lock);
    // replaced by another window's, it goes on without. Out of files, it
    // keeps listening: it turns connections away, never closes its socket.
    Listening listen(const QString& path);

    // The connections open now, and the bytes their messages hold.
    [[nodiscard]] int connections() const { return static_cast<int>(conversations_.size()); }
    [[nodiscard]] std::size_t bytesHeld() const;
    // Whether it listens at its path now.
    [[nodiscard]] bool listening() const;

private:
    friend class Conversation;
    // A listening socket for `path`, put in place of what is there.
    Listening open(const QString& path);
    void accept();
    void take(int descriptor);
    // Drops the oldest connection that has said nothing yet, else the oldest
    // whose start has given up; false when there is none.
    bool makeRoom();
    void check();
    void closeListener();
    // The bytes `conversation`, which holds `held`, may take now.
    [[nodiscard]] std::size_t room(std::size_t held) const;
    void grew(std::size_t before, std::size_t after);
    void ended(Conversation* conversation);

    int listener_ = -1;
    QPointer<QSocketNotifier> notifier_;
    int spare_ = -1;  // a file kept for turning a connection away once out of files
    // The socket file as this window made it.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    QString path_;
    QTimer watch_;
    Opened opened_;
    QList<Conversation*> conversations_;
    std::size_t shared_ = 0;  // bytes held beyond each connection's own share
};

}  // namespace vantrel
