#pragma once
// The desktop's colour preference: org.freedesktop.appearance color-scheme through the settings portal. Asked once,
// without waiting for the answer, kept, and followed through the portal's SettingChanged. On the interface thread.

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>

#include <optional>

class QDBusPendingCallWatcher;
class QDBusMessage;

namespace glim::platform {

enum class ColorScheme { Unknown, Light, Dark };

class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    // Asks the portal on `bus` at once; the answer and every change after it come with changed().
    explicit DesktopColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopColorScheme() override;

    // The process's one, asked on the session bus when first called once the application object exists (not
    // before: the session bus's autolaunch guard runs in it); null before that, on another thread, and where no
    // session bus can be found.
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
    void takeAnswer();
    void set(ColorScheme scheme);

    QDBusConnection m_bus;
    std::optional<QDBusPendingCall> m_pending;
    QDBusPendingCallWatcher* m_watcher = nullptr;
    ColorScheme m_scheme = ColorScheme::Unknown;
    bool m_answered = false;
};

// DesktopColorScheme::instance()'s answer, or Unknown without one.
ColorScheme desktopColorScheme();

} // namespace glim::platform
