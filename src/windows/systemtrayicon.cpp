#include "windows/systemtrayicon.h"
#include "windows/uilog.h"

#include "settings/settingshelper.h"
#include "uikit/themes/materialtoast.h"
#include "utilities/utilitiesprj.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace {

// The program's mark drawn in one colour: a rounded frame with a lens, legible on a tray at any size.
QIcon drawMark(const QColor& color)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal pen = qMax<qreal>(1.5, size / 10.0);
        p.setPen(QPen(color, pen));
        p.setBrush(Qt::NoBrush);
        const QRectF frame(pen, pen, size - 2 * pen, size - 2 * pen);
        p.drawRoundedRect(frame, size / 5.0, size / 5.0);
        const qreal r = size / 5.5;
        const QPointF c(size * 0.45, size * 0.45);
        p.drawEllipse(c, r, r);
        p.drawLine(c + QPointF(r * 0.7, r * 0.7), QPointF(size * 0.72, size * 0.72));
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

SystemTrayIcon::SystemTrayIcon(QObject* parent) : QSystemTrayIcon(parent), m_menu(new QMenu)
{
    m_menu->addAction(tr("Settings"), this, &SystemTrayIcon::sigSettingsClicked);
    QAction* top = m_menu->addAction(tr("Stay on top"));
    top->setCheckable(true);
    top->setChecked(getSetting("Others/stay_on_top").toBool());
    connect(top, &QAction::toggled, this, &SystemTrayIcon::sigStayOnTop);
    m_menu->addAction(tr("Check for updates"), this, &SystemTrayIcon::sigUpdateRequest);
    m_menu->addAction(tr("Help"), this, &SystemTrayIcon::sigHelp);
    m_menu->addAction(tr("About"), this, &SystemTrayIcon::sigAboutClicked);
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit"), this, &SystemTrayIcon::sigQuit);
    setContextMenu(m_menu);
    connect(this, &QSystemTrayIcon::activated, this, [this](ActivationReason reason) {
        if (reason == Trigger || reason == MiddleClick)
            emit sigTriggered(reason == MiddleClick);
    });
    updateIcon();
    updateVisibility();
}

SystemTrayIcon::~SystemTrayIcon()
{
    hide();
    delete m_menu;
}

void SystemTrayIcon::scheduleIconRefresh()
{
    for (int ms : {0, 300, 6000})
        QTimer::singleShot(ms, this, &SystemTrayIcon::updateIcon);
}

QString SystemTrayIcon::pictureForStyle(const QString& style, bool systemDark)
{
    const QString s = style.trimmed().toLower();
    if (s == QLatin1String("dark"))
        return QStringLiteral("black");
    if (s == QLatin1String("light"))
        return QStringLiteral("white");
    if (s == QLatin1String("blue"))
        return QStringLiteral("blue");
    return systemDark ? QStringLiteral("white") : QStringLiteral("black");
}

void SystemTrayIcon::updateIcon()
{
    m_picture = pictureForStyle(getSetting("tray_icon_style").toString(), isSysDarkTheme());
    if (m_picture == QLatin1String("white"))
        setIcon(drawMark(Qt::white));
    else if (m_picture == QLatin1String("blue"))
        setIcon(drawMark(QColor(0x2f, 0x6f, 0xeb)));
    else
        setIcon(drawMark(Qt::black));
}

void SystemTrayIcon::updateVisibility()
{
    const SettingsHelper* s = SettingsHelper::instance();
    const bool hidden = s && s->getIni(QStringLiteral("Others/hide_tray_icon")).toBool();
    setVisible(!hidden && QSystemTrayIcon::isSystemTrayAvailable());
}

void SystemTrayIcon::showBalloon(const QString& title, const QString& text, int ms)
{
    qCDebug(lcTray) << "[tray]"
                    << "balloon" << title << text << ms;
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !isVisible()) {
        // No notification area holds our icon, so a balloon would go nowhere: a toast on the primary screen instead.
        qCDebug(lcTray) << "[tray]"
                        << "no tray icon shown, the balloon is a toast";
        const QScreen* screen = QGuiApplication::primaryScreen();
        MaterialToast::showToast(title.isEmpty() ? text : title + QLatin1Char('\n') + text, nullptr,
                                 screen ? screen->availableGeometry() : QRect(0, 0, 800, 600), ms);
        return;
    }
    showMessage(title, text, QSystemTrayIcon::Information, ms);
}
