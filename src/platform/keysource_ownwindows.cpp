#include "platform/keysource_x11.h"

// No X headers here: their macros (KeyPress, KeyRelease) would take the toolkit's names of the same events.
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace glim::platform {

namespace {

quint32 virtualKeyFromQtKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Shift:
        return VK_LSHIFT;
    case Qt::Key_Control:
        return VK_LCONTROL;
    case Qt::Key_Alt:
        return VK_LMENU;
    case Qt::Key_AltGr:
        return VK_RMENU;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
        return VK_LWIN;
    case Qt::Key_Super_R:
        return VK_RWIN;
    default:
        return 0;
    }
}

// Reads what the toolkit hands this program's windows: each key once, at its window (the widgets get it after).
class OwnWindowsKeyFilter : public QObject {
public:
    explicit OwnWindowsKeyFilter(QueuedKeySource* source) : m_source(source) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWindowType())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const quint32 vk = virtualKeyFromQtKey(key->key());
        // A held key's repeats: the hook acts on a key's first press and its release.
        if (!vk || key->isAutoRepeat())
            return false;
        KeyEvent e;
        e.vk = vk;
        e.down = event->type() == QEvent::KeyPress;
        e.time = qint64(quint32(key->timestamp()));
        e.sysKey = (key->modifiers() & Qt::AltModifier) || vk == VK_LMENU || vk == VK_RMENU;
        m_source->push(e);
        return false;
    }

private:
    QueuedKeySource* m_source;
};

class OwnWindowsKeySource : public QueuedKeySource {
public:
    OwnWindowsKeySource() : m_filter(this)
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(&m_filter);
    }
    ~OwnWindowsKeySource() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(&m_filter);
    }

private:
    OwnWindowsKeyFilter m_filter;
};

} // namespace

std::unique_ptr<KeySource> createOwnWindowsKeySource()
{
    return std::make_unique<OwnWindowsKeySource>();
}

} // namespace glim::platform
