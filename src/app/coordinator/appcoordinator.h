#pragma once
// The resident controller of Glim: owns the long-lived objects (viewer registry, tray icon, window manager, command-
// line handler, the trigger controller that turns triggers into previews, the update checker, the dialogs, the
// extension runtime's switcher), runs the deferred start-up (resolvers, keyboard hook, plug-ins, version check,
// update check), and applies theme, language and settings changes.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "app/coordinator/dialogcontroller.h"
#include "uikit/widgets/basedlg.h"
class CLIHandler;
class ExtensionReloader;
class ExtensionRuntimeSwitcher;
class ExtensionStateService;
class PreviewerRole;
class SystemTrayIcon;
class TriggerController;
class UpdateChecker;
class ViewerManager;
class WndManager;
namespace glim_text::highlighting {
class RepositoryHolder;
}

class AppCoordinator : public QObject {
    Q_OBJECT
public:
    explicit AppCoordinator(QObject* parent = nullptr);
    ~AppCoordinator() override;

    void quitApp();
    void requestRestart();
    void prepareForModalDlg(const int& code);
    void checkHelperExe() const;
    void checkHotKey(const QString& keySequence);

    CLIHandler* cliHandler() const { return m_cli; }
    WndManager* wndManager() const { return m_wndManager; }
    SystemTrayIcon* trayIcon() const { return m_trayIcon; }
    BaseDlg* settingsFrame() const;
    BaseDlg* aboutFrame() const;
    ExtensionStateService* extensionState() const { return m_extensionState.get(); }
    ExtensionReloader* extensionReloader() const { return m_reloader.get(); }
    // The start-up's plug-in steps are done (whatever their outcome) and the command line was handled.
    bool isStarted() const { return m_started; }
    ViewerManager* viewerManager() const { return m_viewerManager; }
    TriggerController* triggerController() const { return m_trigger.get(); }
    UpdateChecker* updateChecker() const { return m_updates.get(); }

public slots:
    void onHookFailed();

    void showSettingsDlg();
    void onOSDPIChanged();
    void onOSThemeChanged();
    void updateTheme();
    void updateI18nNFont(bool show_error_msg);
    void showAboutDlg();
    void showHelpDlg();
    void onOpenUrlFailed();
    // The help picture of a first start: shown only when nothing else was asked for by then.
    void showFirstStartHelp();

    void delayInit();

signals:
    void sigNewInsRequested(QStringList args);

protected:
    // The system's light/dark change reaches the preview window as a theme-change event.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSettingsChanged(const DialogController::SettingsSnapshot& snapshot);
    void runStartupSequence();
    void finishStartup();
    void showBalloon(const QString& title, const QString& text, int ms = 10000);

    ViewerManager* m_viewerManager = nullptr;
    std::unique_ptr<ExtensionStateService> m_extensionState;
    std::unique_ptr<ExtensionReloader> m_reloader;
    std::unique_ptr<ExtensionRuntimeSwitcher> m_runtime;
    std::unique_ptr<glim_text::highlighting::RepositoryHolder> m_repository;
    CLIHandler* m_cli = nullptr;
    SystemTrayIcon* m_trayIcon = nullptr;
    std::unique_ptr<DialogController> m_dialogs;
    WndManager* m_wndManager = nullptr;
    std::unique_ptr<TriggerController> m_trigger;
    std::unique_ptr<PreviewerRole> m_previewerRole;
    std::unique_ptr<UpdateChecker> m_updates;
    // A command line (own or forwarded) or a trigger asked for something: a first start's help must not replace it.
    bool m_requestSeen = false;
    bool m_started = false;
    bool m_helpAfterStart = false;
};
