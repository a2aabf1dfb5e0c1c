/*
 * Carries one install or uninstall from its first checks to the end of the event loop. A start
 * method settles the folder, has the installation's programs stopped, sets m_busy and queues a
 * SetupWorker; the worker's signals then come back to the handlers here, which clear m_busy,
 * report and end the run. Without a face the outcome goes to the standard streams and the event
 * loop's return code; with one, an installation that fails leaves the window open for another
 * attempt. Folder and mode are held in m_context, which later steps read again.
 */
#include "setuprun.h"

#include "installtarget.h"
#include "setuplog.h"
#include "setupprofile.h"
#include "setuputilities.h"
#include "setupworker.h"
#include "uninstallstaging.h"

#include "external/utils/winadminaccess.h"
#include "platform/core/programnames.h"
#include "platform/detachedcleanup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

// The run's log lines keep the window's tag, so that a log reads the same whether a window was shown or not.

SetupRun::SetupRun(const AppContext& context, SetupFace* face, QObject* parent)
    : QObject(parent), m_context(context), m_face(face)
{
}

SetupRun::~SetupRun() = default;

void SetupRun::installSilent()
{
    qDebug() << "[MainWindow]"
             << "installSilent: target=" << m_context.dir_app;
    // Without prompts, a program that will not stop ends the run with code 1 instead of raising a
    // question.
    startInstall(m_context.dir_app, false);
}

void SetupRun::uninstallSilent()
{
    qDebug() << "[MainWindow]"
             << "uninstallSilent";
    uninstallHelper(false, false);
}

