#pragma once
// The resident program's own windows beside the previews: the settings and about dialogs (one of each, brought to
// the front when asked for again) and the help picture. The settings dialog opens once the extension state is read
// again, and says on closing what the settings were when it opened.

#include <QObject>
#include <QPointer>
#include <QString>

class BaseDlg;
class ExtensionReloader;
class ExtensionStateService;
class SystemTrayIcon;
class WndManager;

class DialogController : public QObject {
    Q_OBJECT
public:
    // The settings when the dialog opened, and the holder of what the dialog asked for on its way.
    struct SettingsSnapshot {
        QPointer<QObject> holder;
        bool autoUpdate = false;
        QString focusKey;
        QString language;
    };

    // The tray shows the balloons and may go before this; the others outlive it.
    DialogController(WndManager* wndManager, SystemTrayIcon* trayIcon, ExtensionStateService* state,
                     ExtensionReloader* reloader, QObject* parent = nullptr);

    BaseDlg* settingsFrame() const { return m_settingsFrame; }
    BaseDlg* aboutFrame() const { return m_aboutFrame; }

    // code: 0 the settings, 1 the about dialog, 3 the help picture (it leaves the previews as they are).
    void prepareForModalDlg(const int& code);
    void showSettingsDlg();
    void showAboutDlg();
    void showHelpDlg();
    void updateTheme(int id);
    // The program quits: the dialogs go, and a settings dialog still waiting for the extension state never opens.
    void deleteDialogs();

signals:
    // The settings dialog is gone (closed, or deleted on quitting).
    void sigSettingsClosed(const DialogController::SettingsSnapshot& snapshot);
    void sigOpenUrlFailed();

private:
    void openSettingsDlg();
    void showBalloon(const QString& title, const QString& text, int ms = 10000);
    template <class T> BaseDlg* createDialog(T** dialog, const QString& title);

    WndManager* m_wndManager;
    QPointer<SystemTrayIcon> m_trayIcon;
    ExtensionStateService* m_extensionState;
    ExtensionReloader* m_reloader;
    QPointer<BaseDlg> m_settingsFrame;
    // The settings dialog was asked for and waits for the extension state: its hook disabler, until it opens.
    QPointer<QObject> m_settingsPending;
    QPointer<BaseDlg> m_aboutFrame;
};
