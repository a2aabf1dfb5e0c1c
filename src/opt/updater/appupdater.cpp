/*
 * Lets one update check start per run: the first checkForUpdates creates an AppUpdater and keeps
 * it in g_running, its constructor sets the flag isCheckedOnce reports, and a later call finds the
 * pointer set, logs and returns.
 */
#include "opt/updater/appupdater.h"

#include <QDebug>

namespace {
bool g_checkedOnce = false;
AppUpdater* g_running = nullptr;
} // namespace

AppUpdater::AppUpdater(QObject* parent) : QObject(parent)
{
    g_checkedOnce = true;
}

void AppUpdater::checkForUpdates(bool withWindow, const QString& runningVersion, const QStringList& feeds,
                                 const QString& downloadDir, std::function<void(const QString&)>,
                                 std::function<bool(const QString&)>)
{
    if (g_running) {
        qDebug() << "[updater]"
                 << "duplicated checking";
        return;
    }
    g_running = new AppUpdater;
    qDebug() << "[updater]"
             << "check" << withWindow << runningVersion << feeds << downloadDir;
}

bool isCheckedOnce()
{
    return g_checkedOnce;
}
