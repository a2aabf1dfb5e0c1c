#pragma once
// The about dialog's content, shown in a BaseDlg frame: the program's name, its version line and a close button.
// The logo, the acknowledgement and author links and the open-source page come with the about page's own work.

#include <QWidget>

class QLabel;

class AboutDlg : public QWidget {
    Q_OBJECT
public:
    explicit AboutDlg(QWidget* parent = nullptr);

    // Fills the dialog; its frame (property "BaseDlg") closes on Escape and deletes itself when closed.
    void init();

    // "Version" and the program's version; " P" when it runs in portable mode.
    static QString versionLine(const QString& version, bool portable);

public slots:
    void updateTheme(int theme);

signals:
    void sigOpenUrlFailed();

private:
    QLabel* m_title = nullptr;
    QLabel* m_version = nullptr;
};
