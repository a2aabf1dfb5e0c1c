#pragma once
// The Available tab's detail pane: one catalog entry through the capability detail panel, with a button that asks
// the Viewers page to install it and one that opens its download address in the browser (https only).

#include <QStringList>
#include <QWidget>

namespace Ui {
class SettingsWndPluginsAvailable;
}
class SettingsWndPluginsDetail;

class SettingsWndPluginsAvailable : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWndPluginsAvailable(QWidget* parent = nullptr);
    ~SettingsWndPluginsAvailable() override;

    void init();
    void setPluginInfo(const QString& name, const QString& version, int installState, const QStringList& formats,
                       const QString& description, const QString& extensionText, const QString& downloadUrl);
    void clear();
    void updateDPR(double ratio);
    void updateTheme(int theme);

    QString name() const { return m_name; }
    QString downloadUrl() const { return m_downloadUrl; }
    SettingsWndPluginsDetail* detailPanel() const { return m_detail; }
    Ui::SettingsWndPluginsAvailable* form() const { return ui; }

signals:
    void sigInstallRequested(const QString& name, const QString& ext, const QString& url_dl);

private:
    void refresh();
    void updateInstallIcon();
    void openManualDownload();

    QString m_name;
    QString m_version;
    int m_installState = 0;
    QStringList m_formats;
    QString m_description;
    QString m_extensionText;
    QString m_downloadUrl;
    SettingsWndPluginsDetail* m_detail = nullptr;
    double m_dpr = 1.0;
    int m_theme = 0;
    Ui::SettingsWndPluginsAvailable* ui = nullptr;
};
