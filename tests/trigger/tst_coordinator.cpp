// The coordinator in this process: its trigger handling with a file manager window of this process in front, and
// the real keyboard (xdotool under the test's X display) while the settings dialog holds the hook gate closed.
#include "glimrun.h"

#include "app/coordinator/appcoordinator.h"
#include "app/coordinator/triggercontroller.h"
#include "app/coordinator/updatechecker.h"
#include "explorers/filemanagerprotocol.h"
#include "explorers/hookgate.h"
#include "explorers/keyboardhookcontroller.h"
#include "platform/foreground.h"
#include "platform/keysource_x11.h"
#include "platform/qtmessagewindow.h"
#include "platform/registry.h"
#include "settings/settingshelper.h"
#include "settingsdialog/general/settingswndgeneral.h"
#include "settingsdialog/general/themelabel.h"
#include "settingsdialog/settingsdlg.h"
#include "support/flush.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialtoast.h"
#include "uikit/widgets/basedlg.h"
#include "utilities/dpihelper.h"
#include "utilities/helpimage.h"
#include "utilities/utilitiesprj.h"
#include "windows/mainwnd.h"
#include "windows/mainwndshell.h"
#include "windows/systemtrayicon.h"
#include "windows/wndmanager.h"
#include "windows/wndoptions.h"

#include <QDir>
#include <optional>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glim::platform;

namespace {

// The selected path as the trigger reads it, once its answer came (at once, or from the reader's thread).
QString selectedPath(TriggerController* trigger)
{
    std::optional<QString> answer;
    trigger->readSelectedPath([&answer](const QString& path) { answer = path; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 10000))
        return QStringLiteral("(no answer)");
    return *answer;
}

// A folder window of this process whose focused item the test sets; with the class "Progman" it plays the desktop,
// whose item also has a position.
class FolderWindow {
public:
    explicit FolderWindow(const QString& cls = QStringLiteral("CabinetWClass"), const QPoint& itemPos = {})
        : m_window(cls, QStringLiteral("Docs"), nullptr, true)
    {
        m_window.setHandler([this, itemPos](const QtWindowMessage& m) -> qint64 {
            if (m.lParam != explorers::protocol::kFocusedItem)
                return 0;
            QJsonObject reply{{"path", focused}};
            if (!itemPos.isNull()) {
                reply.insert("x", itemPos.x());
                reply.insert("y", itemPos.y());
            }
            sendWindowMessage(m.wParam, WM_COPYDATA, m_window.handle(), explorers::protocol::kFocusedItemReply,
                              QJsonDocument(reply).toJson(), 1000);
            return 1;
        });
        setForegroundProvider([h = m_window.handle()] { return h; });
    }
    ~FolderWindow() { setForegroundProvider({}); }
    QString focused;

private:
    QtMessageWindow m_window;
};

QString makeFile(const QString& name, bool folder = false)
{
    const QString path = QDir::homePath() + QStringLiteral("/files/") + name;
    if (folder) {
        QDir().mkpath(path);
    } else {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("text\n");
    }
    return path;
}

} // namespace

