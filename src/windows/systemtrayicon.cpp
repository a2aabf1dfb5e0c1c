/*
 * Runs the tray icon: its start-up showing, picture, menu and clicks. A right click builds a menu,
 * runs it in a nested loop and deletes it; its entries emit signals or carry an address in their
 * action's data, which openUrl reads from the sender. Settings are read afresh at each use, while
 * the menu guard, the updater check and the link opener are shared by the whole process.
 */
#include "windows/systemtrayicon.h"
#include "windows/about/webpages.h"
#include "windows/uilog.h"

#include "settings/settingshelper.h"
#include "uikit/themes/builtinpng.h"
#include "uikit/themes/materialtoast.h"
#include "utilities/utilitiesprj.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {
// True while a menu of onClicked is open: QMenu::exec runs a nested loop in which a second right click may arrive.
bool g_menuShowing = false;
// Neither function is ever empty, since the setters put the default back for an empty argument;
// the callers therefore invoke them without a check.
std::function<bool()> g_updaterEnabled = [] { return true; };
std::function<bool(const QUrl&)> g_openUrl = [](const QUrl& url) { return openUrlWithDefaultApp(url); };

void store(const char* key, int value)
{
    SettingsHelper::instance()->setIni(QLatin1String(key), value);
}

bool zhCN()
{
    return SettingsHelper::instance()->isLanguageZhCN();
}
} // namespace

SystemTrayIcon::SystemTrayIcon(QObject* parent) : QSystemTrayIcon(parent)
{
    // The picture has to be there before the queued show(), as Qt warns about a tray icon shown
    // without one.
    updateIcon();
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &SystemTrayIcon::scheduleIconRefresh);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &SystemTrayIcon::scheduleIconRefresh);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &SystemTrayIcon::scheduleIconRefresh);
    setToolTip(QStringLiteral("Glim"));
    connect(this, &QSystemTrayIcon::activated, this, &SystemTrayIcon::onClicked);
    // Shown for a few seconds even when hidden by the settings, so that a start is always visible.
    QTimer::singleShot(0, this, [this] {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            show();
    });
    // Ends the start-up showing after 8 seconds; the setting is read at that moment, so a change
    // made in between counts.
    QTimer::singleShot(8000, this, &SystemTrayIcon::hideIfConfigured);
}

void SystemTrayIcon::setUpdaterEnabledSource(std::function<bool()> source)
{
    g_updaterEnabled = source ? std::move(source) : [] { return true; };
}

void SystemTrayIcon::setUrlOpener(std::function<bool(const QUrl&)> opener)
{
    g_openUrl = opener ? std::move(opener) : [](const QUrl& url) { return openUrlWithDefaultApp(url); };
}

bool SystemTrayIcon::isMenuShowing()
{
    return g_menuShowing;
}

QString SystemTrayIcon::whatsNewAddress()
{
    return glim_web::sitePage(QStringLiteral("whats_new.html"), false);
}

QString SystemTrayIcon::bugReportAddress()
{
    return glim_web::sitePage(QStringLiteral("found_bug.html"), false);
}

void SystemTrayIcon::scheduleIconRefresh()
{
    // Even the 0 ms update waits for the event loop and does not run inside the screen signal.
    // Earlier timers are not cancelled, so a burst of screen changes queues three updates for
    // each.
    for (int ms : {0, 300, 6000})
        QTimer::singleShot(ms, this, &SystemTrayIcon::updateIcon);
}

QString SystemTrayIcon::pictureForStyle(const QString& style, bool systemDark)
{
    // Case and outer spaces do not matter: " Dark " gives the black logo. An empty or unknown
    // style follows the desktop, where a dark look gets the white logo.
    const QString s = style.trimmed().toLower();
    if (s == QLatin1String("dark"))
        return QStringLiteral("://icons/logo_black.png");
    if (s == QLatin1String("light"))
        return QStringLiteral("://icons/logo_white.png");
    if (s == QLatin1String("blue"))
        return QStringLiteral("://icons/32.png");
    return systemDark ? QStringLiteral("://icons/logo_white.png") : QStringLiteral("://icons/logo_black.png");
}

void SystemTrayIcon::updateIcon()
{
    m_picture = pictureForStyle(SettingsHelper::instance()->getIni("tray_icon_style").toString(), isSysDarkTheme());
    // Not QIcon(file name): that loads every image plug-in at each start.
    setIcon(QIcon(QPixmap::fromImage(readBuiltInPng(m_picture))));
}

