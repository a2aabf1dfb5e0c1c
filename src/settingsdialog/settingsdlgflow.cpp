// How the settings dialog ends: confirm, cancel (with a bounded wait for a running installation) and reopen.
#include "settingsdialog/controls/settingswndpluginscontrol.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "ui_settingsdlg.h"

#include "uikit/widgets/basedlg.h"

#include "settingsdialog/settingsdlglog.h"
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QTimer>

namespace {
// Milliseconds a cancel waits for a busy installation. The value is shared by all dialogs in the
// process and read again on each poll, so a change also applies to a wait that is already running;
// 0 gives up at the first poll that still finds the installation busy.
int g_cancelWaitLimitMs = 30000;
constexpr int kRetryMs = 50;
} // namespace

int SettingsDlg::cancelWaitLimitMs()
{
    return g_cancelWaitLimitMs;
}

void SettingsDlg::setCancelWaitLimitMs(int ms)
{
    g_cancelWaitLimitMs = ms;
}

// The order is guards, manifest check, conflict check, commit, then signals and fade. A step that
// does not succeed returns with m_closed still false, so the dialog stays usable and Okay can be
// pressed again.
void SettingsDlg::onConfirmClicked()
{
    qCDebug(lcSettingsDlg) << "[settings_dlg]"
                           << "onConfirmClicked";
    if (m_waiting || m_closed || m_coordinator.isInstallBusy() || m_coordinator.isImportBusy())
        return;
    if (!m_coordinator.prepareCheck()) {
        m_confirmAfterLoad = true;
        return;
    }
    SettingsValidationIssue issue;
    if (!m_coordinator.checkConflicts(&issue)) {
        showValidationIssue(issue);
        return;
    }
    // A successful commit is not enough: changes a page still holds would be lost on closing, so
    // they keep the dialog open too.
    if (!commitSettings() || m_coordinator.hasPageChanges())
        return;
    // Set before the signals go out, so a close request coming back from a slot or from the fade
    // stops at the guard in onCloseClicked.
    m_closed = true;
    emit sigAccepted();
    if ((m_viewers || m_types || m_controls || m_properties) && m_coordinator.needsRuntimeReload())
        emit sigViewerReloadNeeded(true);
    if (BaseDlg* f = frame())
        f->closeWithFade();
}

bool SettingsDlg::commitSettings()
{
    // The coordinator goes first because it can refuse; in that case neither the built-in controls
    // nor the pages have been told to save.
    if (!m_coordinator.commit()) {
        // The dialog stays open; say why, not only in the log. A page that failed has shown its own message.
        const QString reason = m_coordinator.lastCommitError();
        if (!reason.isEmpty())
            showMsg(tr("The plug-in settings could not be saved: %1").arg(reason), 10000);
        return false;
    }
    if (m_controls)
        m_controls->saveBuiltinControls();
    emit sigSavingINI4SubWnd();
    return true;
}

void SettingsDlg::onCloseClicked()
{
    qCDebug(lcSettingsDlg) << "[settings_dlg]"
                           << "onCloseClicked";
    if (m_waiting || m_closed)
        return;
    m_confirmAfterLoad = false;
    if (m_coordinator.isInstallBusy()) {
        // While this is set, further Okay, Cancel and reopen requests return early, so only one
        // chain of retries runs.
        m_waiting = true;
        m_waitStartedMs = QDateTime::currentMSecsSinceEpoch();
        m_coordinator.cancelInstallTasks();
        QTimer::singleShot(kRetryMs, this, &SettingsDlg::retryClose);
        return;
    }
    QString error;
    // A failure here is only logged; the dialog closes all the same.
    if (!m_coordinator.cancelPreparedPackages(&error))
        qCWarning(lcSettingsDlg) << "Unable to cancel prepared plugin packages:" << error;
    m_closed = true;
    emit sigCancelled(m_coordinator.cancelledPackagePaths());
    if (BaseDlg* f = frame())
        f->closeWithFade();
}

void SettingsDlg::retryClose()
{
    if (m_coordinator.isInstallBusy()) {
        // An installation that ignores its cancel must not hold the dialog for ever: give up the cancel and say so;
        // the user can cancel again or wait for it.
        if (QDateTime::currentMSecsSinceEpoch() - m_waitStartedMs >= g_cancelWaitLimitMs) {
            m_waiting = false;
            qCWarning(lcSettingsDlg) << "[settings_dlg]"
                                     << "installation did not stop, cancel given up";
            showMsg(tr("The plug-in installation did not stop. Cancel again, or wait for it to finish."), 0);
            return;
        }
        // With a limit of 30000 ms and a poll every 50 ms this re-arms about 600 times at most.
        QTimer::singleShot(kRetryMs, this, &SettingsDlg::retryClose);
        return;
    }
    // Must be cleared before the call, because onCloseClicked returns at once while it is set.
    m_waiting = false;
    onCloseClicked();
}

void SettingsDlg::onReopenNowNeeded()
{
    qCDebug(lcSettingsDlg) << "[settings_dlg]"
                           << "onReopenNowNeeded";
    if (m_waiting || m_closed || m_coordinator.isInstallBusy())
        return;
    m_coordinator.restoreSession();
    m_closed = true;
    emit sigReopenNow();
    if (BaseDlg* f = frame())
        f->closeWithFade();
}

void SettingsDlg::showValidationIssue(const SettingsValidationIssue& issue)
{
    const auto page = PluginSettingsPage(issue.page);
    switchToPluginPage(page);
    // Read after the switch, since a page that has not been opened yet is null until it is built.
    // The casts give the three page types one common pointer type.
    SettingsPluginPage* target = page == Viewers      ? static_cast<SettingsPluginPage*>(m_viewers)
                                 : page == Controls   ? static_cast<SettingsPluginPage*>(m_controls)
                                 : page == Properties ? static_cast<SettingsPluginPage*>(m_properties)
                                                      : nullptr;
    if (target)
        target->focusIssue(issue);
    const QString name = page == Viewers      ? tr("Viewers")
                         : page == Controls   ? tr("Controls")
                         : page == Properties ? tr("Properties")
                                              : QString();
    // One arg call fills all places in a single pass, so a percent sign inside a plug-in name or
    // message is not taken for another placeholder.
    const QString text = issue.displayName.isEmpty() ? tr("%1: %2").arg(name, issue.message)
                                                     : tr("%1: %2 - %3").arg(name, issue.displayName, issue.message);
    showMsg(text, 0);
}

void SettingsDlg::reject()
{
    onCloseClicked();
}

void SettingsDlg::closeEvent(QCloseEvent* event)
{
    if (m_coordinator.isInstallBusy()) {
        event->ignore();
        onCloseClicked();
        return;
    }
    // The base handler calls reject() on a visible dialog, which leads to onCloseClicked, so a
    // close from outside ends as a cancel.
    QDialog::closeEvent(event);
}
