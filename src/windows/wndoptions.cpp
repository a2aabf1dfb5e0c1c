/*
 * Sets up a window's record, empties what it shows, and fills a new ViewerContext from it for a
 * viewer to load with. The main-window flag follows from the index: 0 gives true, 3 gives false.
 */
#include "windows/wndoptions.h"
#include "utilities/utilitieslog.h"

#include "framework/viewercontext.h"

#include <QDebug>

WndOptions::WndOptions(glim::platform::WindowHandle owner, quint16 wndIndex)
    : m_isMainWnd(wndIndex == 0), m_wndIndex(wndIndex), m_owner(owner)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[wnd_options]" << static_cast<const void*>(this);
}

WndOptions::~WndOptions()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[wnd_options]"
                   << "~" << static_cast<const void*>(this);
}

void WndOptions::resetPaths()
{
    // The strings become empty but not null, unlike those of a new record, which are null. Theme,
    // sizes, flags and extra properties stay.
    m_paths = Paths{QString(""), QString(""), QString(""), QString(""), QString("")};
    // Only the reference is dropped; the widget is not deleted here.
    m_viewer = nullptr;
}

ViewerContext* WndOptions::toViewerContext() const
{
    // The requested path, the container path and the loading and cloud flags have no setter call
    // here.
    ViewerContext* context = ViewerContext::create();
    context->setPath(m_paths.path);
    context->setSuffix(m_paths.suffix);
    context->setViewerType(m_paths.viewerType);
    context->setTheme(m_theme);
    context->setDevicePixelRatio(m_devicePixelRatio);
    context->setMaxViewerSize(m_maxViewerSize);
    context->setMinViewerSize(m_minViewerSize);
    context->setIsMainWnd(m_isMainWnd);
    context->setIsReceiverWnd(m_isReceiverWnd);
    context->setWndIndex(int(m_wndIndex));
    // Extra properties last: one named like a typed key replaces it.
    for (auto it = m_properties.cbegin(); it != m_properties.cend(); ++it)
        context->setProperty(it.key(), it.value());
    return context;
}
