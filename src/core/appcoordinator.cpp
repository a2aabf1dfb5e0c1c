#include "core/appcoordinator.h"

#include "app/clihandler.h"
#include "app/glimapp.h"
#include "core/compat.h"
#include "ui/borderless/borderlessbtm.h"
#include "ui/mainwndshell.h"
#include "ui/wndmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

AppCoordinator::AppCoordinator(QObject* parent) : QObject(parent)
{
    m_selectionTimer = new QTimer(this);
    m_selectionTimer->setInterval(400);

    if (auto* app = qobject_cast<GlimApp*>(QCoreApplication::instance()))
        app->updateI18nNFont();

    m_wndManager = new WndManager(this);
    m_cli = new CLIHandler(this);

    // Queued: a second start's send returns at once, and its command line runs outside the message handler.
    connect(m_wndManager, &WndManager::sigNewInsRequestedFromWinMSG, this, &AppCoordinator::sigNewInstanceArgs,
            Qt::QueuedConnection);
    connect(m_wndManager->mainWnd(), &BorderlessBtm::sigQuitRequested, this, &AppCoordinator::quitApp,
            Qt::QueuedConnection);
    connect(this, &AppCoordinator::sigNewInstanceArgs, m_cli, &CLIHandler::onNewInsActivated);
    connect(m_cli, &CLIHandler::sigHideWnd, m_wndManager, &WndManager::hideMainWnd);
    connect(m_cli, &CLIHandler::sigShakeWnd, m_wndManager, &WndManager::waggleMainWnd);
    connect(m_cli, &CLIHandler::sigPreviewAFile, m_wndManager,
            [this](const QString& path) { m_wndManager->show(path, 3); });
    connect(m_cli, &CLIHandler::sigDuplicatedIns, this, &AppCoordinator::onDuplicatedIns);
    connect(m_cli, &CLIHandler::sigShowTrayIcon, this, &AppCoordinator::onShowTrayIcon);

    QMetaObject::invokeMethod(this, &AppCoordinator::deferredInit, Qt::QueuedConnection);
}

AppCoordinator::~AppCoordinator() = default;

void AppCoordinator::deferredInit()
{
    checkStoredVersion(QCoreApplication::applicationVersion());
    m_cli->parse(QCoreApplication::arguments(), true);
    qDebug() << "[main]" << "init CL done";
}

void AppCoordinator::quitApp()
{
    qDebug() << "[main]" << "quit";
    QCoreApplication::quit();
}

void AppCoordinator::restartApp()
{
    if (auto* app = qobject_cast<GlimApp*>(QCoreApplication::instance()))
        app->setRestartOnExit(true);
    quitApp();
}

void AppCoordinator::onShowTrayIcon()
{
    m_trayVisible = true;
    qDebug() << "[main]" << "tray icon shown";
}

void AppCoordinator::onDuplicatedIns()
{
    qDebug() << "[main]" << "notice:" << tr("Glim is already running.");
}
