#include "uninstallstaging.h"

#include "guardedremoval.h"
#include "setuplog.h"
#include "setupmain.h"
#include "setupprofile.h"
#include "setuputilities.h"

#include "external/utils/winadminaccess.h"
#include "platform/core/programnames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool isDecimal(const QString& name)
{
    if (name.isEmpty() || name.size() > 20)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace

bool isStageFolder(const QString& workDir, const QString& folder)
{
    const QString work = QDir::cleanPath(workDir);
    const QFileInfo info(QDir::cleanPath(folder));
    return !work.isEmpty() && info.path() == work && isDecimal(info.fileName());
}

HelperLaunchResult launchUninstallHelperIfNeeded(const AppContext& context, const QString& workDir, int* exitCode)
{
    if (exitCode)
        *exitCode = 0;
    if (!context.uninstall)
        return HelperLaunchResult::NotNeeded;
    qDebug() << "[SetupWorker]"
             << "launchUninstallHelperIfNeeded: workDir=" << workDir;
    if (workDir.isEmpty()) {
        SETUP_ERROR() << "no private work folder to stage the uninstaller in";
        return HelperLaunchResult::Failed;
    }
    const QString appDir = QDir::cleanPath(QString::fromStdString(glim::platform::programFolder()));
    const QString work = QDir::cleanPath(QDir(workDir).absolutePath());
    if (work == appDir || glim_setup::utils::isPathUnderRoot(work, appDir))
        return HelperLaunchResult::NotNeeded;

    // Stale stages of earlier runs: only numbered folders, never anything else the folder holds.
    const QStringList subs = QDir(work).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& sub : subs) {
        if (!isDecimal(sub))
            continue;
        const QString path = work + QLatin1Char('/') + sub;
        glim_setup::removal::deleteFilesRecursively(work, path);
        QDir().rmdir(path);
    }

    const QString stage = work + QLatin1Char('/') + QString::number(QDateTime::currentMSecsSinceEpoch());
    QString reason;
    if (QFileInfo::exists(stage) || !glim_setup::utils::makePrivateDir(stage, &reason)) {
        SETUP_ERROR() << "failed to create unique staging dir:" << stage << reason;
        return HelperLaunchResult::Failed;
    }
    const QString staged = stage + QLatin1Char('/') + QLatin1String(glim_setup::profile::kUninstExe);
    if (!QFile::copy(QString::fromStdString(glim::platform::programPath()), staged)) {
        SETUP_ERROR() << "failed to stage uninstall helper:" << staged;
        return HelperLaunchResult::Failed;
    }
    const QFileInfo stagedInfo(staged);
    if (!stagedInfo.exists()) {
        SETUP_ERROR() << "staged helper does not exist:" << staged;
        return HelperLaunchResult::Failed;
    }
    if (!stagedInfo.isExecutable()) {
        SETUP_ERROR() << "staged helper is not executable:" << staged;
        return HelperLaunchResult::Failed;
    }

    initSetupResources();
    QFile depends(QStringLiteral(":/depends.json"));
    if (!depends.open(QIODevice::ReadOnly | QIODevice::Text)) {
        SETUP_ERROR() << "failed to open depends.json resource!";
        return HelperLaunchResult::Failed;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(depends.readAll());
    if (doc.isNull() || !doc.isObject()) {
        SETUP_ERROR() << "depends.json resource content is invalid!";
        return HelperLaunchResult::Failed;
    }
    for (const QJsonValue& entry : doc.object().value(QStringLiteral("depends")).toArray()) {
        const QString name = entry.toString();
        if (!glim_setup::removal::isCleanRelativePath(name))
            continue;
        const QString src = appDir + QLatin1Char('/') + name;
        const QString dst = stage + QLatin1Char('/') + name;
        if (!QFileInfo::exists(src)) {
            qDebug() << "[SetupWorker]"
                     << "notice: dependency not in appDir (skipped optional):" << src;
            continue;
        }
        QDir().mkpath(QFileInfo(dst).path());
        if (QFileInfo::exists(dst))
            glim_setup::removal::forceRemoveFile(dst);
        if (!QFile::copy(src, dst))
            qDebug() << "[SetupWorker]"
                     << "warning: failed to copy dependency:" << name;
    }

    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.contains(QStringLiteral("--uninstall")) && !args.contains(QStringLiteral("-uninstall")))
        args.prepend(QStringLiteral("--uninstall"));
    if (context.silent) {
        int code = 0;
        if (!runWithAdminAndWait(staged, args, code)) {
            SETUP_ERROR() << "launchUninstallHelperIfNeeded: runWithAdminAndWait failed to launch helper.";
            return HelperLaunchResult::Failed;
        }
        qDebug() << "[SetupWorker]"
                 << "launchUninstallHelperIfNeeded: helper exited with code" << code;
        if (exitCode)
            *exitCode = code;
        return HelperLaunchResult::Launched;
    }
    if (!runWithAdmin(staged, args)) {
        SETUP_ERROR() << "launchUninstallHelperIfNeeded: runWithAdmin failed to launch helper.";
        return HelperLaunchResult::Failed;
    }
    return HelperLaunchResult::Launched;
}
