#include "ui/wndmanager.h"

#include "ui/borderless/borderlessclass.h"

#include <QDebug>

WndManager::WndManager(QObject* parent) : QObject(parent)
{
    m_main = new BorderlessClass();
    // Queued: a second start's send returns at once, and its command line runs outside the message handler.
    connect(m_main, &BorderlessClass::sigNewInstance, this, &WndManager::sigNewInstance, Qt::QueuedConnection);
    connect(m_main, &BorderlessClass::sigQuitRequested, this, &WndManager::sigQuitRequested, Qt::QueuedConnection);
}

WndManager::~WndManager()
{
    delete m_main;
}

void WndManager::previewPath(const QString& path)
{
    qDebug() << "[wnd]" << "preview" << path;
    m_main->showPath(path);
}

void WndManager::hideWnd()
{
    qDebug() << "[wnd]" << "hide";
    m_main->hideWindow();
}

void WndManager::shakeWnd()
{
    qDebug() << "[wnd]" << "shake";
    m_main->shake();
}
