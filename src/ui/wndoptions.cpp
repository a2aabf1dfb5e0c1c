/*
 * Keeps the state of one preview window and packs it into a ViewerContext on request. The window
 * with index 0 is the main one.
 */
#include "ui/wndoptions.h"

#include "core/viewercontext.h"

#include <QDebug>
#include <QVariantMap>

WndOptions::WndOptions(glim::platform::WindowHandle owner, quint16 wndIndex)
    : m_isMainWnd(wndIndex == 0), m_wndIndex(wndIndex), m_owner(owner)
{
    qDebug() << "[wnd]"
             << "[wnd_options]" << static_cast<const void*>(this);
}

WndOptions::~WndOptions()
{
    qDebug() << "[wnd]"
             << "[wnd_options]"
             << "~" << static_cast<const void*>(this);
}

void WndOptions::resetPaths()
{
    m_paths = Paths{QString(""), QString(""), QString(""), QString(""), QString("")};
    m_viewer = nullptr;
}

ViewerContext* WndOptions::toViewerContext() const
{
    QVariantMap props;
    props.insert(QStringLiteral("size_max_viewer"), m_maxViewerSize);
    props.insert(QStringLiteral("size_min_viewer"), m_minViewerSize);
    props.insert(QStringLiteral("is_main_wnd"), m_isMainWnd);
    props.insert(QStringLiteral("is_receiver_wnd"), m_isReceiverWnd);
    props.insert(QStringLiteral("wnd_index"), int(m_wndIndex));
    // Inserted last, so a custom property replaces a built-in one of the same key: a "wnd_index"
    // in m_properties wins over m_wndIndex.
    for (auto it = m_properties.cbegin(); it != m_properties.cend(); ++it)
        props.insert(it.key(), it.value());
    // Each call makes a new object and keeps no pointer to it, so its lifetime is up to the
    // caller.
    return new ViewerContext(m_paths.path, m_paths.suffix, m_paths.viewerType, m_theme, m_devicePixelRatio, props);
}