void SystemTrayIcon::updateVisibility()
{
    const bool hidden = SettingsHelper::instance()->getIni("Others/hide_tray_icon").toBool();
    setVisible(!hidden && QSystemTrayIcon::isSystemTrayAvailable());
}

// Unlike updateVisibility this never shows the icon, it only hides it.
void SystemTrayIcon::hideIfConfigured()
{
    if (SettingsHelper::instance()->getIni("Others/hide_tray_icon").toBool())
        hide();
}

bool SystemTrayIcon::isWhatsNewPending()
{
    return SettingsHelper::instance()->getIni("Others/whatsnew").toInt() < 6;
}

// Counting from 0, the entry appears in six menus: initMenu checks the counter before aboutToShow
// raises it, so the sixth menu is built at 5 and stores 6, and the seventh leaves the entry out.
void SystemTrayIcon::bumpWhatsNewCounter()
{
    const int n = SettingsHelper::instance()->getIni("Others/whatsnew").toInt();
    if (n <= 5)
        store("Others/whatsnew", n + 1);
}

bool SystemTrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Swallowing the right button keeps a right click from triggering a menu entry. The cast
        // to QMouseEvent is valid because only mouse event types reach this case.
        if (qobject_cast<QMenu*>(watched) && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void SystemTrayIcon::initMenu(QMenu* menu)
{
    menu->installEventFilter(this);
    connect(menu, &QMenu::aboutToShow, menu, &SystemTrayIcon::bumpWhatsNewCounter);
    QAction* top = menu->addAction(tr("Stay on top"));
    top->setCheckable(true);
    top->setChecked(SettingsHelper::instance()->getIni("Others/stay_on_top").toBool());
    connect(top, &QAction::triggered, this, &SystemTrayIcon::sigStayOnTop);
    menu->addAction(tr("Settings"), this, &SystemTrayIcon::sigSettingsClicked);
    if (isWhatsNewPending()) {
        QAction* news = menu->addAction(tr("What's New"), this, &SystemTrayIcon::openUrl);
        // The entry holds the address made with false; openUrl recognises it by comparison and
        // picks the language only at the click.
        news->setData(whatsNewAddress());
    }
    QMenu* about = menu->addMenu(tr("About"));
    // An event filter sees only the object it is installed on, so the submenu needs its own.
    about->installEventFilter(this);
    about->addAction(tr("About Glim"), this, &SystemTrayIcon::sigAboutClicked);
    about->addAction(tr("Help"), this, &SystemTrayIcon::sigHelp);
    QAction* bug = about->addAction(tr("Found a bug?"), this, &SystemTrayIcon::openUrl);
    bug->setData(bugReportAddress());
    if (g_updaterEnabled())
        about->addAction(tr("Check for updates"), this, &SystemTrayIcon::sigUpdateRequest);
    menu->addSeparator();
    menu->addAction(tr("Quit"), this, &SystemTrayIcon::quitTray);
}

void SystemTrayIcon::onClicked(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case Context: {
        if (g_menuShowing)
            return;
        g_menuShowing = true;
        auto* menu = new QMenu;
        initMenu(menu);
        menu->exec(QCursor::pos());
        g_menuShowing = false;
        // Entries fire while exec runs, so openUrl can still read its action; the submenu and the
        // actions go with the menu afterwards.
        delete menu;
        break;
    }
    case Trigger:
        emit sigTriggered(false);
        break;
    case MiddleClick:
        emit sigTriggered(true);
        break;
    default:
        break;
    }
}

void SystemTrayIcon::openUrl()
{
    // Works only as a slot of a QAction: in a direct call sender() is null and nothing happens.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    QString address = action->data().toString();
    if (address == bugReportAddress() && zhCN()) {
        address = glim_web::sitePage(QStringLiteral("found_bug.html"), true);
    } else if (address == whatsNewAddress()) {
        if (zhCN())
            address = glim_web::sitePage(QStringLiteral("whats_new.html"), true);
        // Following the link ends the counting early: with 6 stored, the next menu no longer
        // offers the entry.
        store("Others/whatsnew", 6);
    }
    const QUrl url(address, QUrl::TolerantMode);
    // The link test comes first, so the opener never gets an address that isOpenableLink rejects;
    // a rejected link and a failed opening report the same signal.
    if (!glim_web::isOpenableLink(url) || !g_openUrl(url))
        emit sigOpenUrlFailed();
}

void SystemTrayIcon::quitTray()
{
    // Hidden first, so that the icon is gone before the receivers of sigQuit react.
    hide();
    emit sigQuit();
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
