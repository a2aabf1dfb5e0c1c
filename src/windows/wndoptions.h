/*
 * Holds one window's state as plain values behind getters and setters that check nothing, emit
 * nothing and trigger no repaint or reload, so whoever changes a value must also act on it. The
 * window's index, its owner handle and whether it is the main window are fixed at construction;
 * the rest may change while the window lives. When a viewer is about to load, toViewerContext()
 * gathers part of this state, so paths, theme and sizes have to be set before that call.
 */
#pragma once
// The per-window options record of a preview window: which window it is, what it shows, and the state flags that the
// window, the window manager and the viewers consult. The window shell creates and owns it; others hold plain
// pointers.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "platform/core/windowregistry.h"

class ViewerContext;

class WndOptions {
public:
    // The order of the members matters: resetPaths() fills them by position, so a member added or
    // moved here needs the same change there.
    struct Paths {
        QString path;
        QString requestedPath;
        QString containerPath;
        QString suffix;
        QString viewerType;
    };

    WndOptions(glim::platform::WindowHandle owner, quint16 wndIndex);
    ~WndOptions();
    // Not copyable, so a window's state can't split into two records that drift apart.
    WndOptions(const WndOptions&) = delete;
    WndOptions& operator=(const WndOptions&) = delete;

    bool isMainWnd() const { return m_isMainWnd; }
    bool isReceiverWnd() const { return m_isReceiverWnd; }
    bool isMainOrReceiverWnd() const { return m_isMainWnd || m_isReceiverWnd; }
    // Unlike the main-window flag, this role can be given and taken away. It clears no other
    // record's flag, so the caller keeps the receiver unique.
    void setReceiverWnd(bool on) { m_isReceiverWnd = on; }
    quint16 wndIndex() const { return m_wndIndex; }
    glim::platform::WindowHandle owner() const { return m_owner; }

    QString path() const { return m_paths.path; }
    void setPath(const QString& v) { m_paths.path = v; }
    QString requestedPath() const { return m_paths.requestedPath; }
    void setRequestedPath(const QString& v) { m_paths.requestedPath = v; }
    QString containerPath() const { return m_paths.containerPath; }
    void setContainerPath(const QString& v) { m_paths.containerPath = v; }
    QString suffix() const { return m_paths.suffix; }
    void setSuffix(const QString& v) { m_paths.suffix = v; }
    QString viewerType() const { return m_paths.viewerType; }
    void setViewerType(const QString& v) { m_paths.viewerType = v; }
    // Replaces all five strings together: a member left unset in the argument becomes empty here
    // instead of keeping its old value.
    void setPaths(const Paths& paths) { m_paths = paths; }
    void resetPaths();

    QWidget* viewer() const { return m_viewer; }
    // Takes no ownership and does not delete the viewer set before.
    void setViewer(QWidget* viewer) { m_viewer = viewer; }

    // Widgets that act as the window's caption: pressing there drags the window.
    void addWndWidget(QWidget* w) { m_wndWidgets.insert(w); }
    // The set does not notice a widget's destruction, so its entry has to be removed by then;
    // otherwise a new widget at the same address would count as caption.
    void removeWndWidget(QWidget* w) { m_wndWidgets.remove(w); }
    // Compares addresses only, without touching the widget; null gives false.
    bool hasWndWidget(QWidget* w) const { return w && m_wndWidgets.contains(w); }

    int theme() const { return m_theme; }
    void setTheme(int theme) { m_theme = theme; }
    double devicePixelRatio() const { return m_devicePixelRatio; }
    void setDevicePixelRatio(double r) { setDevicePixelRatioValue(r); }
    void setDevicePixelRatioValue(double r) { m_devicePixelRatio = r; }

    QSize maxViewerSize() const { return m_maxViewerSize; }
    void setMaxViewerSize(const QSize& s) { m_maxViewerSize = s; }
    QSize minViewerSize() const { return m_minViewerSize; }
    void setMinViewerSize(const QSize& s) { m_minViewerSize = s; }

    bool isLoading() const { return m_loading; }
    void setLoading(bool on) { m_loading = on; }
    bool isOnCloud() const { return m_onCloud; }
    void setOnCloud(bool on) { m_onCloud = on; }
    bool isPlacedByTrigger() const { return m_placedByTrigger; }
    void setPlacedByTrigger(bool on) { m_placedByTrigger = on; }
    bool isMovingWnd() const { return m_movingWnd; }
    void setMovingWnd(bool on) { m_movingWnd = on; }
    bool isCopyOfSource() const { return m_copyOfSource; }
    void setCopyOfSource(bool on) { m_copyOfSource = on; }

    void setProperties(const QHash<QString, QVariant>& properties) { m_properties = properties; }
    // Like setProperties(), this replaces the whole set and merges nothing, but it takes over the
    // caller's hash.
    void setExtraProperties(QHash<QString, QVariant>&& properties) { m_properties = std::move(properties); }
    // Returns a copy: changing it leaves the record as it was.
    QHash<QString, QVariant> properties() const { return m_properties; }

    // A new context for a viewer about to load; the caller owns it.
    ViewerContext* toViewerContext() const;

private:
    QSet<QWidget*> m_wndWidgets;
    bool m_isMainWnd = false;
    bool m_isReceiverWnd = false;
    quint16 m_wndIndex = 0;
    Paths m_paths;
    // Becomes null by itself when the widget is destroyed, so viewer() can return null at any
    // time.
    QPointer<QWidget> m_viewer;
    int m_theme = -1;
    double m_devicePixelRatio = 1.0;
    // Both sizes start invalid (-1 x -1), not 0 x 0, and go into the context that way until set.
    QSize m_maxViewerSize;
    QSize m_minViewerSize;
    bool m_loading = false;
    bool m_onCloud = false;
    bool m_placedByTrigger = false;
    bool m_movingWnd = false;
    bool m_copyOfSource = false;
    glim::platform::WindowHandle m_owner = 0;
    QHash<QString, QVariant> m_properties;
};
