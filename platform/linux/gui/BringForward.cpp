#include "platform/gui/BringForward.h"

#include "platform/StartupNotification.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

void SendToRoot(xcb_connection_t* connection, xcb_window_t root, uint32_t mask, const xcb_client_message_event_t& event)
{
    // xcb_send_event always sends 32 bytes, the size of every X event.
    char bytes[32] = {};
    static_assert(sizeof(xcb_client_message_event_t) == sizeof bytes);
    std::memcpy(bytes, &event, sizeof event);
    xcb_send_event(connection, 0, root, mask, bytes);
}

// The launch's startup id goes on the window (window managers that track
// launches read it there) and its feedback ends; then the window asks to be
// activated at the time of the user's action that made the launch.
void ForwardOnX11(QWidget* window, xcb_connection_t* connection, const QByteArray& startupId)
{
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = RootOf(connection, id);
    const quint32 time = StartupNotification::Timestamp(startupId);
    if (root == XCB_WINDOW_NONE || startupId.isEmpty()) {
        window->activateWindow();
        xcb_flush(connection);
        return;
    }

    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, Atom(connection, "_NET_STARTUP_ID"),
                        Atom(connection, "UTF8_STRING"), 8, uint32_t(startupId.size()), startupId.constData());

    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 8;
    message.window = id;
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    bool first = true;
    for (const QByteArray& piece : StartupNotification::RemoveMessagePieces(startupId)) {
        message.type = first ? begin : more;
        first = false;
        std::memset(message.data.data8, 0, sizeof message.data.data8);
        std::memcpy(message.data.data8, piece.constData(), size_t(piece.size()));
        SendToRoot(connection, root, XCB_EVENT_MASK_PROPERTY_CHANGE, message);
    }

    if (time == 0) {
        window->activateWindow();
    } else {
        xcb_client_message_event_t activate = {};
        activate.response_type = XCB_CLIENT_MESSAGE;
        activate.format = 32;
        activate.window = id;
        activate.type = Atom(connection, "_NET_ACTIVE_WINDOW");
        activate.data.data32[0] = 1; // from an application
        activate.data.data32[1] = time;
        SendToRoot(connection, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   activate);
    }
    xcb_flush(connection);
}

// Qt's Wayland shell reads the token from the environment when the window
// asks to be activated, and takes it out once used. It is never left there:
// programs this one starts must not inherit a token of another launch.
void ForwardOnWayland(QWidget* window, const ActivationRequest& request)
{
    // Like GTK: a launcher that sets only the startup id gives the token there.
    const QByteArray token = request.activationToken.isEmpty() ? request.startupId : request.activationToken;
    if (token.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
    else
        qputenv("XDG_ACTIVATION_TOKEN", token);
    window->activateWindow();
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace

void BringWindowForward(QWidget* window, const ActivationRequest& request)
{
    if (!window || !window->isVisible())
        return; // it comes forward on its own when it is first shown
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            ForwardOnX11(window, x11->connection(), request.startupId);
            return;
        }
    } else if (platform.startsWith(QLatin1String("wayland"))) {
        ForwardOnWayland(window, request);
        return;
    }
    window->activateWindow();
}
