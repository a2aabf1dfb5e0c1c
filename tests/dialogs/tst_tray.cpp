// The tray icon: its picture by style and desktop look, the menu it builds for each right click (what's-new counter,
// updater, language), the pages it opens, clicks and the menu's right-button guard.
#include "support/testsupport.h"

#include "settings/settingshelper.h"
#include "windows/systemtrayicon.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {
// One settings object serves the whole process, so a value written by one test stays for the next
// unless it is set again.
SettingsHelper* settings()
{
    return SettingsHelper::instance();
}

// Menu texts top-down; a sub-menu's entries follow its title in brackets.
QStringList entries(QMenu* menu)
{
    // Calls itself for each sub-menu, giving for example "About [About Glim, Help]" as a single
    // entry, so one list comparison checks texts, order and nesting together.
    QStringList list;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            list << QStringLiteral("-");
        } else if (a->menu()) {
            list << a->text() + QLatin1String(" [") + entries(a->menu()).join(QLatin1String(", ")) + QLatin1Char(']');
        } else {
            list << a->text();
        }
    }
    return list;
}

// Searches depth first and returns the first action with exactly this text, which may be a
// sub-menu's own title. The result is null when nothing matches, so an entry has to be on the menu
// before it is triggered through this.
QAction* find(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = find(a->menu(), text))
                return inner;
    }
    return nullptr;
}
} // namespace

