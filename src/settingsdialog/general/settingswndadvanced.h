#pragma once
// The Advanced page: ten behaviour and preview-window options, the settings backup (export, import), a two-step reset
// to the defaults and the user store and help buttons. A reset or a good import asks for an immediate restart.

#include <QWidget>
#include <ctime>
#include <functional>

namespace Ui {
class SettingsWndAdvanced;
}

class SettingsWndAdvanced : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWndAdvanced(QWidget* parent = nullptr);
    ~SettingsWndAdvanced() override;

    void init(double dpr);
    double ratio() const { return m_dpr; }

    // Picks the backup file (save true: a file to write). The default opens the file dialogs in the last folder.
    using FileChooser =
        std::function<QString(QWidget* parent, bool save, const QString& caption, const QString& filter)>;
    static void setFileChooser(FileChooser chooser);
    // Tells the user what a reset or an import did before Glim restarts. The default is a message box.
    using RestartNotice = std::function<void(QWidget* parent, const QString& text)>;
    static void setRestartNotice(RestartNotice notice);
    // The help site the two help buttons point into: the project's web site; empty, and the buttons hidden, when the
    // build names none.
    static QString helpSite();

public slots:
    void updateDPR(double dpr);
    void updateTheme(int theme);
    void save();
    void saveSettings() { save(); }

signals:
    void sigShowInfoText(const QString& text, time_t durationMs);
    void sigRestartImmediately();

private slots:
    void on_pushButton_reset_cancel_clicked();
    void on_pushButton_reset_confirm_clicked();
    void on_pushButton_reset_clicked();
    void on_pushButton_settings_export_clicked();
    void on_pushButton_settings_import_clicked();
    void on_pushButton_about_user_ini_clicked();
    void on_pushButton_user_ini_clicked();
    void on_pushButton_about_hide_tray_icon_clicked();
    void on_checkBox_hide_tray_icon_clicked(bool checked);

private:
    void load();
    void setToolTips();
    void setResetIdle(bool idle);
    void announceRestart(const QString& text);

    Ui::SettingsWndAdvanced* ui = nullptr;
    double m_dpr = 1.0;
};
