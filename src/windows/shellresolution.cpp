/*
 * Turns a path request into a load in the main page, or into a message or a discarded window.
 * loadPath() asks the resolver registry; an immediate result goes straight to onPathResolved(),
 * while a job runs behind the loading page and gets there if its result is valid. The shell's
 * m_resolve holds the state shared by the two routes: the running job, the pending request and a
 * token that tells a current answer from a stale one. The pages switch between viewer, loading
 * indicator and message, and a paint hold is ended before the last two show.
 */
#include "windows/shellresolution.h"

#include "framework/resolvers/pathresolverregistry.h"
#include "uikit/widgets/loadingwnd.h"
#include "utilities/errorlog.h"
#include "windows/mainwnd.h"
#include "windows/mainwndshell.h"
#include "windows/painthold.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString failedToResolveText()
{
    return QCoreApplication::translate("AppCoordinator", "Failed to resolve path");
}

} // namespace

ShellResolution::ShellResolution(MainWndShell& shell) : m_shell(shell) {}

void ShellResolution::loadPath(const PathRequest& request)
{
    qCDebug(lcWnd) << "[shell]"
                   << "loadPath:" << request.raw;
    cancel();
    // cancel() returns early without a job, and a failed request can still be pending then, so it
    // is cleared here too.
    m_shell.m_resolve.pending = {};
    const bool wasVisible = m_shell.isWndVisible();
    PathResolveOutcome outcome = PathResolverRegistry::instance().resolve(request);
    if (outcome.kind == PathResolveOutcome::Immediate || !outcome.job) {
        m_shell.m_pages->setCurrentWidget(m_shell.m_mainWnd);
        onPathResolved(std::move(outcome.result), request, wasVisible);
        return;
    }
    showLoading();
    // wasVisible was read before this call: a window brought up just for this load is discarded if
    // the resolver ignores the path, while one that was open shows the message.
    if (!wasVisible)
        m_shell.displayWnd();
    m_shell.m_resolve.job = std::move(outcome.job);
    m_shell.m_resolve.pending = request;
    // Suppose this load gets token 5. Another loadPath() cancels the job, which makes it 6, and a
    // new job takes 7; a late finish of the first still carries 5 and is dropped.
    const quint64 t = ++m_shell.m_resolve.token;
    QElapsedTimer timer;
    timer.start();
    QObject::connect(
        m_shell.m_resolve.job.get(), &PathResolveJob::finished, &m_shell, [this, t, timer, wasVisible, request] {
            qCDebug(lcWnd) << "[shell]"
                           << "PathResolveJob finished, token:" << t << "costs:" << timer.elapsed() << "ms";
            if (m_shell.m_resolve.token != t || !m_shell.m_resolve.job) {
                GLIM_ERROR(lcWnd) << "PathResolveJob finished signal received, token:" << m_shell.m_resolve.token << t;
                return;
            }
            ResolvedPath result = m_shell.m_resolve.job->result();
            // The job is in the middle of emitting its own signal, so it is deleted later, from
            // the event loop. Releasing it first lets onPathResolved() and whatever it starts find
            // no running job.
            m_shell.m_resolve.job.release()->deleteLater();
            if (result.isValid()) {
                m_shell.m_resolve.pending = {};
                onPathResolved(std::move(result), request, m_shell.isWndVisible());
            } else if (isIgnoredResult(result)) {
                const QString message = result.diagnostics.value(QStringLiteral("resolver.message")).toString();
                GLIM_ERROR(lcWnd) << message;
                if (wasVisible) {
                    showMessagePage(message, false);
                } else {
                    qCDebug(lcWnd) << "[shell]"
                                   << "ignored resolver result on unshown window, discarding shell";
                    m_shell.discardShell();
                }
            } else {
                QString error = result.diagnostics.value(QStringLiteral("resolver.error")).toString();
                if (error.isEmpty())
                    error = failedToResolveText();
                GLIM_ERROR(lcWnd) << error;
                showMessagePage(error, true);
            }
        });
    qCDebug(lcWnd) << "[shell]"
                   << "starting PathResolveJob, token:" << t;
    m_shell.m_resolve.job->start();
}

void ShellResolution::cancel()
{
    if (!m_shell.m_resolve.job)
        return;
    qCDebug(lcWnd) << "[shell]"
                   << "cancelResolveJob" << m_shell.m_resolve.token;
    // Raised before the job is told to stop, so a finish it still reports fails the token test.
    ++m_shell.m_resolve.token;
    m_shell.m_resolve.pending = {};
    PathResolveJob* job = m_shell.m_resolve.job.release();
    job->cancel();
    job->deleteLater();
}

bool ShellResolution::isIgnoredResult(const ResolvedPath& resolved)
{
    return !resolved.isValid() && resolved.diagnostics.value(QStringLiteral("resolver.ignored")).toBool();
}