// Handles failures found before a worker exists. m_exitCode stays as it was: the code travels
// through QCoreApplication::exit, and setupMain prefers a nonzero loop result to exitCode().
void SetupRun::startFailure(const QString& logText, const QString& userText)
{
    SETUP_ERROR() << "startInstall" << logText;
    // The reason goes where the user who started the run reads it: standard error, and the window when there is one.
    QString line = userText;
    // The message is written for a dialog; on the error stream it must be one line, so "A:\nB\nC"
    // is printed as "A: B C".
    line.replace(QStringLiteral(":\n"), QStringLiteral(": ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fputs(qPrintable(QStringLiteral("%1: %2\n").arg(QLatin1String(glim_setup::profile::kSetupName), line)),
               stderr);
    std::fflush(stderr);
    // After a failed installation the window stays, so the user can choose another folder and
    // start again. An update has nothing to choose, so it ends with code 1 once the error has been
    // shown.
    if (asks()) {
        m_face->showError(userText);
        if (!m_context.update_mode)
            return;
    }
    QCoreApplication::exit(1);
}

void SetupRun::startInstall(const QString& target, bool allowPrompt)
{
    // One worker at a time: a second one would change the same folder and share m_leftInPlace and
    // m_context with the first.
    if (m_busy) {
        SETUP_ERROR() << "startInstall: already running, ignored";
        return;
    }
    qDebug() << "[MainWindow]"
             << "startInstall: target=" << target << allowPrompt;
    const QString app = glim_setup::profile::appName();
    // A target of spaces alone is not empty here but trims to nothing, so it replaces the earlier
    // folder and leads to the lookup of an existing installation below.
    if (!target.isEmpty())
        m_context.dir_app = target.trimmed();
    if (m_context.dir_app.isEmpty())
        m_context.dir_app = glim_setup::utils::existingInstallDir();
    if (m_context.dir_app.isEmpty()) {
        // An update needs an installation to replace, so it stops here; a plain installation goes
        // on to the default folder.
        if (m_context.update_mode) {
            startFailure(QStringLiteral("update: install dir not found, aborting"),
                         QStringLiteral("No existing %1 installation found.").arg(app));
            return;
        }
        m_context.dir_app = glim_setup::utils::defaultInstallDir();
        qDebug() << "[MainWindow]"
                 << "using fallback dir" << m_context.dir_app;
    }
    // The checked folder is stored even when the target is refused, so m_context.dir_app then
    // holds what checkInstallTarget returned and no longer the text passed in.
    const InstallTarget checked = checkInstallTarget(m_context.dir_app, glim_setup::utils::tempDir(),
                                                     glim_setup::profile::kRequiredSpaceBytes, m_context.update_mode);
    m_context.dir_app = checked.dir;
    if (!checked.ok) {
        startFailure(checked.logText, checked.userText);
        return;
    }
    if (m_face)
        m_face->showProgressPage();
    // This runs before m_busy is set, so giving up here needs no reset: the install page returns
    // and a new start is accepted at once.
    if (!ensureProcessesStopped(allowPrompt)) {
        if (m_face)
            m_face->showInstallPage();
        if (!allowPrompt || m_context.update_mode)
            QCoreApplication::exit(1);
        return;
    }
    if (m_face)
        m_face->setTagline(QLatin1String(glim_setup::profile::kInstallingText) + QStringLiteral("..."));
    m_busy = true;
    // The worker gets no parent; the deleteLater connections made in wireWorker end its life on
    // either workFinished or sigError.
    auto* worker = new SetupWorker(m_context.dir_app, m_context.update_mode, false);
    worker->setAllowPrompt(allowPrompt);
    wireWorker(worker);
    // Only the finish handler differs between installing and uninstalling, so it is connected here
    // and the rest in wireWorker.
    connect(worker, &SetupWorker::workFinished, this, &SetupRun::onInstallFinished);
    // The work begins from the event loop, after this method has returned and all connections are
    // in place.
    QTimer::singleShot(0, worker, &SetupWorker::doWork);
}

void SetupRun::uninstallHelper(bool clearSettings, bool allowPrompt)
{
    if (m_busy) {
        SETUP_ERROR() << "uninstallHelper: already running, ignored";
        return;
    }
    if (m_context.dir_app.isEmpty())
        m_context.dir_app = glim_setup::utils::existingInstallDir();
    // The folder can't stay empty: without a registered installation the default one is taken.
    // Normalizing then adds the closing slash, so "/opt/Glim" becomes "/opt/Glim/".
    if (m_context.dir_app.isEmpty())
        m_context.dir_app = glim_setup::utils::defaultInstallDir();
    m_context.dir_app = glim_setup::utils::normalizeDirPath(m_context.dir_app);
    qDebug() << "[MainWindow]"
             << "uninstallHelper: target=" << m_context.dir_app << "clear_settings=" << clearSettings
             << "allow_prompt=" << allowPrompt;
    if (!ensureProcessesStopped(allowPrompt)) {
        // When prompts are allowed, the user has just answered the question with Cancel, so the
        // window simply stays as it is.
        if (!allowPrompt)
            QCoreApplication::exit(1);
        return;
    }
    if (m_face) {
        m_face->showProgressPage();
        m_face->setTagline(QStringLiteral("Removing %1...").arg(glim_setup::profile::appName()));
    }
    m_busy = true;
    auto* worker = new SetupWorker(m_context.dir_app, false, true);
    worker->setClearSettings(clearSettings);
    worker->setAllowPrompt(allowPrompt);
    wireWorker(worker);
    connect(worker, &SetupWorker::workFinished, this, &SetupRun::onUninstallFinished);
    QTimer::singleShot(0, worker, &SetupWorker::doWork);
}

// Returns true when the caller may go on, which includes the user's choice to ignore programs that
// still run. Each Retry repeats the whole stop sequence, and the loop ends when nothing remains or
// another answer is given.
bool SetupRun::ensureProcessesStopped(bool allowPrompt)
{
    const QStringList names = glim_setup::profile::targetProcesses();
    QStringList remaining = glim_setup::utils::stopTargetProcessesServingEvents(m_context.dir_app, names);
    while (!remaining.isEmpty()) {
        qDebug() << "[MainWindow]" << QStringLiteral("%1 processes still running:").arg(glim_setup::profile::appName())
                 << remaining.join(QStringLiteral(", "));
        if (!allowPrompt || !m_face)
            return false;
        // The second argument withholds the Ignore choice during an update.
        const SetupFace::StillRunning answer = m_face->askStillRunning(remaining, !m_context.update_mode);
        if (answer == SetupFace::StillRunning::Retry)
            remaining = glim_setup::utils::stopTargetProcessesServingEvents(m_context.dir_app, names);
        else
            return answer == SetupFace::StillRunning::Ignore;
    }
    return true;
}

void SetupRun::wireWorker(SetupWorker* worker)
{
    // A window can start another attempt with the same SetupRun; its finish page must not repeat
    // the files of the earlier one.
    m_leftInPlace.clear();
    connect(worker, &SetupWorker::leftInPlace, this, [this](const QString& text) { m_leftInPlace << text; });
    // deleteLater only posts the deletion, so handlers connected afterwards still run while the
    // worker exists, even though these connections come first.
    connect(worker, &SetupWorker::workFinished, worker, &QObject::deleteLater);
    connect(worker, &SetupWorker::sigError, worker, &QObject::deleteLater);
    if (m_face)
        m_face->followWorker(worker);
    connect(worker, &SetupWorker::sigError, this, &SetupRun::onInstallError);
    // The answer is written through a bool reference, so the slot has to run before the signal's
    // emission returns. A queued call would come too late for the worker to read it.
    connect(worker, &SetupWorker::sigRequestRetryOrAbort, this, &SetupRun::onRequestRetryOrAbort, Qt::DirectConnection);
}

void SetupRun::onInstallError(const QString& msg)
{
    // Cleared first, so that the window can start again after the error and a late workFinished is
    // ignored by the finish handlers.
    m_busy = false;
    m_exitCode = 1;
    qDebug() << "[MainWindow]"
             << "onInstallError:" << msg;
    if (m_face)
        m_face->showErrorStatus(QStringLiteral("Error: ") + msg);
    if (!asks()) {
        QCoreApplication::exit(1);
        return;
    }
    m_face->showError(msg);
}

void SetupRun::onRequestRetryOrAbort(const QString& msg, bool& outRetry)
{
    qDebug() << "[MainWindow]"
             << "onRequestRetryOrAbort: prompt=" << msg;
    // With no face to ask, the answer is false: a silent run aborts instead of waiting for
    // someone.
    outRetry = m_face && m_face->askRetry(msg);
}

void SetupRun::onInstallFinished()
{
    // onInstallError clears m_busy, so a finish signal that follows an error can't report success.
    if (!m_busy)
        return;
    m_busy = false;
    const QString launchPath = QDir(m_context.dir_app).filePath(QLatin1String(glim_setup::profile::kAppExe));
    qDebug() << "[MainWindow]"
             << "onInstallFinished: silent=" << m_context.silent << "launchPath=" << launchPath;
    const QString app = glim_setup::profile::appName();
    const QString folder = glim_setup::utils::normalizeDirPath(m_context.dir_app);
    std::fputs(
        qPrintable(QStringLiteral("%1 %2 is %3 in %4\n")
                       .arg(app, glim_setup::profile::version(),
                            m_context.update_mode ? QStringLiteral("updated") : QStringLiteral("installed"), folder)),
        stdout);
    printLeftInPlace();
    // A silent run skips this block: it starts no program and goes straight to quit.
    if (asks()) {
        qDebug() << "[MainWindow]"
                 << "Attempting to launch" << app << "as standard user...";
        // The installer runs elevated, and a program it started directly would inherit those
        // rights; hence runWithUser.
        const bool started = runWithUser(launchPath, {});
        if (started) {
            qDebug() << "[MainWindow]"
                     << "Successfully launched" << app << "as standard user.";
        } else {
            SETUP_ERROR() << "Failed to launch" << app << "as standard user.";
            // The files are in place, so a failed start is only a warning and leaves the exit code
            // alone.
            m_face->showWarning(QStringLiteral("Installation completed successfully, but %1 could not be started "
                                               "automatically.\n\nPlease launch %1 manually from the desktop "
                                               "shortcut or installation directory.")
                                    .arg(app));
        }
        // An update ends as it was asked for, with the new Glim started; an installation says what it did and where.
        if (!m_context.update_mode) {
            m_face->showFinished(QStringLiteral("%1 is installed").arg(app), QStringLiteral("In"),
                                 withLeftInPlace(started ? QStringLiteral("%1 has been started.").arg(app)
                                                         : QStringLiteral("Start %1 from its desktop shortcut or "
                                                                          "its folder.")
                                                               .arg(app)));
            return;
        }
    }
    // Reached by silent runs and by updates; quit ends the loop with 0, and setupMain then takes
    // exitCode().
    QCoreApplication::quit();
}

void SetupRun::printLeftInPlace() const
{
    for (const QString& text : m_leftInPlace)
        std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    // Also pushes out the result line that both finish handlers write just before calling this.
    std::fflush(stdout);
}

QString SetupRun::withLeftInPlace(const QString& note) const
{
    QStringList lines;
    // An uninstallation passes no note; skipping it avoids a blank first line. With note "A" and
    // files "B" and "C" the result is "A\nB\nC".
    if (!note.isEmpty())
        lines << note;
    lines << m_leftInPlace;
    return lines.join(QLatin1Char('\n'));
}

void SetupRun::onUninstallFinished()
{
    if (!m_busy)
        return;
    m_busy = false;
    qDebug() << "[MainWindow]"
             << "onUninstallFinished: quitting";
    // Only the numbered stage this program runs from, never the work folder or anything else in it.
    const QString running = QDir::cleanPath(QString::fromStdString(glim::platform::programFolder()));
    // The folder of the running program is removed only if isStageFolder accepts it for this work
    // folder; an uninstaller started from elsewhere leaves its folder to the worker's own removal.
    if (isStageFolder(m_context.dir_work, running)) {
        qDebug() << "[MainWindow]"
                 << "removing stage after exit:" << running;
        QString error;
        // The program still runs from this folder, so the removal has to wait for its exit. A
        // failure to arrange it is logged and does not change the outcome of the uninstallation.
        if (!glim::platform::removeFolderAfterExit(running, &error))
            SETUP_ERROR() << "Warning: Failed to start the clean-up of the staging folder:" << error;
    }
    const QString app = glim_setup::profile::appName();
    const QString folder = glim_setup::utils::normalizeDirPath(m_context.dir_app);
    std::fputs(qPrintable(QStringLiteral("%1 has been removed from %2\n").arg(app, folder)), stdout);
    printLeftInPlace();
    if (asks()) {
        m_face->showFinished(QStringLiteral("%1 has been removed").arg(app), QStringLiteral("From"),
                             withLeftInPlace(QString()));
        return;
    }
    QCoreApplication::quit();
}
