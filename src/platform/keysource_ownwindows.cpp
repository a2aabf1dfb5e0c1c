#include "platform/keysource_x11.h"

// No X headers here: their macros (KeyPress, KeyRelease) would take the toolkit's names of the same events.
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include <mutex>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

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

// The keys the toolkit handed this program's windows on the user-interface thread, until the hook's thread reads them.
class OwnWindowsKeySource : public KeySource, private QObject {
public:
    OwnWindowsKeySource() : m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    ~OwnWindowsKeySource() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
        if (m_wake >= 0)
            ::close(m_wake);
    }

    bool install(quint32* code, QString*) override
    {
        if (code)
            *code = 0;
        std::lock_guard lock(m_lock);
        m_installed = true;
        return true;
    }
    void uninstall() override
    {
        std::lock_guard lock(m_lock);
        m_installed = false;
    }
    int fd() const override { return m_wake; }
    void processPending(const std::function<void(const KeyEvent&)>& sink) override
    {
        quint64 count = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_wake, &count, sizeof count);
        std::vector<KeyEvent> events;
        bool installed = false;
        {
            std::lock_guard lock(m_lock);
            events.swap(m_events);
            installed = m_installed;
        }
        // The key state as of each key while it is handed on.
        for (const KeyEvent& e : events) {
            {
                std::lock_guard lock(m_lock);
                m_state.set(e.vk, e.down);
            }
            if (installed)
                sink(e); // else nobody watches: the keys pass unseen
        }
    }
    bool isKeyDown(quint32 vk) const override
    {
        std::lock_guard lock(m_lock);
        return m_state.isDown(vk);
    }

private:
    // Each key once, at its window (the widgets get it after).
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
        {
            std::lock_guard lock(m_lock);
            m_events.push_back(e);
        }
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
        return false;
    }

    int m_wake = -1;
    mutable std::mutex m_lock;
    std::vector<KeyEvent> m_events;
    KeyStateTable m_state;
    bool m_installed = false;
};

} // namespace

std::unique_ptr<KeySource> createOwnWindowsKeySource()
{
    return std::make_unique<OwnWindowsKeySource>();
}

} // namespace glim::platform
