#pragma once
// The settings dialog: a QDialog shown as the content of a frameless BaseDlg (property "BaseDlg"). It owns the
// navigation column, the page stack (pages built on first use), the message bar and the plug-in coordinator, and
// decides how it ends: Okay checks and commits, Cancel (or any close from outside) throws the draft away, and the
// Advanced page can ask for an immediate reopen. Escape never closes it.

#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/settingsvalidationissue.h"

#include "plugins/pluginpackagestore.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>

namespace Ui {
class SettingsDlg;
}
class BaseDlg;
class QStackedWidget;
class QTimer;
class SettingsDlgNavBtn;
class SettingsWndAdvanced;
class SettingsWndFileType;
class SettingsWndGeneral;
class SettingsWndKey;
class SettingsWndPlugins;
class SettingsWndPluginsControl;
class SettingsWndPluginsProperty;
class SettingsWndSystemIntegration;
struct ExtensionSourceRefreshResult;

class SettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDlg(QWidget* parent = nullptr);
    ~SettingsDlg() override;

    // Forwarded as they are to the plug-in coordinator.
    void setExtensionServices(const ExtensionSourceRefreshResult* snapshot, ExtensionStateService* service,
                              const QList<ExtensionRegistryReference>* retained);
    // The one-time set-up of the frame, the navigation and the buttons; loads the General and System pages.
    void retranslateNav();

    void loadGeneralPage(bool requested);
    void loadKeyboardPage(bool requested);
    void loadTypesPage(bool requested);
    void loadViewersPage(bool requested);
    void loadControlsPage(bool requested);
    void loadPropertiesPage(bool requested);
    void loadSystemPage(bool requested);
    void loadAdvancedPage(bool requested);
    void switchToPluginPage(PluginSettingsPage page);

    void showMsg(const QString& text, ushort durationMs);
    void showImportMessage(const QString& text, ushort durationMs);
    void showValidationIssue(const SettingsValidationIssue& issue);
    // Applies every size for the pixel ratio r (onDpiChanged passes the frame's).
    void applyRatio(double r);
    double ratio() const { return m_dpr; }

    // How long a cancel waits for a running installation to stop before it gives up.
    static int cancelWaitLimitMs();
    static void setCancelWaitLimitMs(int ms);

    SettingsExtensionCoordinator* extensionCoordinator() { return &m_coordinator; }
    bool isClosing() const { return m_closed; }
    bool isWaitingForInstall() const { return m_waiting; }
    SettingsWndGeneral* generalPage() const { return m_general; }
    SettingsWndPlugins* viewersPage() const { return m_viewers; }
    SettingsWndSystemIntegration* systemPage() const { return m_system; }
    SettingsWndKey* keyboardPage() const { return m_keyboard; }
    SettingsWndAdvanced* advancedPage() const { return m_advanced; }
    SettingsWndPluginsControl* controlsPage() const { return m_controls; }
    SettingsWndPluginsProperty* propertiesPage() const { return m_properties; }
    SettingsWndFileType* typesPage() const { return m_types; }

public slots:
    void updateTheme(int theme);
    void reject() override;

signals:
    void sigReopenNow();
    void sigReopenAfterClose();
    void sigAccepted();
    void sigCancelled(const QList<glim_plugin::PackagePath>& cancelledPaths);
    void sigViewerReloadNeeded(bool runtime);
    void sigUpdateDPR4SubWnd(double ratio);
    void sigUpdateTheme4SubWnd(int theme);
    void sigSavingINI4SubWnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Okay waits while an installation runs or an added file is still being prepared.
    void updateConfirmEnabled();
    BaseDlg* frame() const;
    void onNavBtnClicked();
    void onDpiChanged();
    void onConfirmClicked();
    void onCloseClicked();
    void retryClose();
    void onReopenNowNeeded();
    bool commitSettings();
    void elideMessage();
    template <class Page> void showPage(bool requested, Page*& page, QStackedWidget* stack, bool animate);
    void routeImport(const QString& path, PluginSettingsPage page, bool& accepted);
    void routeArchiveImport(const QString& path, PluginSettingsPage source, bool& accepted);
    void routeShowImported(PluginSettingsPage page, const QString& id);

    bool m_dragging = false;
    QPoint m_dragAnchor;
    bool m_waiting = false;
    bool m_closed = false;
    bool m_confirmAfterLoad = false; // Okay was pressed while its check's manifests were loading
    SettingsWndGeneral* m_general = nullptr;
    SettingsWndFileType* m_types = nullptr;
    SettingsWndPlugins* m_viewers = nullptr;
    SettingsWndKey* m_keyboard = nullptr;
    SettingsWndAdvanced* m_advanced = nullptr;
    SettingsWndPluginsControl* m_controls = nullptr;
    SettingsWndPluginsProperty* m_properties = nullptr;
    SettingsWndSystemIntegration* m_system = nullptr;
    double m_dpr = 1.0;
    QTimer* m_msgTimer = nullptr;
    bool m_importMessage = false;
    qint64 m_waitStartedMs = 0;
    SettingsExtensionCoordinator m_coordinator;
    QHash<SettingsDlgNavBtn*, QPair<QString, int>> m_navMap;
    Ui::SettingsDlg* ui = nullptr;
};
