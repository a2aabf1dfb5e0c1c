#pragma once
// The program's version over its life: the start-up's version check (a first start, the first run after an update
// with its settings migration, a downgrade) and the update checks (a minute after the start-up when automatic
// updates are on, when they are turned on, and when the tray asks).

#include <QObject>
#include <QPointer>
#include <QString>

class SystemTrayIcon;

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // The tray shows the version check's balloons; it may go before this.
    explicit UpdateChecker(SystemTrayIcon* trayIcon, QObject* parent = nullptr);

    void checkVersion();
    // The automatic check of the start-up, unless a check has run by then.
    void scheduleStartupCheck();

public slots:
    void checkUpdatesSilently();
    void checkUpdatesWithUi();

signals:
    // Posted by the version check of a first start: the help picture is due, once the start-up allows it.
    void sigFirstStart();

private:
    void showBalloon(const QString& title, const QString& text, int ms = 10000);

    QPointer<SystemTrayIcon> m_trayIcon;
};

// Whether this build checks for updates at all (always: not a store edition).
bool isStoreEdition();
bool isUpdaterEnabled();
void checkUpdatesHelper(bool withWindow);