class TestCoordinator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        SettingsHelper::instance()->setIni("Others/version", QCoreApplication::applicationVersion());
        SettingsHelper::instance()->setIni("ignored_extensions", QStringList{"exe", " LNK"});
    }
    void init()
    {
        m_coordinator = std::make_unique<AppCoordinator>();
        // The deferred start-up (posted by the construction) connects the keyboard and posts the rest of the start.
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(glimtest::flushPostedEvents());
        QTRY_VERIFY(KeyboardHookController::instance()->isHookThreadRunning());
        // The plug-in state is read on a worker: the start-up ends when it is in place.
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isStarted(), 20000);
    }
    void cleanup()
    {
        m_coordinator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void cleanupTestCase()
    {
        // Nothing of this process may still look like a running Glim to the programs started later.
        for (const WindowInfo& w : enumWindows())
            qWarning() << "left:" << QString::fromStdString(w.className) << w.pid;
        QCOMPARE(findWindow("GlimWindowClass"), WindowHandle(0));
    }

    // Triggers as (when the handler runs, when the key went up, on which key clock): key presses are debounced on the
    // key times, however late their handlers run; a trigger without a key time (the tray icon), keys of two clocks and
    // a clock that stands still on the time the handlers run.
    void debounce_data()
    {
        QTest::addColumn<QList<qint64>>("handled"); // the handlers' clock, ms
        QTest::addColumn<QList<qint64>>("keys");    // the key source's clock, ms; -1: no key
        QTest::addColumn<QList<int>>("clocks");     // the key clock of each key; none listed: one clock for all
        QTest::addColumn<int>("accepted");
        const qint64 none = -1;
        QTest::newRow("second within 150 ms")
            << QList<qint64>{1000, 1060} << QList<qint64>{none, none} << QList<int>{} << 1;
        QTest::newRow("second after 150 ms")
            << QList<qint64>{1000, 1220} << QList<qint64>{none, none} << QList<int>{} << 2;
        QTest::newRow("a refused trigger doesn't restart the clock")
            << QList<qint64>{1000, 1100, 1200} << QList<qint64>{none, none, none} << QList<int>{} << 2;
        QTest::newRow("three quick ones")
            << QList<qint64>{1000, 1040, 1080} << QList<qint64>{none, none, none} << QList<int>{} << 1;
        QTest::newRow("keys 300 ms apart, handled together")
            << QList<qint64>{1000, 1010} << QList<qint64>{5000, 5300} << QList<int>{} << 2;
        QTest::newRow("keys 30 ms apart, handled 400 ms apart")
            << QList<qint64>{1000, 1400} << QList<qint64>{5000, 5030} << QList<int>{} << 1;
        QTest::newRow("keys: a refused one doesn't restart the clock")
            << QList<qint64>{1000, 1000, 1000} << QList<qint64>{5000, 5100, 5200} << QList<int>{} << 2;
        QTest::newRow("key clock wraps, 320 ms apart")
            << QList<qint64>{1000, 1010} << QList<qint64>{0xffffff00, 0x40} << QList<int>{} << 2;
        QTest::newRow("key clock wraps, 32 ms apart")
            << QList<qint64>{1000, 1400} << QList<qint64>{0xfffffff0, 0x10} << QList<int>{} << 1;
        QTest::newRow("tray after a key, soon")
            << QList<qint64>{1000, 1050} << QList<qint64>{5000, none} << QList<int>{} << 1;
        QTest::newRow("tray after a key, later")
            << QList<qint64>{1000, 1200} << QList<qint64>{5000, none} << QList<int>{} << 2;
        QTest::newRow("key after the tray, soon")
            << QList<qint64>{1000, 1050} << QList<qint64>{none, 9000} << QList<int>{} << 1;
        QTest::newRow("keys of two clocks, seconds apart")
            << QList<qint64>{1000, 3000} << QList<qint64>{5000, 5010} << QList<int>{1, 2} << 2;
        QTest::newRow("keys of two clocks, soon")
            << QList<qint64>{1000, 1050} << QList<qint64>{5000, 9000} << QList<int>{1, 2} << 1;
        QTest::newRow("key times standing still while seconds pass")
            << QList<qint64>{1000, 2400, 3800} << QList<qint64>{0, 0, 0} << QList<int>{} << 3;
        QTest::newRow("key times standing still, soon")
            << QList<qint64>{1000, 1050} << QList<qint64>{0, 0} << QList<int>{} << 1;
    }
    void debounce()
    {
        QFETCH(QList<qint64>, handled);
        QFETCH(QList<qint64>, keys);
        QFETCH(QList<int>, clocks);
        QFETCH(int, accepted);
        FolderWindow fm;
        fm.focused = makeFile(QStringLiteral("d.txt"));
        TriggerController* trigger = m_coordinator->triggerController();
        QSignalSpy spy(trigger, &TriggerController::sigTriggerHandled);
        qint64 now = 0;
        trigger->setTriggerClock([&now] { return now; });
        for (qsizetype i = 0; i < handled.size(); ++i) {
            now = handled.at(i);
            const quint32 clock = keys.at(i) < 0 ? 0 : clocks.isEmpty() ? 1 : quint32(clocks.at(i));
            trigger->onHookActived(false, keys.at(i), clock);
        }
        QCOMPARE(spy.count(), accepted);
    }

    void ignoredExtensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("shown");
        QTest::newRow("setup.EXE") << "setup.EXE" << false << false;
        QTest::newRow("a.lnk") << "a.lnk" << false << false;
        QTest::newRow("folder named x.exe") << "x.exe" << true << true;
        QTest::newRow("no extension") << "README" << false << true;
    }
    void ignoredExtensions()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(bool, shown);
        FolderWindow fm;
        fm.focused = makeFile(name, folder);
        QSignalSpy handled(m_coordinator->triggerController(), &TriggerController::sigTriggerHandled);
        m_coordinator->triggerController()->onHookActived(false);
        QCOMPARE(handled.count(), 1);
        QCOMPARE(handled.at(0).at(0).toString(), shown ? fm.focused : QString());
    }

    // A file manager's previewer call goes the trigger's way: the ignored types and the gate count; with
    // close-if-shown the item shown is hidden, without it the item stays.
    void previewerCall()
    {
        TriggerController* trigger = m_coordinator->triggerController();
        QSignalSpy handled(trigger, &TriggerController::sigTriggerHandled);
        const auto visible = [] {
            const auto r = sendWindowMessage(findWindow("GlimWindowClass"), WM_COPYDATA, 0, 5004, {}, 2000);
            return r.ok() ? int(r.result) : -1;
        };
        trigger->onPreviewerShowFile(makeFile(QStringLiteral("call.EXE")), false);
        QCOMPARE(handled.takeFirst().at(0).toString(), QString());
        QCOMPARE(visible(), 0);

        const QString file = makeFile(QStringLiteral("call.txt"));
        trigger->onPreviewerShowFile(file, true);
        QCOMPARE(handled.takeFirst().at(0).toString(), file);
        QTRY_COMPARE_WITH_TIMEOUT(visible(), 1, 15000);
        trigger->onPreviewerShowFile(file, false);
        QCOMPARE(handled.takeFirst().at(0).toString(), QString());
        QCOMPARE(visible(), 1);
        trigger->onPreviewerShowFile(file, true);
        QTRY_COMPARE_WITH_TIMEOUT(visible(), 0, 15000);

        m_coordinator->showSettingsDlg();
        QVERIFY(!isHookGateOpen());
        trigger->onPreviewerShowFile(file, false);
        QCOMPARE(handled.takeFirst().at(0).toString(), QString());
        QCOMPARE(visible(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->settingsFrame(), 10000);
        m_coordinator->settingsFrame()->close();
        QTRY_VERIFY(!m_coordinator->settingsFrame());
    }

    void settingsDialogHoldsTheTriggerOff()
    {
        FolderWindow fm;
        fm.focused = makeFile(QStringLiteral("s.txt"));
        TriggerController* trigger = m_coordinator->triggerController();
        QSignalSpy handled(trigger, &TriggerController::sigTriggerHandled);

        m_coordinator->showSettingsDlg();
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->settingsFrame(), 10000);
        QVERIFY(!isHookGateOpen());
        m_coordinator->showSettingsDlg(); // a second request only brings it forward
        QCOMPARE(ScopedHookDisabler::count(), 1);
        QVERIFY(typeKey(QStringLiteral("space")));
        QCOMPARE(selectedPath(trigger), QString());

        m_coordinator->settingsFrame()->close();
        QTRY_VERIFY(!m_coordinator->settingsFrame());
        QVERIFY(isHookGateOpen());
        QVERIFY(typeKey(QStringLiteral("space")));
        QTRY_VERIFY_WITH_TIMEOUT(!handled.isEmpty(), 15000);
        // Keys reach the handler in order: the press made while the dialog was open would have come first.
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(handled.count(), 1);
        QCOMPARE(handled.at(0).at(0).toString(), fm.focused);
    }

    void versionCheck_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expectedStored");
        QTest::addColumn<int>("whatsnew"); // -1: not written
        QTest::newRow("first run") << ""
                                   << "4.8.0" << -1;
        QTest::newRow("same version") << "4.8.0"
                                      << "4.8.0" << -1;
        QTest::newRow("after an update") << "4.7.0"
                                         << "4.8.0" << 0;
        QTest::newRow("development build before") << "0.0.1"
                                                  << "4.8.0" << -1;
        QTest::newRow("downgrade") << "5.0.0"
                                   << "4.8.0" << -1;
        QTest::newRow("unparsable") << "garbage"
                                    << "4.8.0" << -1;
    }
    void versionCheck()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expectedStored);
        QFETCH(int, whatsnew);
        const QString running = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("4.8.0"));
        SettingsHelper* s = SettingsHelper::instance();
        s->setIni("Others/version", stored);
        s->setIni("Others/whatsnew", 7);
        s->setIni("Plugins/schema", 1);
        m_coordinator->updateChecker()->checkVersion();
        QCOMPARE(s->getIni("Others/version").toString(), expectedStored);
        QCOMPARE(s->getIni("Others/whatsnew").toInt(), whatsnew < 0 ? 7 : whatsnew);
        QCOMPARE(s->getIni("Plugins/schema").toInt(), stored.isEmpty() ? 3 : 1);
        QCOMPARE(s->getIni("Others/app_path").toString(), QCoreApplication::applicationFilePath());
        QCoreApplication::setApplicationVersion(running);
        s->setIni("Others/version", running);
    }

    // The shown preview starts following the selection; a tick that finds "tracking_file" off stops it, one that
    // finds the same item selected leaves it running.
    void trackingTick_data()
    {
        QTest::addColumn<bool>("tracking");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void trackingTick()
    {
        QFETCH(bool, tracking);
        const auto restore = qScopeGuard([] { SettingsHelper::instance()->setIni("tracking_file", true); });
        FolderWindow fm;
        fm.focused = makeFile(QStringLiteral("t1.txt"));
        SettingsHelper::instance()->setIni("tracking_file", true);
        TriggerController* trigger = m_coordinator->triggerController();
        trigger->onHookActived(false);
        MainWndShell* receiver = m_coordinator->wndManager()->currentReceiver();
        QVERIFY(receiver);
        QTRY_VERIFY_WITH_TIMEOUT(receiver->isWndVisible() && trigger->isTrackingActive(), 15000);
        SettingsHelper::instance()->setIni("tracking_file", tracking);
        trigger->onTriggeredByTimer();
        QCOMPARE(trigger->isTrackingActive(), tracking);
        QVERIFY(receiver->isWndVisible());
    }

    void gateClosedStopsTheOtherTriggerPaths()
    {
        FolderWindow fm;
        fm.focused = makeFile(QStringLiteral("g.txt"));
        ScopedHookDisabler gate;
        QSignalSpy handled(m_coordinator->triggerController(), &TriggerController::sigTriggerHandled);
        m_coordinator->triggerController()->onHookActived(false);
        QCOMPARE(handled.count(), 1);
        QVERIFY(handled.at(0).at(0).toString().isEmpty()); // nothing read, nothing shown
        QSignalSpy keys(KeyboardHookController::instance(), &KeyboardHookController::sigKeyPressed);
        emit m_coordinator->trayIcon()->sigTriggered(false);
        QCOMPARE(keys.count(), 0);
    }

    void trayTriggerActsLikeTheKey()
    {
        FolderWindow fm;
        fm.focused = makeFile(QStringLiteral("tray.txt"));
        QSignalSpy handled(m_coordinator->triggerController(), &TriggerController::sigTriggerHandled);
        emit m_coordinator->trayIcon()->sigTriggered(true);
        QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 1, 15000);
        QCOMPARE(handled.at(0).at(0).toString(), fm.focused);
        QCOMPARE(handled.at(0).at(1).toBool(), true);
    }

    // Xvfb runs no tray host: a balloon such as the second start's notice shows as a toast on the screen.
    void balloonWithoutATrayIsAToast()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        MaterialToast::hideToast();
        m_coordinator->trayIcon()->showBalloon(QStringLiteral("Glim"), QStringLiteral("Glim is already running."));
        QTRY_VERIFY_WITH_TIMEOUT(MaterialToast::instance()->isVisible(), 10000);
        QVERIFY(MaterialToast::instance()->shownText().contains(QStringLiteral("Glim is already running.")));
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(MaterialToast::instance()->geometry()));
        MaterialToast::hideToast();
    }

    // Escape hides the preview; Delete with the preview in front sends its file to the trash and hides it, with the
    // file manager in front it only hides the preview of the selected file.
    void escapeAndDeleteKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("previewInFront");
        QTest::addColumn<bool>("trashed");
        QTest::newRow("Escape") << "esc" << false << false;
        QTest::newRow("Delete, preview in front") << "delete" << true << true;
        QTest::newRow("Delete, file manager in front") << "delete" << false << false;
    }
    void escapeAndDeleteKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, previewInFront);
        QFETCH(bool, trashed);
        const QString path = makeFile(QStringLiteral("key %1 %2.txt").arg(key).arg(previewInFront));
        FolderWindow fm;
        fm.focused = path;
        m_coordinator->triggerController()->onHookActived(false);
        MainWndShell* receiver = m_coordinator->wndManager()->currentReceiver();
        QVERIFY(receiver);
        QTRY_VERIFY_WITH_TIMEOUT(receiver->isWndVisible() && receiver->wndOptions()->path() == path &&
                                     !receiver->wndOptions()->isLoading(),
                                 15000);
        if (previewInFront) {
            receiver->setForeground();
            QTRY_VERIFY_WITH_TIMEOUT(receiver->isForeground(), 10000);
        } else {
            QVERIFY(!receiver->isForeground());
        }
        if (key == QLatin1String("esc"))
            m_coordinator->triggerController()->onHookEscActived();
        else
            m_coordinator->triggerController()->onHookDeleteActived();
        QTRY_VERIFY_WITH_TIMEOUT(!receiver->isWndVisible(), 10000);
        QCOMPARE(QFile::exists(path), !trashed);
        const QString inTrash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/" + QFileInfo(path).fileName();
        QCOMPARE(QFile::exists(inTrash), trashed);
    }

    // What OK in the settings dialog applies when the dialog goes; Cancel applies nothing.
    void settingsAppliedWhenTheDialogCloses_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("applied");
        QTest::newRow("Okay") << "pushButton_confirm" << true;
        QTest::newRow("Cancel") << "pushButton_close" << false;
    }
    void settingsAppliedWhenTheDialogCloses()
    {
        QFETCH(QString, button);
        QFETCH(bool, applied);
        SettingsHelper* s = SettingsHelper::instance();
        const QVariant themeBefore = s->getIni("Others/theme_name");
        const auto restore = qScopeGuard([s, themeBefore] { s->setIni("Others/theme_name", themeBefore); });
        MainWndShell* main = m_coordinator->wndManager()->mainWnd();
        QVERIFY(main && main->mainWnd());
        QCOMPARE(main->wndOptions()->theme(), 0);
        m_coordinator->showSettingsDlg();
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->settingsFrame(), 10000);
        QPointer<BaseDlg> frame = m_coordinator->settingsFrame();
        QVERIFY(frame);
        auto* dlg = qobject_cast<SettingsDlg*>(frame->contentWidget());
        QVERIFY(dlg);
        // A change made on the General page: the Dark tile, stored when Okay saves the pages.
        QTest::mouseClick(dlg->generalPage()->themeTileMap().value(1), Qt::LeftButton);
        QSignalSpy shortcuts(main->mainWnd(), &MainWnd::sigUpdateShortcuts);
        dlg->findChild<QPushButton*>(button)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!frame, 10000);
        if (applied) {
            QTRY_COMPARE_WITH_TIMEOUT(main->wndOptions()->theme(), 1, 10000);
            QCOMPARE(shortcuts.count(), 1);
        } else {
            QVERIFY(glimtest::flushPostedEvents());
            QCOMPARE(main->wndOptions()->theme(), 0);
            QCOMPARE(shortcuts.count(), 0);
        }
    }

    // A change of the system's light or dark look reaches the windows only when the theme follows the system.
    void systemThemeChange_data()
    {
        QTest::addColumn<int>("themeName");
        QTest::addColumn<int>("systemLight");
        QTest::addColumn<int>("theme");
        QTest::newRow("follows, system dark") << 2 << 0 << 1;
        QTest::newRow("follows, system light") << 2 << 1 << 0;
        QTest::newRow("fixed light, system dark") << 0 << 0 << 0;
    }
    void systemThemeChange()
    {
        QFETCH(int, themeName);
        QFETCH(int, systemLight);
        QFETCH(int, theme);
        SettingsHelper* s = SettingsHelper::instance();
        const QVariant themeBefore = s->getIni("Others/theme_name");
        const QString personalize = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
        const auto restore = qScopeGuard([&] {
            s->setIni("Others/theme_name", themeBefore);
            RegistryKey::deleteTree(RegistryRoot::HKCU, personalize);
        });
        s->setIni("Others/theme_name", themeName);
        RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, personalize);
        QVERIFY(key.isOpen());
        QCOMPARE(key.setValue(QStringLiteral("SystemUsesLightTheme"), RegistryValue::dword(quint32(systemLight))), 0u);
        MainWndShell* main = m_coordinator->wndManager()->mainWnd();
        QCOMPARE(main->wndOptions()->theme(), 0);
        // The system's change reaches the program as a theme-change event of the preview window.
        QEvent change(QEvent::ThemeChange);
        QCoreApplication::sendEvent(main, &change);
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(main->wndOptions()->theme(), theme);
    }

    // A changed screen DPI is read anew: the ratio cache is dropped.
    void systemDpiChangeIsReadAnew()
    {
        DpiHelper* dpi = DpiHelper::instance();
        QVERIFY(dpi);
        QScreen* screen = QGuiApplication::primaryScreen();
        double systemDpi = 96;
        DpiHelper::setDpiSource([&systemDpi](QScreen*) { return systemDpi; });
        const auto restore = qScopeGuard([dpi] {
            DpiHelper::setDpiSource({});
            dpi->clearCache();
        });
        dpi->clearCache();
        QCOMPARE(dpi->getRatio4Screen(screen), 1.0);
        systemDpi = 144;
        QCOMPARE(dpi->getRatio4Screen(screen), 1.0); // cached until the system says it changed
        m_coordinator->onOSDPIChanged();
        QCOMPARE(dpi->getRatio4Screen(screen), 1.5);
    }

    // The coordinator hands the desktop item's position to the screen choice: a preview opens on the screen that
    // holds the selected desktop icon.
    void desktopItemChoosesTheTargetScreen()
    {
        FolderWindow desktop(QStringLiteral("Progman"), QPoint(2500, 300));
        desktop.focused = makeFile(QStringLiteral("on the desktop.txt"));
        QCOMPARE(selectedPath(m_coordinator->triggerController()), desktop.focused);
        const QList<QRect> sideBySide{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1920, 1040)};
        QCOMPARE(targetScreenIndex(sideBySide, 0), 1);
        // A read of an ordinary folder window says nothing about the desktop any more.
        FolderWindow folder;
        folder.focused = makeFile(QStringLiteral("in a folder.txt"));
        QCOMPARE(selectedPath(m_coordinator->triggerController()), folder.focused);
        QCOMPARE(targetScreenIndex(sideBySide, 0), 0);
    }

    // The help picture is painted in the application's theme colours, not the toolkit palette's.
    void helpPictureTakesTheThemeColours()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Help.jpg");
        app_theme::setCurrentTheme(1);
        const auto restore = qScopeGuard([] { app_theme::setCurrentTheme(0); });
        QVERIFY(generateHelpImg(1.0, 1, path));
        const QColor corner = QImage(path).pixelColor(2, 2);
        const QColor expected = app_theme::getColor(2);
        QVERIFY(expected != QGuiApplication::palette().color(QPalette::Window));
        const int off = qAbs(corner.red() - expected.red()) + qAbs(corner.green() - expected.green()) +
                        qAbs(corner.blue() - expected.blue());
        QVERIFY2(off <= 12, qPrintable(corner.name() + " " + expected.name()));
    }

