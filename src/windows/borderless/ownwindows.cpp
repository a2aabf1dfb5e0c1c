#include "windows/borderless/ownwindows.h"

#include "windows/borderless/borderlessbtm.h"
#include "windows/borderless/borderlessmid.h"

#include <QApplication>
#include <QEvent>

OwnWindows* OwnWindows::instance()
{
    static QPointer<OwnWindows> watcher;
    if (!watcher && qApp)
        watcher = new OwnWindows(qApp);
    return watcher;
}

OwnWindows::OwnWindows(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool OwnWindows::counts(const QWidget* w)
{
    if (!w->isWindow() || qobject_cast<const BorderlessMid*>(w))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

void OwnWindows::forget(QObject* w)
{
    const auto before = m_shown.size();
    m_shown.removeIf([w](const QPointer<QWidget>& p) { return !p || p == w; });
    if (m_shown.size() != before)
        emit changed();
}

bool OwnWindows::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (counts(w)) {
            if (type == QEvent::Hide) {
                forget(w);
            } else if (!m_shown.contains(w)) {
                m_shown.append(w);
                // A window deleted while shown sends no hide event to the filter.
                connect(w, &QObject::destroyed, this, &OwnWindows::forget, Qt::UniqueConnection);
                emit changed();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
