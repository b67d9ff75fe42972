// Maximised top-level windows where no window manager maximises them.

#include "window/WindowCore.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace win::ui {

namespace {

// The window named by a window's _NET_SUPPORTING_WM_CHECK property, or 0.
xcb_window_t CheckWindowOf(xcb_connection_t* c, xcb_window_t w, xcb_atom_t check)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t result = 0;
    if (reply != nullptr && xcb_get_property_value_length(reply) == static_cast<int>(sizeof(xcb_window_t))) {
        std::memcpy(&result, xcb_get_property_value(reply), sizeof(result));
    }
    std::free(reply);
    return result;
}

}  // namespace

bool WindowManagerRunning()
{
    // Other platforms (offscreen, Wayland) place maximised windows themselves.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return true;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (c == nullptr || xcb_connection_has_error(c) != 0) {
        if (c != nullptr) xcb_disconnect(c);
        return true;
    }
    bool running = false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof(kName) - 1, kName), nullptr);
    if (it.rem > 0 && atom != nullptr && atom->atom != XCB_ATOM_NONE) {
        // An EWMH window manager names a child window that names itself; a stale property of a
        // manager that has gone names a window that no longer does.
        const xcb_window_t child = CheckWindowOf(c, it.data->root, atom->atom);
        running = child != 0 && CheckWindowOf(c, child, atom->atom) == child;
    }
    std::free(atom);
    xcb_disconnect(c);
    return running;
}

void ShowMaximizedWindow(QWidget* w)
{
    if (!w->isWindow()) {
        w->show();
        return;
    }
    if (WindowManagerRunning()) {
        w->showMaximized();
        return;
    }
    // Without a window manager the maximised state is only a hint nobody acts on: the window
    // takes the screen's available area itself and keeps its normal place for a restore.
    WindowCore* core = WindowCore::FromWidget(w);
    if (core != nullptr && !core->m_selfMaximized) {
        core->m_normalGeometry = w->geometry();
        core->m_selfMaximized = true;
        core->m_bPlacesItself = true;
    }
    QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    w->showMaximized();
    if (screen != nullptr) {
        w->setGeometry(screen->availableGeometry());
    }
}

void ShowNormalWindow(QWidget* w)
{
    if (!w->isWindow()) {
        w->show();
        return;
    }
    WindowCore* core = WindowCore::FromWidget(w);
    const bool wasSelfMaximized = core != nullptr && core->m_selfMaximized;
    // Restored before the sizes are reported, so that what they say of the state holds.
    if (wasSelfMaximized) core->m_selfMaximized = false;
    w->showNormal();
    if (wasSelfMaximized) w->setGeometry(core->m_normalGeometry);
}

bool IsWindowMaximized(QWidget* w)
{
    // Qt's state follows properties that only a window manager updates: without one it keeps
    // whatever was last read from them, so the layer's own word holds.
    const WindowCore* core = WindowCore::FromWidget(w);
    if (core != nullptr && core->m_bPlacesItself) return core->m_selfMaximized;
    return w->isMaximized();
}

}  // namespace win::ui
