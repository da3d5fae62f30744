// A virtual X server, and another client of it that finds the program's
// windows, clicks, closes them and reads the clipboard, as a user's desktop
// would: for the tests that run the program itself.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace test_support {

using namespace Qt::StringLiterals;

// A virtual X server on a display of its own choosing.
class VirtualDisplay {
public:
    // -displayfd 1 makes the server pick a free display number and write it to its standard
    // output, which QProcess captures. Caller options are appended after the fixed single 800x600
    // 24-bit screen and the refusal of TCP listeners.
    explicit VirtualDisplay(const QStringList& options = {})
    {
        server_.start(u"Xvfb"_s, QStringList{u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                                             u"800x600x24"_s} +
                                     options);
        // Waits up to 20 seconds for that number. If it never arrives, name_ stays empty, and that
        // empty name is how callers learn the server did not start.
        if (server_.waitForReadyRead(20'000))
            name_ = u":"_s + QString::fromLatin1(server_.readLine()).trimmed();
    }
    ~VirtualDisplay()
    {
        // Sends SIGTERM and then blocks until the server exits, with QProcess's default wait of 30
        // seconds.
        server_.terminate();
        server_.waitForFinished();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The name is of the form ":N", ready to pass as a display string to XClient.
    [[nodiscard]] const QString& name() const { return name_; }  // empty when it did not start

private:
    QProcess server_;
    QString name_;
};

// Another client of that server.
class XClient {
public:
    // xcb_connect returns a connection object even on failure, so the constructor cannot fail. A
    // bad display shows up only through connected().
    explicit XClient(const QString& display)
        : connection_(xcb_connect(display.toLatin1().constData(), nullptr))
    {}
    ~XClient() { xcb_disconnect(connection_); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Check this before any other call. Every request below goes through connection_ without
    // checking for an error.
    [[nodiscard]] bool connected() const { return xcb_connection_has_error(connection_) == 0; }

    // The mapped top-level windows of the program (WM_CLASS "Vantrel").
    QList<xcb_window_t> programWindows()
    {
        // Only direct children of the root are examined. Each child costs two round trips: a
        // WM_CLASS read and an attribute query.
        QList<xcb_window_t> found;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
        if (tree == nullptr)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            // WM_CLASS holds the instance and class names as consecutive NUL-terminated strings,
            // so splitting on NUL and matching a whole part accepts either name.
            const auto windowClass = property(children[i], XCB_ATOM_WM_CLASS);
            // The reply is allocated by xcb and must be released with free. A null reply, as for a
            // window destroyed meanwhile, fails the check below.
            const auto attributes = std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)>(
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]),
                                                nullptr),
                &free);
            // Only windows whose map state is viewable are kept, so unmapped or withdrawn windows
            // of the program are not reported.
            if (windowClass.split('\0').contains("Vantrel") && attributes &&
                attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                found << children[i];
        }
        // The children array points into the tree reply, so the reply is freed only after the
        // loop.
        free(tree);
        return found;
    }

    // Whether `window` is a main window of the program, not a message box or About.
    bool isMainWindow(xcb_window_t window) { return property(window, XCB_ATOM_WM_NAME).startsWith("VantrelV"); }

    // The process that shows `window` (_NET_WM_PID), 0 if it does not say.
    qint64 processOf(xcb_window_t window)
    {
        // _NET_WM_PID is one 32-bit CARDINAL, so its value is exactly 4 bytes. An absent property
        // gives an empty array, and any other length gives 0. The bytes are read in the client's
        // own byte order, as xcb returns them.
        const QByteArray pid = property(window, atom("_NET_WM_PID"));
        return pid.size() == 4 ? *reinterpret_cast<const quint32*>(pid.constData()) : 0;
    }

    // The clipboard's text, as another program pastes it; empty when none
    // comes within `timeoutMs`.
    QByteArray clipboard(int timeoutMs = 3'000)
    {
        // Asks the CLIPBOARD owner to convert to UTF8_STRING into a property on a throwaway 1x1
        // input-only window, then waits for the SelectionNotify that answers it.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t requestor = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, requestor, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        // The property name is private to the tests, so the answer cannot be confused with any
        // other property on the window.
        const xcb_atom_t into = atom("VANTREL_TEST_CLIPBOARD");
        xcb_convert_selection(connection_, requestor, atom("CLIPBOARD"), atom("UTF8_STRING"), into, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        QByteArray text;
        QDeadlineTimer deadline(timeoutMs);
        // Polls with 5 ms sleeps instead of blocking in xcb_wait_for_event, so the deadline can
        // end the wait when no answer comes.
        while (!deadline.hasExpired()) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            if (event == nullptr) {
                usleep(5'000);
                continue;
            }
            // The top bit of response_type marks events sent by another client, so it is masked
            // off. Notifications meant for other requestors are skipped.
            const bool notified = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
                                  reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor == requestor;
            const bool refused =
                notified && reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == XCB_ATOM_NONE;
            free(event);
            if (notified) {
                if (!refused)
                    text = property(requestor, into, 1 << 22);
                break;
            }
        }
        // The requestor window is destroyed on every path, whether an answer came or the deadline
        // ran out.
        xcb_destroy_window(connection_, requestor);
        xcb_flush(connection_);
        return text;
    }

    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(connection_, window);
        xcb_flush(connection_);
    }

    // What a window manager sends when the user clicks the close box.
    void askToClose(xcb_window_t window)
    {
        // Builds the ICCCM WM_PROTOCOLS message carrying WM_DELETE_WINDOW. With an empty event
        // mask, the X server delivers a sent event to the client that created the window, which is
        // the program.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    // A left click at `x`, `y` in the window.
    void click(xcb_window_t window, int x, int y)
    {
        // Sends a synthetic press, then a release, of button 1. The release carries Button1 in its
        // state, because a release reports the buttons held just before it. Each event is
        // delivered only if the program selected that event type on the window.
        for (const std::uint8_t type : {std::uint8_t{XCB_BUTTON_PRESS}, std::uint8_t{XCB_BUTTON_RELEASE}}) {
            xcb_button_press_event_t event{};
            event.response_type = type;
            event.detail = 1;
            // Root coordinates are left at zero; only the window-relative position is filled in.
            event.root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
            event.event = window;
            event.event_x = static_cast<std::int16_t>(x);
            event.event_y = static_cast<std::int16_t>(y);
            event.same_screen = 1;
            event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            const auto mask = type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE;
            xcb_send_event(connection_, 0, window, mask, reinterpret_cast<const char*>(&event));
        }
        xcb_flush(connection_);
    }

private:
    // Up to `length` 32-bit units of it.
    QByteArray property(xcb_window_t window, xcb_atom_t name, std::uint32_t length = 1024)
    {
        // Reads from offset 0 without deleting, and accepts any type. The length is counted in
        // 32-bit units, so the default reads up to 4096 bytes. A missing property yields an empty
        // array.
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, name, XCB_ATOM_ANY, 0, length), nullptr);
        if (reply == nullptr)
            return {};
        const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        free(reply);
        return value;
    }

    xcb_atom_t atom(const char* name)
    {
        // only_if_exists is 0, so an absent atom is created rather than reported as None. A failed
        // reply yields XCB_ATOM_NONE.
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return value;
    }

    // Owned by this object and disconnected in the destructor. It is never null, even when the
    // connection failed.
    xcb_connection_t* connection_;
};

}  // namespace test_support
