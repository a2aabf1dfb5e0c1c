#include "setupworker.h"

#include "desktopinstall.h"
#include "guardedremoval.h"
#include "installrecord.h"
#include "installtransaction.h"
#include "leftovers.h"
#include "payload.h"
#include "setuplog.h"
#include "setupprofile.h"
#include "setuputilities.h"
#include "setupwindowmain.h"

#include "platform/core/programnames.h"
#include "platform/installplaces.h"
#include "platform/knownfolders.h"
#include "platform/sharedplaces.h"
#include "platform/shelllink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <future>

namespace {

QString appName()
{
    return glim_setup::profile::appName();
}

struct OwnFile {
    QString source;
    QString name; // in the installation folder
};

// What of the installer goes into the installation: the program itself as the uninstaller, and the window module
// beside it when the installer has one (a build with the window linked in carries none).
QList<OwnFile> uninstallerFiles()
{
    const QString program = QString::fromStdString(glim::platform::programPath());
    QList<OwnFile> files{{program, QLatin1String(glim_setup::profile::kUninstExe)}};
    const QString module = QFileInfo(program).path() + QLatin1Char('/') + QLatin1String(kSetupWindowModule);
    if (QFileInfo(module).isFile())
        files.append({module, QLatin1String(kSetupWindowModule)});
    return files;
}

} // namespace

SetupWorker::SetupWorker(const QString& targetDir, bool updateMode, bool isUninstall, QObject* parent)
    : QObject(parent), m_targetDir(glim_setup::utils::normalizeDirPath(targetDir)), m_isUninstall(isUninstall),
      m_updateMode(updateMode)
{
}

SetupWorker::~SetupWorker() = default;

void SetupWorker::setAllowPrompt(bool allow)
{
    qDebug() << "[SetupWorker]"
             << "setAllowPrompt:" << allow;
    m_allowPrompt = allow;
}

void SetupWorker::setClearSettings(bool clear)
{
    qDebug() << "[SetupWorker]"
             << "setClearSettings:" << clear;
    m_clearSettings = clear;
}

QString SetupWorker::installerDir()
{
    return glim_setup::utils::normalizeDirPath(QString::fromStdString(glim::platform::programFolder()));
}

void SetupWorker::doWork()
{
    qDebug() << "[SetupWorker]"
             << "doWork: is_uninst=" << m_isUninstall << "targetDir=" << m_targetDir
             << "clearSettings=" << m_clearSettings;
    if (m_isUninstall) {
        qDebug() << "[SetupWorker]"
                 << "doWork: entering uninstall flow";
        doUninstall();
    } else {
        qDebug() << "[SetupWorker]"
                 << "doWork: entering install flow";
        doInstall();
    }
    emit workFinished();
    qDebug() << "[SetupWorker]"
             << "doWork: finished";
}

void SetupWorker::step(int index, const QString& text)
{
    emit progressText(text);
    emit progressStep(index);
}

void SetupWorker::doInstall()
{
    qDebug() << "[SetupWorker]"
             << "doInstall: begin";
    step(0, QStringLiteral("Preparing..."));
    if (!checkPrerequisites()) {
        qDebug() << "[SetupWorker]"
                 << "doInstall: checkPrerequisites failed";
        return;
    }
    if (!checkTarget()) {
        qDebug() << "[SetupWorker]"
                 << "doInstall: checkAndCleanDir failed";
        return;
    }
    step(1, QStringLiteral("Copying files..."));
    if (!copyFiles()) {
        qDebug() << "[SetupWorker]"
                 << "doInstall: copyFiles failed";
        return;
    }
    step(2, QStringLiteral("Registering..."));
    qDebug() << "[SetupWorker]"
             << "doInstall: writing registry";
    InstallRecord before;
    before.snapshot();
    if (!InstallRecord::writeSysRegistry(m_targetDir, m_newFiles)) {
        qDebug() << "[SetupWorker]"
                 << "doInstall: writeSysRegistry failed";
        // Back to the previous version: its registry values first, then its files.
        before.restore();
        m_transaction->rollback();
        emit sigError(QStringLiteral("Failed to write system registry entries."));
        return;
    }
    step(3, QStringLiteral("Creating shortcuts..."));
    qDebug() << "[SetupWorker]"
             << "doInstall: creating shortcut";
    if (!m_updateMode && !createShortcut())
        qDebug() << "[SetupWorker]"
                 << "Warning: createShortcut failed (non-critical).";
    qDebug() << "[SetupWorker]"
             << "doInstall: notifying shell association change";
    glim_setup::utils::notifyShellAssocChanged();
    m_transaction->commit();
    step(4, QStringLiteral("Launching %1...").arg(appName()));
    qDebug() << "[SetupWorker]"
             << "doInstall: end";
}

