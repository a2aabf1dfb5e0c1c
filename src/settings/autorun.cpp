#include "settings/autorun.h"
#include "settings/settingslog.h"

#include "settings/registrystore.h"
#include "settings/settingshelper.h"
#include "utilities/guarded.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/core/locations.h"
#include "platform/glimentries.h"
#include "platform/sharedplaces.h"
#include "platform/shelllink.h"
#include "platform/xdgautostart.h"

namespace {

using Observer = std::function<void()>;

Guarded<Observer>& observer()
{
    static Guarded<Observer> o;
    return o;
}

void noteFileWork()
{
    const Observer o = observer().with([](const Observer& current) { return current; });
    if (o)
        o();
}

} // namespace

void setAutorunFileWorkObserver(std::function<void()> o)
{
    observer().with([&o](Observer& current) { current = std::move(o); });
}

AutorunTarget currentAutorunTarget(bool storeEdition)
{
    AutorunTarget t;
    t.storeEdition = storeEdition;
    t.portable = isPortableMode();
    t.valueName = QCoreApplication::applicationName();
    t.programPath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    t.shortcutPath = t.portable ? startupShortcutPath() : QString();
    t.formerShortcutPath = t.portable ? formerStartupShortcutPath() : QString();
    return t;
}

namespace {

// A shortcut here is an autostart entry of Glim's: the target, its folder as working folder and the arguments.
glim::platform::PlaceOutcome writeStartupShortcut(const QString& target, const QString& linkPath,
                                                  const QString& arguments)
{
    glim::platform::GlimEntry entry;
    entry.purpose = glim::platform::GlimEntry::Purpose::Autostart;
    entry.name = QFileInfo(target).completeBaseName();
    entry.exec = QStringList{target} + QProcess::splitCommand(arguments);
    entry.workingDirectory = QFileInfo(target).absolutePath();
    entry.installation = QFileInfo(target).absolutePath();
    return glim::platform::writeGlimEntry(linkPath, glim::platform::glimDesktopEntry(entry));
}

glim::platform::PlaceOutcome runValueFailure(const QString& entryPath)
{
    qCWarning(lcApp) << "[app]"
                     << "[ini]"
                     << "Run value not written";
    return glim::platform::PlaceOutcome::failedAt(
        entryPath, QCoreApplication::translate("Autorun", "the Run value could not be written"));
}

} // namespace

QString startupShortcutPath()
{
    return QDir::toNativeSeparators(glim::platform::autostartEntryPath(QStringLiteral("glim-startup-shortcut")));
}

QString formerStartupShortcutPath()
{
    QString programs = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (programs.isEmpty())
        programs =
            QString::fromLocal8Bit(qgetenv("APPDATA")) + QStringLiteral("/Microsoft/Windows/Start Menu/Programs");
    return QDir::toNativeSeparators(programs + QStringLiteral("/Startup/Glim.lnk"));
}

bool createStartupShortcut(const QString& target, const QString& linkPath, const QString& arguments)
{
    return writeStartupShortcut(target, linkPath, arguments).done();
}

QString readShortcutTarget(const QString& linkPath)
{
    glim::platform::ShellLink link;
    return glim::platform::readShellLink(linkPath, &link) ? link.target : QString();
}

void saveAutostartTaskRecord(const QString& taskName, const QString& programPath, int runLevel)
{
    SettingsHelper* s = SettingsHelper::instance();
    if (!s->mainStore())
        return;
    s->setIni(QStringLiteral("Others/autostart_task_name"), taskName);
    s->setIni(QStringLiteral("Others/autostart_registered_path"), QDir::toNativeSeparators(programPath));
    s->setIni(QStringLiteral("Others/autostart_runlevel"), runLevel);
}

void clearAutostartTaskRecord()
{
    saveAutostartTaskRecord(QString(), QString(), 0);
}

bool isAutostartTaskElevated()
{
    return SettingsHelper::instance()->getIni(QStringLiteral("Others/autostart_runlevel")).toInt() == 1;
}

bool hasAutostartTaskName()
{
    return !SettingsHelper::instance()->getIni(QStringLiteral("Others/autostart_task_name")).toString().isEmpty();
}

