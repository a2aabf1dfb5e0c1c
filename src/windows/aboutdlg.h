#pragma once
// The about window's content, shown in a frameless BaseDlg (property "BaseDlg"): logo, tagline, version line,
// acknowledgement and author links, and a second page with the open-source notices. It drags its frame by the
// title row; links fade on hover, and a click on the logo sends it on a short flight around the dialog.

#include <QList>
#include <QPoint>
#include <QWidget>

namespace Ui {
class AboutDlg;
}
class QLabel;
class QUrl;

class AboutDlg : public QWidget {
    Q_OBJECT
public:
    explicit AboutDlg(QWidget* parent = nullptr);
    ~AboutDlg() override;

    // One-time set-up; the frame must already be in the "BaseDlg" property.
    void init();

    // "Version 4.8.0" with " U" for the store build (else " P" when portable) and "+" with administrator rights.
    static QString versionLine(const QString& version, bool store, bool portable, bool admin);
    bool isLogoIdle() const { return logoIdle; }
    const QList<QLabel*>& links() const { return clickableLabels; }

public slots:
    void updateTheme(int theme);
    void updateDPR(qreal ratio);

signals:
    void sigOpenUrlFailed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* frame() const;
    void openLink(const QUrl& url);
    void showFossPage();
    void animateLinkHover(QLabel* label, bool entering);
    void playLogoAnimation();

    QPoint dragOffset;
    bool dragging = false;
    bool manualMove = false; // no window manager took the system move: the frame follows the cursor by hand
    QList<QLabel*> clickableLabels;
    bool logoIdle = true;
    Ui::AboutDlg* ui = nullptr;
};
