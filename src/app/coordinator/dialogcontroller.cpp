/*
 * Opening a dialog runs one path: previews are hidden, a frame is built around the content widget,
 * connected, and then shown centred. The about dialog does this at once; the settings dialog puts
 * a reload of the extension state in the middle, with a hook disabler standing for the request
 * until the frame exists and takes it over. What the settings dialog asks for is collected as
 * properties on a holder object and handed out in a snapshot when its frame is destroyed. The help
 * picture has no frame here and goes through the window manager.
 */
#include "app/coordinator/dialogcontroller.h"

#include "app/coordinator/coordinatorlog.h"
#include "app/coordinator/extensionreloader.h"
#include "app/glimapp.h"
#include "explorers/hookgate.h"
#include "framework/resolvers/pathrequest.h"
#include "plugins/extensionstateservice.h"
#include "settings/settingshelper.h"
#include "settingsdialog/settingsdlg.h"
#include "uikit/widgets/basedlg.h"
#include "utilities/anihelper.h"
#include "utilities/errorlog.h"
#include "utilities/helpimage.h"
#include "utilities/utilitiesprj.h"
#include "windows/aboutdlg.h"
#include "windows/mainwndshell.h"
#include "windows/systemtrayicon.h"
#include "windows/wndmanager.h"
#include "windows/wndoptions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

SettingsHelper* settings()
{
    return SettingsHelper::instance();
}

int currentTheme()
{
    const GlimApp* app = qobject_cast<GlimApp*>(QCoreApplication::instance());
    // With no application object, or one that is no GlimApp, the theme is 0.
    return app ? app->theme() : 0;
}

// The frame is shown far off screen first, so it doesn't flash at a default place. Only show()
// gives a fresh frame its window handle, and without handle and screen the centring does nothing,
// hence centring after it.
void showCentred(BaseDlg* frame)
{
    const auto centre = [frame] {
        QWindow* handle = frame->windowHandle();
        QScreen* screen = handle ? handle->screen() : nullptr;
        if (handle && screen)
            centerWidgetIn(frame, screen->availableGeometry());
    };
    frame->move(-10000, -10000);
    frame->show();
    // Placed before the window system maps it (opened from a posted event, the event loop may flush the map before
    // the next posted one), and again once the screen has given it its size.
    centre();
    // With the frame as context, the second centring is dropped if the frame is deleted before the
    // event loop gets to it.
    QTimer::singleShot(0, frame, centre);
}

void bringToFront(QWidget* frame)
{
    frame->activateWindow();
    frame->raise();
    Ani::ShakeWindow(frame, 420);
}

} // namespace

DialogController::DialogController(WndManager* wndManager, SystemTrayIcon* trayIcon, ExtensionStateService* state,
                                   ExtensionReloader* reloader, QObject* parent)
    : QObject(parent), m_wndManager(wndManager), m_trayIcon(trayIcon), m_extensionState(state), m_reloader(reloader)
{
}

void DialogController::showBalloon(const QString& title, const QString& text, int ms)
{
    // Without a tray icon the message is dropped silently, so a caller that needs a trace has to
    // log as well.
    if (m_trayIcon)
        m_trayIcon->showBalloon(title, text, ms);
}

// Fills *dialog and returns the frame around it. The frame gets no parent, so the controller's
// destruction doesn't delete it; deleteDialogs does.
template <class T> BaseDlg* DialogController::createDialog(T** dialog, const QString& title)
{
    auto* frame = new BaseDlg(title, nullptr);
    *dialog = new T(nullptr);
    frame->setContentWidget(*dialog);
    (*dialog)->setProperty("BaseDlg", QVariant::fromValue(frame));
    return frame;
}

void DialogController::showSettingsDlg()
{
    if (m_settingsFrame) {
        bringToFront(m_settingsFrame);
        return;
    }
    // Asked for already: it opens once the extension state is read.
    if (m_settingsPending)
        return;
    // Set before the reload starts: a second request sees it and returns, and openSettingsDlg
    // takes a null pointer here as the sign to open nothing.
    m_settingsPending = new ScopedHookDisabler(this);
    prepareForModalDlg(0);
    m_reloader->reload([this] { openSettingsDlg(); });
}

