/*
 * Counts every platform but xcb as blending; on xcb it asks the X server anew at each call.
 */
#include "platform/compositor.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace glim::platform {

bool windowSystemCanBlend()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb"))
        return true;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    // No display to ask counts as no blending, the answer that keeps a caller from drawing black
    // corners.
    if (!display)
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom atom = XInternAtom(display, name.constData(), False);
    return atom != None && XGetSelectionOwner(display, atom) != None;
}

} // namespace glim::platform
