#pragma once
// The foreground window and what other programs show on screen. A program that registers a message window records
// the X window that shows it (R/windows/H.xid, next to the description); the foreground window is the registered
// window whose X window holds the focus: _NET_ACTIVE_WINDOW when a window manager publishes it, else the X input
// focus, walking up from a child or a window manager's frame. Tests install a provider instead.

#include "platform/core/windowregistry.h"

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace glim::platform {

// Records (xid != 0) or forgets (xid == 0) the X window of message window h. False when it could not be written.
bool recordWindowXid(WindowHandle h, quint64 xid);
// The recorded X window of h, 0 when none.
quint64 windowXid(WindowHandle h);

// The registered window that has the focus; 0 when none (no display, or the focus is on an unregistered window).
WindowHandle foregroundWindow();
// The X window that has the focus (0 without a display).
quint64 focusedXWindow();
// The registered window shown by xid or by one of its ancestors; else, for a program that records no X windows, the
// last activated visible message window of the process that owns xid (_NET_WM_PID); 0 when none.
WindowHandle windowForXid(quint64 xid);

// Brings h's X window to the front and gives it the focus. False without a recorded X window or a display.
bool setForegroundWindow(WindowHandle h);

// The topmost window of another program that could take the focus: mapped, with a title, not owned by this process
// and not of a class starting with `ownClassPrefix` (compared case-sensitively). Its X window, 0 when none.
quint64 topOtherXWindow(const QString& ownClassPrefix);
// Raises that X window and gives it the focus (through the window manager when one runs). False without a display.
bool activateXWindow(quint64 xid);

// The frame of the top-level window that holds X window xid, on the root (the window manager's frame where there is
// one), in the display's own pixels. Nothing for 0, the root, a window that is gone or not shown, or no display.
std::optional<QRect> xWindowFrameRect(quint64 xid);
// X window xid itself on the root, as the server has it now (not a cached answer), in the display's own pixels.
// Nothing for 0, a window that is gone or not shown (yet), or no display.
std::optional<QRect> xWindowRect(quint64 xid);
// The same for a previewer call's parent: "x11:<hex id>" (as GTK writes it, "0x" allowed) or the older interface's
// decimal id. Nothing for "wayland:...", which gives no position, and for anything else.
std::optional<QRect> parentWindowRect(const QString& windowHandle);

// Replaces the foreground lookup (tests); an empty function restores the X lookup.
void setForegroundProvider(std::function<WindowHandle()> provider);

} // namespace glim::platform
