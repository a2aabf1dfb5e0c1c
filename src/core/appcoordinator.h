#pragma once
// The resident controller of Glim. For now: the command-line handler, the window manager and the deferred start
// (version check with settings migration, own command line); it quits the loop on request and can ask for a restart.

#include <QObject>
#include <QStringList>

class CLIHandler;
class QTimer;
class WndManager;

class AppCoordinator : public QObject {
    Q_OBJECT
public:
    explicit AppCoordinator(QObject* parent = nullptr);
    ~AppCoordinator() override;

    CLIHandler* cliHandler() const { return m_cli; }
    WndManager* wndManager() const { return m_wndManager; }
    bool isTrayIconVisible() const { return m_trayVisible; }

public slots:
    void quitApp();
    // Quits with the restart flag set: Glim is started again through glimhelper after the loop ends.
    void restartApp();

signals:
    // A forwarded command line of a second start.
    void sigNewInstanceArgs(QStringList args);

private slots:
    void onShowTrayIcon();
    void onDuplicatedIns();

private:
    void deferredInit();

    QTimer* m_selectionTimer = nullptr;
    WndManager* m_wndManager = nullptr;
    CLIHandler* m_cli = nullptr;
    bool m_trayVisible = false;
};
