/*
 * Turns an "ms-settings:" address into a command for the running desktop by looking up desktop and
 * page in a fixed table, then starts it detached. desktopSettingsCommand only looks things up;
 * openDesktopSettings calls it, starts the result and logs failures.
 */
#include "platform/desktopsettings.h"
#include "platform/platformlog.h"

#include <QProcess>
#include <QStandardPaths>

namespace glim::platform {

namespace {
struct SettingsProgram {
    const char* desktop; // an entry of XDG_CURRENT_DESKTOP, compared without case
    const char* page;    // the "ms-settings:" page
    QStringList command;
};

// Built on the first call and shared afterwards. Pages must be in lower case here, since the
// address's page is lowered before an exact comparison.
const QList<SettingsProgram>& knownPrograms()
{
    static const QList<SettingsProgram> programs{
        {"GNOME", "startupapps", {"gnome-session-properties"}},
        {"GNOME", "defaultapps", {"gnome-control-center", "default-apps"}},
        {"KDE", "startupapps", {"systemsettings", "kcm_autostart"}},
        {"KDE", "defaultapps", {"systemsettings", "kcm_componentchooser"}},
        {"XFCE", "startupapps", {"xfce4-session-settings"}},
        {"XFCE", "defaultapps", {"xfce4-mime-settings"}},
        {"MATE", "startupapps", {"mate-session-properties"}},
        {"MATE", "defaultapps", {"mate-default-applications-properties"}},
        {"LXQt", "startupapps", {"lxqt-config-session"}},
        {"LXQt", "defaultapps", {"lxqt-config-file-associations"}},
    };
    return programs;
}
} // namespace

QStringList desktopSettingsCommand(const QUrl& address)
{
    if (address.scheme().compare(QLatin1String("ms-settings"), Qt::CaseInsensitive) != 0)
        return {};
    const QString page = address.path().toLower();
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The variable may name several desktops, and their order decides: "ubuntu:GNOME" finds no row
    // for "ubuntu" and goes on to "GNOME".
    for (const QString& desktop : desktops) {
        for (const SettingsProgram& p : knownPrograms()) {
            if (desktop.compare(QLatin1String(p.desktop), Qt::CaseInsensitive) != 0 || page != QLatin1String(p.page))
                continue;
            const QString exe = QStandardPaths::findExecutable(p.command.first());
            // A program that isn't installed doesn't end the search; later rows and desktops still
            // get their turn.
            if (exe.isEmpty())
                continue;
            QStringList command = p.command;
            // The full path found replaces the bare name, so the program started is the one that
            // was checked.
            command[0] = exe;
            return command;
        }
    }
    return {};
}

bool openDesktopSettings(const QUrl& address)
{
    const QStringList command = desktopSettingsCommand(address);
    if (command.isEmpty()) {
        qCInfo(lcPlatform) << "[shell] no settings program for" << address.toString();
        return false;
    }
    qCDebug(lcPlatform) << "[shell] settings" << address.toString() << command;
    // True means that the program started, not that it showed the page.
    if (!QProcess::startDetached(command.first(), command.mid(1))) {
        qCWarning(lcPlatform) << "[shell] cannot start" << command.first();
        return false;
    }
    return true;
}

} // namespace glim::platform