bool SetupWorker::checkPrerequisites()
{
    QStringList missing;
    for (const char* name : {glim_setup::profile::kArchiveName, glim_setup::profile::kSevenZipExe}) {
        if (!QFileInfo::exists(installerDir() + QLatin1String(name)))
            missing << QLatin1String(name);
    }
    if (!missing.isEmpty()) {
        SETUP_ERROR() << "checkPrerequisites: missing" << missing;
        emit sigError(QStringLiteral("Missing required files:\n") + missing.join(QLatin1Char('\n')));
        return false;
    }
    // The archive must be the one this installer was built with: its digest is read beside the extraction into the
    // stage, and nothing of the stage moves into the installation folder before it matched (extractVerified).
    Payload::startDigest(installerDir() + QLatin1String(glim_setup::profile::kArchiveName));
    return true;
}

bool SetupWorker::checkTarget()
{
    qDebug() << "[SetupWorker]"
             << "checkAndCleanDir: targetDir=" << m_targetDir;
    if (!glim_setup::utils::isSafeInstallRoot(m_targetDir, false)) {
        SETUP_ERROR() << "copyFiles: safety check failed, target dir is not a safe" << appName()
                      << "root:" << m_targetDir;
        emit sigError(QStringLiteral("Installation safety check failed. Target directory is not a safe %1 install "
                                     "root:\n")
                          .arg(appName()) +
                      m_targetDir);
        return false;
    }
    QString location;
    QStringList files;
    const InstallRecord::Lookup lookup = InstallRecord::read(&location, &files);
    if (lookup == InstallRecord::Lookup::Unreadable) {
        SETUP_ERROR() << "checkAndCleanDir: installation record unreadable";
        emit sigError(QStringLiteral("Failed to read the installation record from the registry."));
        return false;
    }
    m_oldFiles.clear();
    if (lookup == InstallRecord::Lookup::Found && location == m_targetDir) {
        m_oldFiles = files;
    } else {
        // A folder the installer has no record of is the user's: never filled over, never emptied.
        const QFileInfo info(m_targetDir);
        const bool holdsFiles =
            info.isDir() &&
            !QDir(m_targetDir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (holdsFiles) {
            SETUP_ERROR() << "checkAndCleanDir: folder holds files of no recorded installation:" << m_targetDir;
            emit sigError(QStringLiteral("The folder holds files that were not installed by this installer:\n%1\n\n"
                                         "Please choose another folder.")
                              .arg(m_targetDir));
            return false;
        }
    }
    qDebug() << "[SetupWorker]"
             << "checkAndCleanDir: ok";
    return true;
}

bool SetupWorker::extractVerified(QString* refusal)
{
    const QString archive = installerDir() + QLatin1String(glim_setup::profile::kArchiveName);
    const QString sevenZip = installerDir() + QLatin1String(glim_setup::profile::kSevenZipExe);
    for (;;) {
        qDebug() << "[SetupWorker]"
                 << "copyFiles: extracting" << archive << "->" << m_transaction->stageDir();
        m_transaction->clearStage();
        // The uninstaller goes into the stage while 7-Zip unpacks beside it (the archive holds none), so that its
        // copy and its sync to the disk cost the install no time of their own.
        const QString stage = m_transaction->stageDir();
        std::future<bool> early = std::async(std::launch::async, [stage] {
            bool copied = true;
            for (const OwnFile& file : uninstallerFiles())
                copied = QFile::copy(file.source, stage + QLatin1Char('/') + file.name) && copied;
            return copied;
        });
        QString error;
        bool ok = Payload::extract(sevenZip, archive, m_transaction->stageDir(), glim_setup::profile::kExtractTimeoutMs,
                                   &error);
        if (early.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            glim_setup::utils::runServingEvents([&early] { early.wait(); });
        m_earlyUninstaller = early.get();
        // What 7-Zip made of an archive that isn't this installer's is dropped unlooked-at, and not retried.
        if (!Payload::verify(archive, refusal)) {
            SETUP_ERROR() << "copyFiles: payload refused";
            m_transaction->clearStage();
            return false;
        }
        if (!ok) {
            SETUP_ERROR() << "copyFiles: extraction failed" << error;
        } else {
            m_transaction->flattenStage();
            ok = glim_setup::utils::verifyInstalledFiles(m_transaction->stageDir());
            if (!ok)
                SETUP_ERROR() << "copyFiles: verification failed (missing required files)";
        }
        if (ok) {
            qDebug() << "[SetupWorker]"
                     << "copyFiles: extraction and verification succeeded";
            return true;
        }
        if (!m_allowPrompt) {
            qDebug() << "[SetupWorker]"
                     << "copyFiles: prompt not allowed, aborting";
            return false;
        }
        bool retry = false;
        emit sigRequestRetryOrAbort(QStringLiteral("Failed to extract installation files to:\n") + m_targetDir +
                                        QStringLiteral("\n\nDo you want to retry?"),
                                    retry);
        if (!retry) {
            qDebug() << "[SetupWorker]"
                     << "copyFiles: user chose to abort";
            return false;
        }
        qDebug() << "[SetupWorker]"
                 << "copyFiles: retrying extraction...";
    }
}

bool SetupWorker::copyFiles()
{
    m_transaction = std::make_unique<InstallTransaction>(m_targetDir);
    QString error;
    if (!m_transaction->prepareStage(&error)) {
        SETUP_ERROR() << "copyFiles:" << error;
        emit sigError(error);
        return false;
    }
    QString refusal;
    if (!extractVerified(&refusal)) {
        emit sigError(refusal.isEmpty() ? QStringLiteral("Installation failed.") : refusal);
        return false;
    }
    if (!copyUninstaller(&error)) {
        emit sigError(error);
        return false;
    }
    if (!m_transaction->stagedFiles(&m_newFiles, &error)) {
        SETUP_ERROR() << "copyFiles:" << error;
        emit sigError(error);
        return false;
    }
    if (!m_transaction->swap(m_oldFiles, m_newFiles, &error)) {
        SETUP_ERROR() << "copyFiles: swap failed:" << error;
        emit sigError(error);
        return false;
    }
    return true;
}

bool SetupWorker::copyUninstaller(QString* errorOut)
{
    qDebug() << "[SetupWorker]"
             << "copyUninstaller: targetDir=" << m_targetDir;
    // Into the checked stage, so that it moves in with the rest and is listed with it.
    for (const OwnFile& file : uninstallerFiles()) {
        const QString destination = m_transaction->stageDir() + QLatin1Char('/') + file.name;
        // Copied beside the extraction: whole when it has the source's size (a copy cut short is made again).
        const QFileInfo early(destination);
        if (m_earlyUninstaller && early.isFile() && !early.isSymLink() &&
            early.size() == QFileInfo(file.source).size()) {
            qDebug() << "[SetupWorker]"
                     << "copyUninstaller: copied beside the extraction" << file.source << "->" << destination;
            continue;
        }
        if (QFileInfo::exists(destination) && !glim_setup::removal::forceRemoveFile(destination)) {
            SETUP_ERROR() << "copyUninstaller: remove old helper failed";
            if (errorOut)
                *errorOut = QStringLiteral("Failed to remove old uninstall helper:\n") + destination;
            return false;
        }
        qDebug() << "[SetupWorker]"
                 << "copyUninstaller: copying" << file.source << "->" << destination;
        if (!QFile::copy(file.source, destination)) {
            SETUP_ERROR() << "copyUninstaller: copy failed";
            if (errorOut)
                *errorOut = QStringLiteral("Failed to copy uninstall helper:\n") + m_targetDir + file.name;
            return false;
        }
    }
    qDebug() << "[SetupWorker]"
             << "copyUninstaller: ok";
    return true;
}

bool SetupWorker::createShortcut()
{
    // On a real desktop the shortcut is its launcher, with the menu's entries, the icon and the command beside it.
    if (glim::platform::usesRealDesktopPlaces()) {
        const glim_setup::desktop::Outcome out = glim_setup::desktop::add(m_targetDir, InstallRecord::desktopFiles());
        for (const QString& text : out.leftInPlace)
            emit leftInPlace(text);
        if (!InstallRecord::writeDesktopFiles(out.held))
            SETUP_ERROR() << "createShortcut: the record of the desktop's places was not written";
        return out.ok && out.leftInPlace.isEmpty();
    }
    const QString desktop = glim_setup::utils::publicDesktopDir();
    if (desktop.isEmpty())
        return false;
    const QString link = desktop + QLatin1Char('/') + appName() + QStringLiteral(".lnk");
    const QString target = m_targetDir + QLatin1String(glim_setup::profile::kAppExe);
    qDebug() << "[SetupWorker]"
             << "createShortcut:" << link << "->" << target;
    return glim_setup::utils::createShellLink(link, target);
}

void SetupWorker::doUninstall()
{
    qDebug() << "[SetupWorker]"
             << "doUninstall: begin"
             << "targetDir=" << m_targetDir << "clearSettings=" << m_clearSettings;
    step(0, QStringLiteral("Stopping %1...").arg(appName()));
    step(1, QStringLiteral("Removing files..."));
    qDebug() << "[SetupWorker]"
             << "doUninstall: removing files";
    if (!removeFiles()) {
        qDebug() << "[SetupWorker]"
                 << "doUninstall: removeFiles failed, aborting";
        return;
    }
    step(2, QStringLiteral("Cleaning shortcuts..."));
    qDebug() << "[SetupWorker]"
             << "doUninstall: removing shortcuts";
    removeShortcuts();
    removeStartMenuShortcuts();
    step(3, QStringLiteral("Removing registry..."));
    qDebug() << "[SetupWorker]"
             << "doUninstall: removing registry";
    if (!InstallRecord::removeSysRegistry()) {
        qDebug() << "[SetupWorker]"
                 << "doUninstall: removeSysRegistry failed";
        emit sigError(QStringLiteral("Failed to remove system registry entries."));
        return;
    }
    if (m_clearSettings) {
        step(4, QStringLiteral("Removing settings..."));
        qDebug() << "[SetupWorker]"
                 << "doUninstall: removing user settings";
        removeUserSettings();
    }
    qDebug() << "[SetupWorker]"
             << "doUninstall: notifying shell association change";
    glim_setup::utils::notifyShellAssocChanged();
    qDebug() << "[SetupWorker]"
             << "doUninstall: end";
}

bool SetupWorker::removeFiles()
{
    qDebug() << "[SetupWorker]"
             << "removeFiles: targetDir=" << m_targetDir;
    QString location;
    QStringList files;
    const InstallRecord::Lookup lookup = InstallRecord::read(&location, &files);
    // Only a folder that the record names, holding what it installed, is removed; and only the recorded files.
    if (lookup != InstallRecord::Lookup::Found || location != m_targetDir ||
        !glim_setup::utils::isSafeInstallRoot(m_targetDir, true)) {
        SETUP_ERROR() << "safety check failed, target dir is not a safe" << appName() << "root:" << m_targetDir;
        emit sigError(QStringLiteral("Uninstall safety check failed. Target directory is not a safe %1 install "
                                     "root:\n")
                          .arg(appName()) +
                      m_targetDir);
        return false;
    }
    int rebootCount = 0;
    if (!glim_setup::removal::removeListedFiles(m_targetDir, files, rebootCount)) {
        emit sigError(QStringLiteral("Failed to remove installation files completely (some files could not be "
                                     "scheduled for removal on reboot)."));
        return false;
    }
    if (rebootCount == 0) {
        qDebug() << "[SetupWorker]"
                 << "removeFiles: completed without reboot delete";
        return true;
    }
    qDebug() << "Uninstall cleanup complete with" << rebootCount << "files/directories scheduled for reboot deletion.";
    emit progressText(QStringLiteral("Some files locked. Deletion will complete on reboot."));
    glim_setup::utils::waitWithEvents(1200);
    return true;
}

void SetupWorker::removeShortcuts()
{
    qDebug() << "[SetupWorker]"
             << "removeShortcuts: start";
    if (glim::platform::usesRealDesktopPlaces()) {
        const glim_setup::desktop::Outcome out =
            glim_setup::desktop::remove(m_targetDir, InstallRecord::desktopFiles(), m_clearSettings);
        for (const QString& text : out.leftInPlace)
            emit leftInPlace(text);
    }
    const QString name = appName() + QStringLiteral(".lnk");
    // The public desktop is an emulated folder, which an installation on a real desktop never made: asking for it
    // would make it.
    if (!glim::platform::usesRealDesktopPlaces()) {
        const QString publicLink = glim_setup::utils::publicDesktopDir() + QLatin1Char('/') + name;
        qDebug() << "[SetupWorker]"
                 << "removeShortcuts: removing public shortcut:" << publicLink;
        if (!glim_setup::utils::removeFileIfPresent(publicLink))
            qDebug() << "[SetupWorker]"
                     << "Warning: Failed to remove public desktop shortcut:" << publicLink;
    }
    const QString personal = glim_setup::utils::userDesktopDir() + QLatin1Char('/') + name;
    qDebug() << "[SetupWorker]"
             << "removeShortcuts: removing personal shortcut:" << personal;
    // The user's own desktop is the desktop's shared place: only a shortcut of Glim's goes.
    const glim::platform::PlaceOutcome gone = glim::platform::removeOwned(
        personal, [](const glim::platform::PlaceFile& f) { return glim::platform::isShellLinkFile(f); });
    if (gone.leftInPlace())
        emit leftInPlace(QStringLiteral("%1 was left as it is: it is %2").arg(personal, gone.reasonText()));
    else if (!gone.done())
        qDebug() << "[SetupWorker]"
                 << "Warning: Failed to remove personal desktop shortcut:" << personal;
    qDebug() << "[SetupWorker]"
             << "removeShortcuts: done";
}

void SetupWorker::removeStartMenuShortcuts()
{
    qDebug() << "[SetupWorker]"
             << "removeStartMenuShortcuts: start";
    // On a real desktop the menu's entries are the desktop's (removed with the shortcuts); the emulated Start menu
    // folder was never made there.
    if (glim::platform::usesRealDesktopPlaces())
        return;
    const QString group = glim_setup::utils::commonProgramsDir() + QLatin1Char('/') + appName();
    const QString app = group + QLatin1Char('/') + appName() + QStringLiteral(".lnk");
    if (!glim_setup::utils::removeFileIfPresent(app))
        qDebug() << "[SetupWorker]"
                 << "Warning: Failed to remove Start Menu shortcut:" << app;
    const QString uninst = group + QStringLiteral("/Uninstall %1.lnk").arg(appName());
    if (!glim_setup::utils::removeFileIfPresent(uninst))
        qDebug() << "[SetupWorker]"
                 << "Warning: Failed to remove Start Menu Uninstall shortcut:" << uninst;
    if (QFileInfo(group).isDir() && !QFileInfo(group).isSymLink() && !QDir().rmdir(group))
        qDebug() << "[SetupWorker]"
                 << "Warning: Failed to remove Start Menu directory group:" << group;
    qDebug() << "[SetupWorker]"
             << "removeStartMenuShortcuts: done";
}

void SetupWorker::removeDataRoot(const QString& base, const char* what)
{
    if (base.isEmpty())
        return;
    const QString companyDir = base + QLatin1Char('/') + QLatin1String(glim_setup::profile::kCompanyName);
    const QString dataRoot = companyDir + QLatin1Char('/') + appName();
    qDebug() << "[SetupWorker]" << QStringLiteral("removeUserSettings: removing %1DataRoot=").arg(QLatin1String(what))
             << dataRoot;
    const QFileInfo info(dataRoot);
    if (info.isSymLink()) {
        QFile::remove(dataRoot);
    } else if (info.isDir()) {
        glim_setup::removal::deleteFilesRecursively(dataRoot, dataRoot);
        if (!QDir().rmdir(dataRoot))
            qDebug() << "[SetupWorker]"
                     << "Warning: Failed to remove user data directory recursively:" << dataRoot;
    }
    const QFileInfo company(companyDir);
    if (!company.isDir() || company.isSymLink())
        return;
    const QStringList entries =
        QDir(companyDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!entries.isEmpty()) {
        qDebug() << "[SetupWorker]"
                 << "removeUserSettings: company dir has other products, keeping it. Entries:" << entries;
        return;
    }
    qDebug() << "[SetupWorker]"
             << "removeUserSettings: company dir is empty, removing it";
    if (!QDir().rmdir(companyDir))
        qDebug() << "[SetupWorker]"
                 << "Warning: Failed to remove empty company directory:" << companyDir;
}

void SetupWorker::removeUserSettings()
{
    qDebug() << "[SetupWorker]"
             << "removeUserSettings: start";
    InstallRecord::removeUserRegistry();
    // On a desktop the emulation root is the user's data folder's: what Glim keeps there goes with the settings.
    if (glim::platform::usesRealDesktopPlaces()) {
        glim_setup::leftovers::removeShellRegistrations();
        glim_setup::leftovers::removeTasks(m_targetDir);
        for (const QString& gone : glim_setup::leftovers::removeEmpty())
            qDebug() << "[SetupWorker]"
                     << "removeUserSettings: removed empty" << gone;
    }
    using glim::platform::KnownFolder;
    removeDataRoot(glim::platform::knownFolderPath(KnownFolder::LocalAppData), "local");
    removeDataRoot(glim::platform::knownFolderPath(KnownFolder::RoamingAppData), "roaming");
    qDebug() << "[SetupWorker]"
             << "removeUserSettings: done";
}
