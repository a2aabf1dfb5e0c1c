#pragma once
// The Available tab's detail pane: one catalog entry through the capability detail panel, with a button that asks
// the Viewers page to install it and one that opens its download address in the browser (https only).

#include <QStringList>
#include <QWidget>

namespace Ui {
class SettingsWndPluginsAvailable;
}
class SettingsWndPluginsDetail;

// One entry of the catalog as the pane shows it.
struct AvailablePlugin {
    QString name;
    QString version;
    int installState = 0; // 0 not installed, 1 installed, 2 upgradable
    QStringList formats;
    QString description;
    QString extensionText;
    QString downloadUrl;
};

class SettingsWndPluginsAvailable : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWndPluginsAvailable(QWidget* parent = nullptr);
    ~SettingsWndPluginsAvailable() override;

    void init();
    void setPluginInfo(const AvailablePlugin& entry);
    void clear();
    void updateDPR(double ratio);
    void updateTheme(int theme);

    QString name() const { return m_entry.name; }
    QString downloadUrl() const { return m_entry.downloadUrl; }
    SettingsWndPluginsDetail* detailPanel() const { return m_detail; }
    Ui::SettingsWndPluginsAvailable* form() const { return ui; }

signals:
    void sigInstallRequested(const QString& name, const QString& ext, const QString& url_dl);

private:
    void refresh();
    void updateInstallIcon();
    void openManualDownload();

    AvailablePlugin m_entry;
    SettingsWndPluginsDetail* m_detail = nullptr;
    double m_dpr = 1.0;
    int m_theme = 0;
    Ui::SettingsWndPluginsAvailable* ui = nullptr;
};
