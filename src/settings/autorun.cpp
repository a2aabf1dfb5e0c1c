#include "settings/autorun.h"
#include "settings/settingslog.h"

#include "settings/registrystore.h"
#include "settings/settingshelper.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/core/locations.h"
#include "platform/desktopentries.h"
#include "platform/xdgautostart.h"

namespace {

AutorunTarget currentTarget(bool storeEdition)
{
    AutorunTarget t;
    t.storeEdition = storeEdition;
    t.portable = isPortableMode();
    t.valueName = QCoreApplication::applicationName();
    t.programPath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    t.shortcutPath = t.portable ? startupShortcutPath() : QString();
    return t;
}

} // namespace

QString startupShortcutPath()
{
    QString programs = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (programs.isEmpty())
        programs =
            QString::fromLocal8Bit(qgetenv("APPDATA")) + QStringLiteral("/Microsoft/Windows/Start Menu/Programs");
    return QDir::toNativeSeparators(programs + QStringLiteral("/Startup/Glim.lnk"));
}

bool createStartupShortcut(const QString& target, const QString& linkPath, const QString& arguments)
{
    // A shortcut here is a desktop entry: the target, its folder as working folder and the arguments.
    const QString folder = QFileInfo(target).absolutePath();
    QString exec = glim::platform::desktopExecArgument(target);
    if (!arguments.isEmpty())
        exec += QLatin1Char(' ') + arguments;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nTryExec=%2\nExec=%3\nPath=%4\n")
                              .arg(glim::platform::desktopEntryEscape(QFileInfo(target).completeBaseName()),
                                   glim::platform::desktopEntryEscape(target), glim::platform::desktopEntryEscape(exec),
                                   glim::platform::desktopEntryEscape(folder));
    QSaveFile file(linkPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entry.toUtf8());
    return file.commit();
}

QString readShortcutTarget(const QString& linkPath)
{
    QFile file(linkPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A shortcut is a few lines; anything large is not ours.
    const QByteArray data = file.read(64 * 1024);
    bool inEntry = false;
    for (const QByteArray& raw : data.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QLatin1String("TryExec=")))
            return glim::platform::desktopEntryUnescape(line.mid(8));
    }
    return QString();
}

QString runAutostartEntryId(const QString& valueName)
{
    QString id;
    for (const QChar c : valueName.toLower())
        id += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_')
                  ? c
                  : QChar(QLatin1Char('_'));
    return id.isEmpty() ? QStringLiteral("glim") : id;
}

void saveAutostartTaskRecord(const QString& taskName, const QString& programPath, int runLevel)
{
    SettingsHelper* s = SettingsHelper::instance();
    if (!s)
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
    const SettingsHelper* s = SettingsHelper::instance();
    return s && s->getIni(QStringLiteral("Others/autostart_runlevel")).toInt() == 1;
}

bool hasAutostartTaskName()
{
    const SettingsHelper* s = SettingsHelper::instance();
    return s && !s->getIni(QStringLiteral("Others/autostart_task_name")).toString().isEmpty();
}

bool autostartTaskStartsAtLogin()
{
    const SettingsHelper* s = SettingsHelper::instance();
    const QString name = s ? s->getIni(QStringLiteral("Others/autostart_task_name")).toString() : QString();
    return !name.isEmpty() &&
           !glim::platform::autostartEntryProgram(glim::platform::logonTaskAutostartId(name)).isEmpty();
}

void applyAutorun(const AutorunTarget& target, bool enable)
{
    if (target.storeEdition)
        return;
    if (target.portable) {
        const QString link = target.shortcutPath;
        if (enable) {
            QFile::remove(link);
            QDir().mkpath(QFileInfo(link).absolutePath());
            const bool ok = createStartupShortcut(target.programPath, link, QStringLiteral("--startup-shortcut"));
            qCDebug(lcApp) << "[app]"
                           << "[ini]"
                           << "portable autorun create shell shortcut success:" << ok << link;
        } else {
            const bool ok = QFile::remove(link);
            qCDebug(lcApp) << "[app]"
                           << "[ini]"
                           << "portable autorun remove shell shortcut success:" << ok << link;
        }
        return;
    }
    const bool present = userRegistryValueExists(runKeyPath(), target.valueName);
    if (enable != present)
        qCDebug(lcApp) << "[app]"
                       << "[ini]"
                       << "autorun changed" << enable;
    // The session's autostart carries the Run entry out: its desktop entry goes and comes with the value.
    const QString entry = runAutostartEntryId(target.valueName);
    if (enable) {
        writeUserRegistryString(runKeyPath(), target.valueName,
                                quotedCommandLine(target.programPath, QStringLiteral("--startup-run")));
        if (!glim::platform::writeAutostartEntry(entry, target.valueName,
                                                 QDir::fromNativeSeparators(target.programPath),
                                                 {QStringLiteral("--startup-run")}))
            qCWarning(lcApp) << "[app]"
                             << "[ini]"
                             << "autostart entry not written" << entry;
    } else {
        removeUserRegistryValue(runKeyPath(), target.valueName);
        glim::platform::removeAutostartEntry(entry);
    }
}

bool autorunEnabled(const AutorunTarget& target)
{
    if (target.storeEdition)
        return false;
    if (target.portable) {
        if (!QFileInfo::exists(target.shortcutPath))
            return false;
        return samePath(QDir::toNativeSeparators(readShortcutTarget(target.shortcutPath)), target.programPath);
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

void SettingsHelper::setAutorun(bool enable)
{
    applyAutorun(currentTarget(m_storeEdition), enable);
}

bool SettingsHelper::isAutorunEnabled() const
{
    return autorunEnabled(currentTarget(m_storeEdition));
}