bool logonTaskStartsAtLogin(const QString& taskName)
{
    if (taskName.isEmpty())
        return false;
    noteFileWork();
    return !glim::platform::autostartEntryProgram(glim::platform::logonTaskAutostartId(taskName)).isEmpty();
}

glim::platform::PlaceOutcome applyAutorun(const AutorunTarget& target, bool enable)
{
    if (target.storeEdition)
        return glim::platform::PlaceOutcome::failedAt(
            {}, QCoreApplication::translate("Autorun", "start with the session is not available in this edition"));
    noteFileWork();
    if (target.portable) {
        const QString link = target.shortcutPath;
        // The shortcut of a build before, which started nothing: Glim's goes either way, a file of the user's stays.
        if (!target.formerShortcutPath.isEmpty())
            glim::platform::removeGlimEntry(target.formerShortcutPath);
        if (enable) {
            // Only Glim's own shortcut is replaced; a file of the user's at that name stays.
            const glim::platform::PlaceOutcome out =
                writeStartupShortcut(target.programPath, link, QStringLiteral("--startup-shortcut"));
            qCDebug(lcApp) << "[app]"
                           << "[ini]"
                           << "portable autorun create shell shortcut success:" << out.done() << link;
            return out;
        }
        const glim::platform::PlaceOutcome out = glim::platform::removeGlimEntry(link);
        qCDebug(lcApp) << "[app]"
                       << "[ini]"
                       << "portable autorun remove shell shortcut success:" << out.done() << link;
        return out;
    }
    const bool present = userRegistryValueExists(runKeyPath(), target.valueName);
    if (enable != present)
        qCDebug(lcApp) << "[app]"
                       << "[ini]"
                       << "autorun changed" << enable;
    // The session's autostart carries the Run entry out: its desktop entry goes and comes with the value. Where a
    // file of the user's holds the entry's name, the value goes too: it would start nothing.
    const QString entry = runAutostartEntryId(target.valueName);
    if (!enable) {
        const glim::platform::PlaceOutcome out = glim::platform::removeAutostartEntry(entry);
        if (!removeUserRegistryValue(runKeyPath(), target.valueName) &&
            userRegistryValueExists(runKeyPath(), target.valueName) && out.done())
            return runValueFailure(out.path);
        return out;
    }
    const glim::platform::PlaceOutcome out = glim::platform::writeAutostartEntry(
        entry, target.valueName, QDir::fromNativeSeparators(target.programPath), {QStringLiteral("--startup-run")});
    if (!out.done()) {
        qCWarning(lcApp) << "[app]"
                         << "[ini]"
                         << "autostart entry not written" << entry;
        removeUserRegistryValue(runKeyPath(), target.valueName);
        return out;
    }
    if (!writeUserRegistryString(runKeyPath(), target.valueName,
                                 quotedCommandLine(target.programPath, QStringLiteral("--startup-run")))) {
        // Without its value the entry is not in force; the session must not start what the settings don't show.
        glim::platform::removeAutostartEntry(entry);
        return runValueFailure(out.path);
    }
    return out;
}

bool autorunEnabled(const AutorunTarget& target)
{
    if (target.storeEdition)
        return false;
    noteFileWork();
    if (target.portable) {
        // What the session would start: an entry hidden or switched off in the desktop's settings starts nothing.
        const QString started = glim::platform::autostartEntryProgramAt(target.shortcutPath);
        return !started.isEmpty() && samePath(QDir::toNativeSeparators(started), target.programPath);
    }
    const QString value = readUserRegistryString(runKeyPath(), target.valueName);
    if (value.isEmpty())
        return false;
    const QString exe = exePathFromCommandLine(value);
    if (exe.isEmpty() || !samePath(exe, target.programPath))
        return false;
    // On only while the session would start this program: an entry removed or switched off in the desktop's own
    // start-up settings turns it off here too.
    const QString started = glim::platform::autostartEntryProgram(runAutostartEntryId(target.valueName));
    return !started.isEmpty() && samePath(QDir::toNativeSeparators(started), target.programPath);
}

glim::platform::PlaceOutcome SettingsHelper::setAutorun(bool enable)
{
    return applyAutorun(currentAutorunTarget(m_storeEdition), enable);
}

bool SettingsHelper::isAutorunEnabled() const
{
    return autorunEnabled(currentAutorunTarget(m_storeEdition));
}
