#include "app/coordinator/updatechecker.h"

#include "app/coordinator/compat.h"
#include "app/coordinator/coordinatorlog.h"
#include "settings/settingshelper.h"
#include "updater/appupdater.h"
#include "utilities/utilitiesprj.h"
#include "windows/systemtrayicon.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QTimer>
#include <QVersionNumber>

bool isStoreEdition()
{
    return false;
}

bool isUpdaterEnabled()
{
    return !isStoreEdition();
}

void checkUpdatesHelper(bool withWindow)
{
    if (!isUpdaterEnabled()) {
        qCDebug(lcMain) << "[main]"
                        << "checkUpdatesHelper disabled, skip";
        return;
    }
    const QString version = QCoreApplication::applicationVersion();
    if (version == QLatin1String("0.0.1")) {
        qCDebug(lcMain) << "[main]"
                        << "skip checkUpdatesHelper" << version;
        return;
    }
    const SettingsHelper* s = SettingsHelper::instance();
    // The update hosts (primary, then fallback) are configured, not built in; without them the check reports that
    // no update address is set.
    const QStringList feeds = updateFeedUrls(s->getIni("Updates/feed_hosts").toStringList(), s->isLanguageZhCN());
    AppUpdater::checkForUpdates(
        withWindow, version, feeds, getTempDirPath(),
        [](const QString& v) { SettingsHelper::instance()->setIni("Updates/skipped", v); },
        [](const QString& v) { return SettingsHelper::instance()->getIni("Updates/skipped").toString() == v; });
    SettingsHelper::instance()->setIni("Updates/last_checked", QDateTime::currentSecsSinceEpoch());
}

UpdateChecker::UpdateChecker(SystemTrayIcon* trayIcon, QObject* parent) : QObject(parent), m_trayIcon(trayIcon) {}

void UpdateChecker::showBalloon(const QString& title, const QString& text, int ms)
{
    if (m_trayIcon)
        m_trayIcon->showBalloon(title, text, ms);
}

void UpdateChecker::checkVersion()
{
    SettingsHelper::instance()->setIni("Others/app_path", QCoreApplication::applicationFilePath());
    const QString stored = SettingsHelper::instance()->getIni("Others/version").toString();
    const QString running = QCoreApplication::applicationVersion();
    qCDebug(lcMain) << "[main]"
                    << "checkVersion" << stored << running;
    if (stored == running)
        return;
    if (stored.isEmpty()) {
        // The version check runs before the startup sequence registers the viewers and parses the command line: the
        // help picture comes once both are done, so that the picture viewer shows it and a path asked for wins.
        QTimer::singleShot(0, this, [this] { emit sigFirstStart(); });
        showBalloon(QCoreApplication::applicationName(), tr("Application started."), 30000);
        SettingsHelper::instance()->setIni("Plugins/schema", 3);
    } else {
        const QVersionNumber old = QVersionNumber::fromString(stored);
        const QVersionNumber now = QVersionNumber::fromString(running);
        if (old.isNull() || now.isNull()) {
            GLIM_ERROR(lcMain) << "unparsable version" << stored << running;
        } else if (old == QVersionNumber(0, 0, 1)) {
            qCDebug(lcMain) << "+++++++++++++++++++++++"
                            << "dev version" << stored << "->" << running;
        } else if (QVersionNumber::compare(old, now) < 0) {
            qCDebug(lcMain) << "+++++++++++++++++++++++"
                            << "first time after updates" << stored << "->" << running;
            showBalloon(QCoreApplication::applicationName() + QLatin1Char(' ') + running,
                        tr("Like Glim?") + QLatin1Char(' ') + tr("Please share with your friends."));
            SettingsHelper::instance()->setIni("Others/whatsnew", 0);
            if (!migrateSettings(old)) {
                GLIM_ERROR(lcMain) << "migration failed for version" << stored
                                   << "- keeping previous version string to retry next time";
                return;
            }
        } else {
            qCDebug(lcMain) << "+++++++++++++++++++++++"
                            << "downgrade" << stored << "->" << running;
        }
    }
    SettingsHelper::instance()->setIni("Others/version", running);
}

void UpdateChecker::scheduleStartupCheck()
{
    if (isUpdaterEnabled() && SettingsHelper::instance()->getIni("auto_update").toBool()) {
        QTimer::singleShot(60000, this, [this] {
            if (isCheckedOnce())
                qCDebug(lcMain) << "[main]"
                                << "skip checkUpdates: isCheckedOnce";
            else
                checkUpdatesSilently();
        });
    }
}

void UpdateChecker::checkUpdatesSilently()
{
    checkUpdatesHelper(false);
}

void UpdateChecker::checkUpdatesWithUi()
{
    checkUpdatesHelper(true);
}
