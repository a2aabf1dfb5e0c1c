#pragma once
// The settings dialog's content, shown in a BaseDlg frame. A first form: OK and Cancel; the pages come with the
// settings dialog's own work. OK reports the settings as saved (sigAccepted); either button closes the frame.

#include <QWidget>

class SettingsDlg : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDlg(QWidget* parent = nullptr);

    // Hands the extension services to the plug-in pages (kept for them).
    void setExtensionServices(const void* snapshot, QObject* service, const void* retained);
    // Sets the navigation texts and makes the frame (property "BaseDlg") delete itself when closed.
    void retranslateNav();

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
};
