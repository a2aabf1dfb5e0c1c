#pragma once
// The about dialog's content, shown in a BaseDlg frame. A first form: the program's name and version; the links and
// the rest come with the about page's own work.

#include <QWidget>

class AboutDlg : public QWidget {
    Q_OBJECT
public:
    explicit AboutDlg(QWidget* parent = nullptr);

    // Fills the dialog; its frame (property "BaseDlg") deletes itself when closed.
    void init();

public slots:
    void updateTheme(int theme);

signals:
    void sigOpenUrlFailed();
};