// The tests share the settings object and two static hooks of SystemTrayIcon, the updater source
// and the URL opener. Each test sets the values it depends on before it builds the tray and menu.
class TestTray : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before the other slots, and a failure here skips them, so none of them
    // runs on settings that were not set up.
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }
    // Runs after each test function and each data row, also after a failure. Clearing the URL
    // opener matters because the pages test installs one that refers to a local list, which is
    // gone once the test returns. The language goes back to English for the next test.
    void cleanup()
    {
        SystemTrayIcon::setUpdaterEnabledSource({});
        SystemTrayIcon::setUrlOpener({});
        settings()->setIni("current_lan", QStringLiteral("en"));
    }

    // First on purpose: nothing before it in this process has read an image. Glim makes its tray icon at every
    // start: reading its picture must not load (and ask) every image plug-in, as a QIcon made from a file name does.
    void madeWithoutImagePlugins()
    {
        // On Linux this file lists what is mapped into the process, and Qt's image plug-ins are
        // loaded from a directory called imageformats, so a loaded plug-in shows up by its path.
        const auto pluginsMapped = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
        };
        // Had a plug-in been loaded already, the same check at the end could not tell whether the
        // tray icon was the cause.
        QVERIFY(!pluginsMapped());
        SystemTrayIcon tray;
        QVERIFY(!tray.icon().isNull());
        // Asking for a pixmap makes the icon deliver real pixels, so the last check covers drawing
        // the picture as well as creating the icon.
        QCOMPARE(tray.icon().pixmap(32, 32).size(), QSize(32, 32));
        QVERIFY(!pluginsMapped());
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("picture");
        // The style is trimmed and compared without case. "Dark" means the black logo and "light"
        // the white one.
        QTest::newRow("Dark padded") << " Dark " << false << "://icons/logo_black.png";
        QTest::newRow("light on a dark desktop") << "light" << true << "://icons/logo_white.png";
        QTest::newRow("BLUE") << "BLUE" << false << "://icons/32.png";
        // "default", an empty style and an unknown word all follow the desktop: the black logo on
        // a light one, the white logo on a dark one.
        QTest::newRow("default, light desktop") << "default" << false << "://icons/logo_black.png";
        QTest::newRow("default, dark desktop") << "default" << true << "://icons/logo_white.png";
        QTest::newRow("empty, dark desktop") << "" << true << "://icons/logo_white.png";
        QTest::newRow("other word, light desktop") << "purple" << false << "://icons/logo_black.png";
    }
    void pictures()
    {
        QFETCH(QString, style);
        QFETCH(bool, dark);
        QFETCH(QString, picture);
        QCOMPARE(SystemTrayIcon::pictureForStyle(style, dark), picture);
        // Every picture is in the build's resources.
        QVERIFY(!QIcon(picture).pixmap(16, 16).isNull());
    }

    // The menu as it is built for one right click, and the counter after it was shown.
    void menu_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<bool>("updater");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("after");
        const QString about = QStringLiteral("About [About Glim, Help, Found a bug?, Check for updates]");
        const QString aboutNoUpdates = QStringLiteral("About [About Glim, Help, Found a bug?]");
        // What's New is offered while the counter is below 6, and each showing adds one up to that
        // limit. With 5 the entry is still there and the counter becomes 6; with 6 the entry is
        // gone and the counter stays.
        for (int n = 0; n <= 6; ++n) {
            QStringList e{"Stay on top", "Settings"};
            if (n < 6)
                e << "What's New";
            e << about << "-"
              << "Quit";
            QTest::addRow("counter %d", n) << n << true << e << qMin(n + 1, 6);
        }
        // Without an updater only "Check for updates" disappears; the rest of the About sub-menu
        // stays.
        QTest::newRow("no updater") << 6 << false << QStringList{"Stay on top", "Settings", aboutNoUpdates, "-", "Quit"}
                                    << 6;
        // A stored 9 is left at 9: the limit stops the counting but does not pull a larger value
        // down to 6.
        QTest::newRow("counter beyond 6")
            << 9 << true << QStringList{"Stay on top", "Settings", about, "-", "Quit"} << 9;
    }
    void menu()
    {
        QFETCH(int, counter);
        QFETCH(bool, updater);
        QFETCH(QStringList, expected);
        QFETCH(int, after);
        // The counter and the updater source have to be in place before initMenu(), because the
        // entries are chosen while the menu is built.
        settings()->setIni("Others/whatsnew", counter);
        SystemTrayIcon::setUpdaterEnabledSource([updater] { return updater; });
        SystemTrayIcon tray;
        QMenu menu;
        tray.initMenu(&menu);
        QCOMPARE(entries(&menu), expected);
        // The menu is never popped up here; emitting the signal by hand stands in for that and
        // sets off the counting.
        emit menu.aboutToShow();
        QCOMPARE(settings()->getIni("Others/whatsnew").toInt(), after);
    }

    void stayOnTop_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void stayOnTop()
    {
        QFETCH(bool, stored);
        settings()->setIni("Others/stay_on_top", stored);
        SystemTrayIcon tray;
        QMenu menu;
        tray.initMenu(&menu);
        QAction* top = find(&menu, QStringLiteral("Stay on top"));
        QVERIFY(top && top->isCheckable());
        QCOMPARE(top->isChecked(), stored);
        QSignalSpy spy(&tray, &SystemTrayIcon::sigStayOnTop);
        // Triggering a checkable action flips it before its signal goes out, so the tray must pass
        // on the new state, the opposite of the stored one.
        top->trigger();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), !stored);
    }

    // Pages open in the interface's language; what's new is then off the menu; a refused open is reported.
    void pages_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("counter");
        // The pages test starts the counter at 2. Opening What's New takes it straight to 6, which
        // removes the entry from later menus, while the bug page leaves it at 2.
        QTest::newRow("what's new") << "What's New"
                                    << "en" << true << "https://tovak.org/glim/fwd/whats_new.html" << 6;
        QTest::newRow("what's new, zh_CN") << "What's New"
                                           << "zh_CN" << true << "https://tovak.org/glim/fwd_cn/whats_new.html" << 6;
        QTest::newRow("bug") << "Found a bug?"
                             << "en" << true << "https://tovak.org/glim/fwd/found_bug.html" << 2;
        QTest::newRow("bug, zh_CN") << "Found a bug?"
                                    << "zh_CN" << true << "https://tovak.org/glim/fwd_cn/found_bug.html" << 2;
        // The counter goes to 6 even when the page could not be opened; the failure is told only
        // through the signal.
        QTest::newRow("no application") << "What's New"
                                        << "en" << false << "https://tovak.org/glim/fwd/whats_new.html" << 6;
    }
    void pages()
    {
        QFETCH(QString, entry);
        QFETCH(QString, language);
        QFETCH(bool, opens);
        QFETCH(QString, url);
        QFETCH(int, counter);
        // A value below 6 keeps What's New on the menu, so find() has an entry to return, and it
        // makes the jump to 6 visible.
        settings()->setIni("Others/whatsnew", 2);
        settings()->setIni("current_lan", language);
        QStringList opened;
        // The opener records the address instead of starting a browser, and its return value plays
        // the part of the desktop accepting or refusing it. It holds a reference to opened, so it
        // may be used only while this test runs.
        SystemTrayIcon::setUrlOpener([&opened, opens](const QUrl& u) {
            opened << u.toString();
            return opens;
        });
        SystemTrayIcon tray;
        QSignalSpy failed(&tray, &SystemTrayIcon::sigOpenUrlFailed);
        QMenu menu;
        tray.initMenu(&menu);
        find(&menu, entry)->trigger();
        QCOMPARE(opened, QStringList{url});
        QCOMPARE(failed.size(), opens ? 0 : 1);
        QCOMPARE(settings()->getIni("Others/whatsnew").toInt(), counter);
        // Called by anything but a menu entry it does nothing.
        tray.openUrl();
        // The count is still 1, so the direct call opened nothing more.
        QCOMPARE(opened.size(), 1);
    }

    void clicks_data()
    {
        // The reason travels as an int and is cast back when used, so the enum needs no
        // registration as a test data type.
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<bool>("mid");
        QTest::newRow("left") << int(QSystemTrayIcon::Trigger) << 1 << false;
        QTest::newRow("middle") << int(QSystemTrayIcon::MiddleClick) << 1 << true;
        // A double click must not emit, and neither must an unknown reason; the signal's argument
        // separates the middle button from the left one.
        QTest::newRow("double") << int(QSystemTrayIcon::DoubleClick) << 0 << false;
        QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << 0 << false;
    }
    void clicks()
    {
        QFETCH(int, reason);
        QFETCH(int, emitted);
        QFETCH(bool, mid);
        SystemTrayIcon tray;
        QSignalSpy spy(&tray, &SystemTrayIcon::sigTriggered);
        tray.onClicked(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(spy.size(), emitted);
        // With no emission the spy is empty and at(0) would be out of range.
        if (emitted)
            QCOMPARE(spy.at(0).at(0).toBool(), mid);
    }

    // Right-button presses, releases and double clicks inside the menus are swallowed; the left button is not.
    void rightButtonGuard_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("onSubMenu");
        QTest::addColumn<bool>("swallowed");
        QTest::newRow("right press") << int(QEvent::MouseButtonPress) << int(Qt::RightButton) << false << true;
        QTest::newRow("right release, sub-menu")
            << int(QEvent::MouseButtonRelease) << int(Qt::RightButton) << true << true;
        QTest::newRow("right double") << int(QEvent::MouseButtonDblClick) << int(Qt::RightButton) << false << true;
        // The left button has to pass through, otherwise no menu entry could be chosen with it.
        QTest::newRow("left release") << int(QEvent::MouseButtonRelease) << int(Qt::LeftButton) << false << false;
    }
    void rightButtonGuard()
    {
        QFETCH(int, type);
        QFETCH(int, button);
        QFETCH(bool, onSubMenu);
        QFETCH(bool, swallowed);
        SystemTrayIcon tray;
        QMenu menu;
        tray.initMenu(&menu);
        QMenu* target = &menu;
        // About is the only entry with a sub-menu, so the loop ends on that one. The guard must
        // cover it too, since a sub-menu is a widget of its own and receives its own mouse events.
        if (onSubMenu) {
            for (QAction* a : menu.actions())
                if (a->menu())
                    target = a->menu();
        }
        QMouseEvent event(QEvent::Type(type), QPointF(5, 5), QPointF(5, 5), Qt::MouseButton(button),
                          Qt::MouseButton(button), Qt::NoModifier);
        // The filter is called directly, so its return value is what counts: true tells Qt to stop
        // the event, false lets it go on to the menu.
        QCOMPARE(tray.eventFilter(target, &event), swallowed);
    }

    // With the icon hidden by the settings it is still shown at start, then hidden after about eight seconds.
    void hideIfConfigured_data()
    {
        QTest::addColumn<bool>("hide");
        QTest::newRow("hidden by the settings") << true;
        QTest::newRow("shown") << false;
    }
    void hideIfConfigured()
    {
        QFETCH(bool, hide);
        settings()->setIni("Others/hide_tray_icon", hide);
        SystemTrayIcon tray;
        // A new tray icon starts out invisible, so without this the hidden row would pass even if
        // hideIfConfigured() did nothing.
        tray.setVisible(true);
        // The call takes effect before it returns, so the visibility can be checked at once and
        // the test has no delay to sit through.
        tray.hideIfConfigured();
        QCOMPARE(tray.isVisible(), !hide);
    }
};

GLIM_TEST_CLASS(TestTray)
#include "tst_tray.moc"
