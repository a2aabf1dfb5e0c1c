#pragma once
// The tray icon of the resident program: its menu's requests as signals, its picture by the configured style, and
// balloons. The menu's web pages come with the tray's own work.

#include <QSystemTrayIcon>

class QMenu;

class SystemTrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    explicit SystemTrayIcon(QObject* parent = nullptr);
    ~SystemTrayIcon() override;

    // updateIcon now, 300 ms and 6000 ms later.
    void scheduleIconRefresh();
    void updateIcon();
    // The picture for a "tray_icon_style" value: "black", "white" or "blue"; any style but dark, light and blue
    // follows the desktop theme (a white mark on a dark desktop).
    static QString pictureForStyle(const QString& style, bool systemDark);
    QString currentPicture() const { return m_picture; }
    // Shown unless "Others/hide_tray_icon" is true.
    void updateVisibility();

    // Every balloon also goes to the log ("[tray] balloon"), so that it can be followed without a notification area.
    // Without a tray host, or with the icon hidden, it shows as a toast in the middle of the primary screen.
    void showBalloon(const QString& title, const QString& text, int ms = 10000);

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
    QMenu* m_menu = nullptr;
    QString m_picture;
};
