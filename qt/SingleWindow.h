// One window per user and display. The first start listens on a local
// socket; a later one hands its links there and ends. The socket lives in the
// user's runtime folder (XDG_RUNTIME_DIR, which only the user can enter), is
// readable by the user alone, and the window also asks the kernel who is
// connecting: another user's program cannot reach it, nor a session on
// another display.
#pragma once

#include <QLocalServer>
#include <QString>

#include <functional>

#include "vantrel/app/opening.h"

namespace vantrel {

using app::Handoff;

// The socket's path for this user and the display the program runs on; empty
// when there is no private folder to put it in.
[[nodiscard]] QString windowSocketPath();

// Hands `links` (empty: none, just come forward) to the window listening at
// `path`.
[[nodiscard]] Handoff handOff(const QString& path, const QString& links, int timeoutMs = 10'000);

class WindowSocket : public QObject {
    Q_OBJECT

public:
    // Called for each later start's message: Taken with its links (empty
    // when it had none), or TooLong, which the window must say.
    using Opened = std::function<void(Handoff result, const QString& links)>;

    explicit WindowSocket(Opened opened, QObject* parent = nullptr);

    // Listens at `path`, in place of a socket left there by a program that
    // ended without removing it. False when it cannot.
    bool listen(const QString& path);

private:
    void takeConnection(QLocalSocket* socket);

    QLocalServer server_;
    Opened opened_;
};

}  // namespace vantrel