void DialogController::openSettingsDlg()
{
    // Gone: the program is quitting.
    QObject* disabler = m_settingsPending.data();
    if (!disabler)
        return;
    m_settingsPending = nullptr;
    // The holder belongs to the controller, not to the frame: a widget deletes its children before
    // destroyed is emitted, and the properties must still be readable then.
    auto* holder = new QObject(this);
    SettingsDlg* dlg = nullptr;
    BaseDlg* frame = createDialog(&dlg, tr("Settings"));
    m_settingsFrame = frame;
    // From here the disabler lives as long as the frame; until now it hung on the controller.
    disabler->setParent(frame);
    connect(dlg, &SettingsDlg::sigReopenNow, this, [holder] { holder->setProperty("data_reopen_now", true); });
    connect(dlg, &SettingsDlg::sigReopenAfterClose, this,
            [holder] { holder->setProperty("data_reopen_delayed", true); });
    connect(dlg, &SettingsDlg::sigAccepted, this, [holder] { holder->setProperty("data_accept", true); });
    // Three states result: no property when no reload was asked for, false or true when one was. A
    // reader has to tell an unset property from a stored false.
    connect(dlg, &SettingsDlg::sigViewerReloadNeeded, this,
            [holder](bool runtime) { holder->setProperty("data_viewer_reload", runtime); });
    SettingsSnapshot snapshot;
    snapshot.holder = holder;
    snapshot.language = settings() ? settings()->getLanguage() : QString();
    snapshot.focusKey = SettingsHelper::instance()->getIni("Keyboard/get_focus").toString();
    snapshot.autoUpdate = SettingsHelper::instance()->getIni("auto_update").toBool();
    // The snapshot is captured by value, so it still holds the values from opening after the
    // dialog has changed the settings.
    connect(frame, &QObject::destroyed, this, [this, snapshot] {
        m_settingsFrame = nullptr;
        emit sigSettingsClosed(snapshot);
    });
    dlg->setExtensionServices(m_extensionState->snapshotResult(), m_extensionState,
                              m_extensionState->retainedReferences());
    dlg->retranslateNav();
    showCentred(frame);
}

// Code 0 runs both blocks, 1 only hides the previews and spares the about dialog, 3 only closes
// the about dialog.
void DialogController::prepareForModalDlg(const int& code)
{
    if (code != 3) {
        m_wndManager->hideSeparatedWnds();
        m_wndManager->closeAllPinnedWnds();
        m_wndManager->hideMainWnd();
    }
    if (code != 1 && m_aboutFrame)
        m_aboutFrame->close();
}

void DialogController::showAboutDlg()
{
    if (m_aboutFrame) {
        bringToFront(m_aboutFrame);
        return;
    }
    prepareForModalDlg(1);
    AboutDlg* dlg = nullptr;
    BaseDlg* frame = createDialog(&dlg, tr("About"));
    m_aboutFrame = frame;
    connect(frame, &QObject::destroyed, this, [this] { m_aboutFrame = nullptr; });
    connect(dlg, &AboutDlg::sigOpenUrlFailed, this, &DialogController::sigOpenUrlFailed);
    frame->move(-10000, -10000);
    dlg->init();
    showCentred(frame);
}

void DialogController::showHelpDlg()
{
    prepareForModalDlg(3);
    const QString path = QDir(getAutoDelDirPath()).filePath(QStringLiteral("Help.jpg"));
    double ratio = 1.0;
    if (MainWndShell* main = m_wndManager->mainWnd(); main && main->wndOptions())
        ratio = main->wndOptions()->devicePixelRatio();
    // The file name is fixed, so when drawing fails, a picture left there by an earlier call is
    // shown instead. The error below needs both: no new picture and no old one.
    if (generateHelpImg(ratio, currentTheme(), path) || QFile::exists(path)) {
        m_wndManager->showHelp(makeFileRequest(path));
        // Through Xwayland, a compositor that focuses no window mapped unasked (mutter) would leave the keys where
        // they were, and Escape would not close the picture: it asks for the focus, as a preview a call opens does.
        if (QGuiApplication::platformName() == QLatin1String("xcb") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            if (MainWndShell* help = m_wndManager->currentReceiver()) {
                qCDebug(lcMain) << "[main]"
                                << "the help picture asks for the focus (a Wayland session)";
                help->setForeground();
            }
        }
        return;
    }
    GLIM_ERROR(lcMain) << "generate help img failed:" << path;
    showBalloon(QCoreApplication::applicationName(), tr("Failed to generate help image"));
}

// Reaches only dialogs that exist now; a settings dialog still waiting for its reload has no frame
// yet.
void DialogController::updateTheme(int id)
{
    if (m_aboutFrame) {
        if (auto* dlg = qobject_cast<AboutDlg*>(m_aboutFrame->contentWidget()))
            dlg->updateTheme(id);
    }
    if (m_settingsFrame) {
        if (auto* dlg = qobject_cast<SettingsDlg*>(m_settingsFrame->contentWidget()))
            dlg->updateTheme(id);
    }
}

// Deleting the settings frame emits sigSettingsClosed from inside this call, so directly connected
// receivers must still be usable. Either the frame or the pending disabler can be set, not both;
// deleting a null pointer does nothing.
void DialogController::deleteDialogs()
{
    delete m_settingsFrame.data();
    delete m_settingsPending.data();
    delete m_aboutFrame.data();
}
