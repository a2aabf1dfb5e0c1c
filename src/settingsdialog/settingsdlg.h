#pragma once
// The settings dialog's content, shown in a BaseDlg frame: the navigation column, the page area and OK / Cancel.
// The pages themselves come with the settings pages' own work; this frame already tells the coordinator what
// happened (saved, reopen, viewer reload) and closes its frame, which deletes itself.

#include <QHash>
#include <QList>
#include <QWidget>

class ExtensionStateService;
class QButtonGroup;
class QPushButton;
class QStackedWidget;
struct ExtensionRegistryReference;
struct ExtensionSourceRefreshResult;

class SettingsDlg : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDlg(QWidget* parent = nullptr);

    // Hands the extension services to the plug-in pages (kept for them; the service outlives the dialog).
    void setExtensionServices(const ExtensionSourceRefreshResult* snapshot, ExtensionStateService* service,
                              const QList<ExtensionRegistryReference>* retained);
    ExtensionStateService* extensionService() const { return m_extensionService; }
    // Sets the translated navigation texts and makes the frame (property "BaseDlg") delete itself when closed.
    void retranslateNav();

    // The navigation buttons by object name, in the order of the column.
    static QStringList navNames();
    QPushButton* navButton(const QString& name) const { return m_nav.value(name); }
    int currentPage() const;

public slots:
    void updateTheme(int theme);
    void accept();
    void reject();

signals:
    void sigReopenNow();
    void sigReopenAfterClose();
    void sigAccepted();
    void sigViewerReloadNeeded(bool runtime);

private:
    void closeFrame();

    QHash<QString, QPushButton*> m_nav;
    QButtonGroup* m_navGroup = nullptr;
    QStackedWidget* m_pages = nullptr;
    const ExtensionSourceRefreshResult* m_snapshot = nullptr;
    ExtensionStateService* m_extensionService = nullptr;
    const QList<ExtensionRegistryReference>* m_retained = nullptr;
};
