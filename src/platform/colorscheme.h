#pragma once
// The desktop's colour preference: org.freedesktop.appearance color-scheme through the settings portal. Asked once,
// without waiting for the answer, kept, and followed through the portal's SettingChanged. On the interface thread.

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class QDBusPendingCallWatcher;
class QDBusMessage;

namespace glim::platform {

enum class ColorScheme { Unknown, Light, Dark };

class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    // Asks the portal on `bus` at once; the answer and every change after it come with changed().
    explicit DesktopColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);
    // The same with the bus that `connectBus` gives, called on a thread of its own: the first connection to a bus
    // waits for the bus to take it (about a millisecond), which the caller does not. Asked as soon as it is connected.
    explicit DesktopColorScheme(std::function<QDBusConnection()> connectBus, QObject* parent = nullptr);
    ~DesktopColorScheme() override;

    // The process's one, asked on the session bus (connected on a thread of its own) when first called once the
    // application object exists (not before: the session bus's autolaunch guard runs in it); null before that, on
    // another thread, and where no session bus can be found.
    static DesktopColorScheme* instance();

    // The last answer; Unknown until the first one (or where the desktop has no preference). Never waits: an answer
    // that has come in but not yet been delivered by the event loop is taken here.
    ColorScheme scheme();
    // The first answer has come (a failure counts).
    bool answered();

signals:
    // The preference changed from what scheme() last said.
    void changed(glim::platform::ColorScheme scheme);

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    // Subscribes to the changes and sends the question; on any thread.
    void ask(const QDBusConnection& bus);
    // Watches the question sent; on the object's thread.
    void watch();
    void takeAnswer();
    void set(ColorScheme scheme);

    // The question and whether it is settled, written by the asking thread too.
    std::mutex m_mutex;
    std::optional<QDBusPendingCall> m_pending;
    bool m_answered = false;
    QDBusPendingCallWatcher* m_watcher = nullptr;
    ColorScheme m_scheme = ColorScheme::Unknown;
    std::thread m_asker;
};

// DesktopColorScheme::instance()'s answer, or Unknown without one.
ColorScheme desktopColorScheme();

} // namespace glim::platform