void ShellResolution::onPathResolved(ResolvedPath resolved, const PathRequest& request, bool wasVisible)
{
    // The window goes on with the request as parsed when it arrived.
    if (resolved.request.previewPath.isEmpty())
        resolved.request = request;
    if (resolved.isValid()) {
        hideLoading(true);
        // A result that names no resolver has to exist on disk; one that does is passed on without
        // this test.
        if (resolved.resolverId.isEmpty() && !QFileInfo::exists(resolved.localFilePath)) {
            qCDebug(lcWnd) << "[shell]"
                           << "file not found:" << resolved.localFilePath;
            if (!wasVisible) {
                qCDebug(lcWnd) << "[shell]"
                               << "file not found and window was not visible before load, cleaning up";
                m_shell.discardShell();
            }
            return;
        }
        if (!m_shell.isWndVisible()) {
            // The hold has to come before the window shows, as it does nothing for a visible one.
            // The load then gets to place the window before its first paint.
            m_shell.m_paintHold->hold();
            m_shell.displayWnd();
            if (!m_shell.isWndVisible()) {
                // Nothing will be loaded now, so updates go back on here instead of at the hold's
                // time limit.
                m_shell.m_paintHold->release();
                return; // asked to quit before it showed
            }
        }
        m_shell.m_mainWnd->load(resolved);
        return;
    }
    if (isIgnoredResult(resolved)) {
        qCDebug(lcWnd) << "[shell]"
                       << "ignored resolver result from" << resolved.resolverId << "raw_path:" << resolved.requestText;
        if (wasVisible)
            showMessagePage(resolved.diagnostics.value(QStringLiteral("resolver.message")).toString(), false);
        else
            m_shell.discardShell();
        return;
    }
    qCDebug(lcWnd) << "[shell]"
                   << "invalid ResolvedPath from" << resolved.resolverId << "raw_path:" << resolved.requestText;
    QString error = resolved.diagnostics.value(QStringLiteral("resolver.error")).toString();
    if (error.isEmpty())
        error = failedToResolveText();
    // loadPath() cleared this at its start; set again, a failed immediate request stays pending
    // just as a failed job's does.
    m_shell.m_resolve.pending = request;
    showMessagePage(error, true);
}

void ShellResolution::showLoading()
{
    qCDebug(lcWnd) << "[shell]"
                   << "showResolveLoading";
    // The indicator has to be seen, and under a hold it would stay unpainted until the limit ran
    // out.
    m_shell.m_paintHold->release();
    m_shell.m_loadingWnd->start();
    m_shell.m_pages->setCurrentWidget(m_shell.m_loadingWnd);
}

void ShellResolution::hideLoading(bool showMain)
{
    m_shell.m_loadingWnd->stop();
    if (showMain)
        m_shell.m_pages->setCurrentWidget(m_shell.m_mainWnd);
}

QFont ShellResolution::messageFont(double ratio)
{
    QFont f = QApplication::font();
    // Truncated to whole pixels: a ratio of 1.25 gives 16 and 1.5 gives 19. The lower bound keeps
    // the size positive, as a pixel size of 0 is not valid.
    f.setPixelSize(qMax(1, int(13 * ratio)));
    return f;
}

// The message page is made on its first use: laid out hidden in the page stack, its label would cost every start
// a font of its own before the first frame.
QLabel* ShellResolution::messageLabel()
{
    if (m_shell.m_messageLabel || !m_shell.m_pages)
        return m_shell.m_messageLabel;
    auto* page = new QWidget(m_shell.m_pages);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(page);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(messageFont(m_shell.m_options->devicePixelRatio()));
    layout->addWidget(label);
    // The page has no chrome of its own: the viewer's keys that close the window close it from here too.
    auto* closeKeys = new QAction(page);
    closeKeys->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Ctrl+W"))});
    page->addAction(closeKeys);
    MainWndShell* shell = &m_shell;
    QObject::connect(closeKeys, &QAction::triggered, shell, [shell] { shell->hideWnd(true); });
    m_shell.m_options->addWndWidget(page);
    m_shell.m_pages->addWidget(page);
    m_shell.m_messagePage = page;
    m_shell.m_messageLabel = label;
    return label;
}

void ShellResolution::showMessagePage(const QString& text, bool showWindow)
{
    // Comes first because it also creates m_messagePage, used below; null means there is no page
    // stack.
    QLabel* label = messageLabel();
    if (!label)
        return;
    qCDebug(lcWnd) << "[shell]"
                   << "showMessagePage:" << text;
    m_shell.m_paintHold->release();
    label->setText(text);
    hideLoading(false);
    m_shell.m_pages->setCurrentWidget(m_shell.m_messagePage);
    if (showWindow && !m_shell.isWndVisible())
        m_shell.displayWnd();
}