private:
    std::unique_ptr<AppCoordinator> m_coordinator;
};

// On a platform that is no X display (a native Wayland one) the hook sees only the keys of Glim's own windows: Space
// released in the preview window closes it there, as X's keyboard makes it close under X11.
class TestPreviewKeysWithoutX : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        SettingsHelper::instance()->setIni("Others/version", QCoreApplication::applicationVersion());
        m_coordinator = std::make_unique<AppCoordinator>();
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(glimtest::flushPostedEvents());
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isStarted(), 20000);
        // In place of X's keyboard, which xdotool would type on: the keys the toolkit hands this program's windows.
        m_keys = std::make_unique<KeyboardHookController>(nullptr, &createOwnWindowsKeySource);
        QTRY_VERIFY(m_keys->isHookThreadRunning());
        m_coordinator->triggerController()->connectKeySource(m_keys.get());
    }
    void cleanupTestCase()
    {
        m_keys.reset();
        m_coordinator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void spaceInThePreviewClosesIt()
    {
        const QString file = makeFile(QStringLiteral("own keys.txt"));
        m_coordinator->triggerController()->onPreviewerShowFile(file, false);
        MainWndShell* receiver = m_coordinator->wndManager()->currentReceiver();
        QVERIFY(receiver);
        QTRY_VERIFY_WITH_TIMEOUT(receiver->isWndVisible() && !receiver->wndOptions()->isLoading(), 15000);
        receiver->setForeground();
        // The toolkit hands the key to the window it has in focus: it has heard of the focus too.
        QTRY_VERIFY_WITH_TIMEOUT(receiver->isForeground() && QGuiApplication::focusWindow(), 10000);
        QSignalSpy pressed(m_keys.get(), &KeyboardHookController::sigKeyPressed);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!receiver->isWndVisible(), 10000);
    }

private:
    std::unique_ptr<AppCoordinator> m_coordinator;
    std::unique_ptr<KeyboardHookController> m_keys;
};

GLIM_TEST_CLASS(TestCoordinator)
GLIM_TEST_CLASS(TestPreviewKeysWithoutX)
#include "tst_coordinator.moc"
