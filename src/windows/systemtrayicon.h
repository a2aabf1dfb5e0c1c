#pragma once
// The resident program's tray icon: its picture follows the configured style or the desktop's light or dark look,
// a right click builds a fresh menu (settings, what's new, about, help, bug report, updates, stay on top, quit),
// left and middle clicks trigger a preview. The coordinator acts on the signals; the icon opens only web pages.

#include <QSystemTrayIcon>
#include <functional>

class QMenu;

class SystemTrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    explicit SystemTrayIcon(QObject* parent = nullptr);

    // updateIcon now, 300 ms and 6000 ms later.
    void scheduleIconRefresh();
    void updateIcon();
    // Shown unless "Others/hide_tray_icon" is true.
    void updateVisibility();
    void initMenu(QMenu* menu);
    bool eventFilter(QObject* watched, QEvent* event) override;
    static bool isWhatsNewPending();
    static void bumpWhatsNewCounter();
    void hideIfConfigured();

    // The picture resource for a "tray_icon_style" value and the desktop's look.
    static QString pictureForStyle(const QString& style, bool systemDark);
    QString currentPicture() const { return m_picture; }
    static QString whatsNewAddress();
    static QString bugReportAddress();
    // Whether "Check for updates" is offered; the program sets it from its build.
    static void setUpdaterEnabledSource(std::function<bool()> source);
    // Opens web pages; replaced by tests. Returns false when no application took the address.
    static void setUrlOpener(std::function<bool(const QUrl&)> opener);
    static bool isMenuShowing();

    // Every balloon also goes to the log ("[tray] balloon"), so that it can be followed without a notification area.
    // Without a tray host, or with the icon hidden, it shows as a toast in the middle of the primary screen.
    void showBalloon(const QString& title, const QString& text, int ms = 10000);

public slots:
    void quitTray();
    void openUrl();
    void onClicked(QSystemTrayIcon::ActivationReason reason);

signals:
    void sigQuit();
    void sigSettingsClicked();
    void sigAboutClicked();
    void sigUpdateRequest();
    void sigHelp();
    void sigStayOnTop(bool on);
    void sigOpenUrlFailed();
    void sigTriggered(bool is_mid);

private:
    QString m_picture;
};
