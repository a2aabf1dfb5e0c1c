/*
 * Puts an icon with a context menu in the system tray and turns menu choices and clicks into
 * signals, leaving the work to whoever connects to them. The constructor sets icon and visibility
 * once. Later changes to the application's window icon or to the hide setting show only when
 * updateIcon() or updateVisibility() runs again.
 */
#include "ui/systemtrayicon.h"

#include "settings/settingshelper.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QMenu>
#include <QTimer>

SystemTrayIcon::SystemTrayIcon(QObject* parent) : QSystemTrayIcon(parent), m_menu(new QMenu)
{
    m_menu->addAction(tr("Settings"), this, &SystemTrayIcon::sigSettingsClicked);
    QAction* top = m_menu->addAction(tr("Stay on top"));
    top->setCheckable(true);
    connect(top, &QAction::toggled, this, &SystemTrayIcon::sigStayOnTop);
    m_menu->addAction(tr("Check for updates"), this, &SystemTrayIcon::sigUpdateRequest);
    m_menu->addAction(tr("Help"), this, &SystemTrayIcon::sigHelp);
    m_menu->addAction(tr("About"), this, &SystemTrayIcon::sigAboutClicked);
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit"), this, &SystemTrayIcon::sigQuit);
    setContextMenu(m_menu);
    connect(this, &QSystemTrayIcon::activated, this, [this](ActivationReason reason) {
        // A middle click emits true and a plain click false; a double click or a context menu
        // request emits nothing.
        if (reason == Trigger || reason == MiddleClick)
            emit sigTriggered(reason == MiddleClick);
    });
    updateIcon();
    updateVisibility();
}

SystemTrayIcon::~SystemTrayIcon()
{
    hide();
    // setContextMenu() doesn't take ownership and the menu has no parent, so it is deleted here.
    delete m_menu;
}

void SystemTrayIcon::scheduleIconRefresh()
{
    // Rereads the icon once the event loop runs, then 0.3 s and 6 s after the call.
    for (int ms : {0, 300, 6000})
        QTimer::singleShot(ms, this, &SystemTrayIcon::updateIcon);
}

void SystemTrayIcon::updateIcon()
{
    setIcon(QApplication::windowIcon());
}

void SystemTrayIcon::updateVisibility()
{
    const SettingsHelper* s = SettingsHelper::instance();
    // Without a settings helper the icon counts as not hidden.
    const bool hidden = s && s->getIni(QStringLiteral("Others/hide_tray_icon")).toBool();
    setVisible(!hidden && QSystemTrayIcon::isSystemTrayAvailable());
}

void SystemTrayIcon::showBalloon(const QString& title, const QString& text, int ms)
{
    qDebug() << "[tray]"
             << "balloon" << title << text << ms;
    showMessage(title, text, QSystemTrayIcon::Information, ms);
}
