#pragma once
// The desktop a real file manager needs around it in a test: the run's own session bus (the test runs under
// dbus-run-session), accessibility switched on there, and a window manager (openbox) on the test's display.

#include "support/testprogram.h"
#include "support/xwindows.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace glimtest {

inline QString programPath(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

// org.a11y.Status.IsEnabled on the session bus.
inline bool accessibilityEnabled()
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

inline bool typeKeys(const QStringList& keys)
{
    for (const QString& k : keys) {
        if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), k}) != 0)
            return false;
    }
    return true;
}

// Gives an X window the focus through the window manager and waits until it has it.
inline bool activate(const QString& xid)
{
    if (QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), xid}) != 0)
        return false;
    return waitUntil(
        [&] {
            QByteArray out;
            runProgram(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &out, 5000);
            return out.trimmed() == xid.toLatin1();
        },
        10000);
}

// Tells the session bus the display, as an X session's start does (dbus-update-activation-environment): the
// accessibility bus it starts then publishes its address on the display's root window (AT_SPI_BUS), where Qt 5
// programs read it as they start. Without it Qt 5 asks the session bus, and a program that asks before its first
// event loop runs never joins the accessibility bus.
inline bool publishDisplay()
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage update = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    QMap<QString, QString> env{{QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY")}};
    if (qEnvironmentVariableIsSet("XAUTHORITY"))
        env.insert(QStringLiteral("XAUTHORITY"), qEnvironmentVariable("XAUTHORITY"));
    update << QVariant::fromValue(env);
    return QDBusConnection::sessionBus().call(update, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

class WindowManager {
public:
    // False when openbox is not installed; the reason in `why`.
    bool start(QString* why)
    {
        const QString openbox = programPath(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            *why = QStringLiteral("openbox is not installed (scripts/install-deps brings it)");
            return false;
        }
        if (!publishDisplay()) {
            *why = QStringLiteral("the session bus took no activation environment");
            return false;
        }
        m_wm = std::make_unique<TestProgram>(openbox);
        m_wm->setOutput(TestProgram::Output::Discard);
        if (!m_wm->start()) {
            *why = QStringLiteral("openbox did not start");
            return false;
        }
        // Running once it publishes the EWMH check window.
        const bool up = waitUntil(
            [] {
                QByteArray out;
                runProgram(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, &out, 5000);
                return out.contains("window id");
            },
            15000);
        if (!up)
            *why = QStringLiteral("openbox did not take the display");
        return up;
    }

private:
    std::unique_ptr<TestProgram> m_wm;
};

} // namespace glimtest
