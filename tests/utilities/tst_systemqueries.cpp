/*
 * Checks how the platform layer answers questions about the desktop, and how it starts or refuses
 * shell actions, against surroundings the tests set up themselves. Registry values are written
 * under HKCU before a query reads them back, a fake file manager answers on a private session bus,
 * and callbacks stand in for the foreground window and the desktop item. The bus must be up and
 * its address exported before any test reaches for it, so initTestCase does that first. Several
 * tests take their rows from a matching _data slot, and those that share a registry key clear it
 * before each row.
 */
#include "platform/colorscheme.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "support/sessionbus.h"
#include "support/testsupport.h"
#include "utilities/utilitiesprj.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <sys/xattr.h>

using namespace glim::platform;

class TstSystemQueries : public QObject {
    Q_OBJECT

    static void setHkcu(const QString& key, const QString& name, const RegistryValue& v)
    {
        // A failing check here returns from this helper only, so the calling test carries on with
        // its next line. setValue reports success as 0.
        RegistryKey k = RegistryKey::create(RegistryRoot::HKCU, key);
        QVERIFY(k.isOpen());
        QCOMPARE(k.setValue(name, v), 0u);
    }

    // Built with the test object but not running until initTestCase starts it. As it is declared
    // before m_fileManager, it is also destroyed after it.
    glimtest::PrivateSessionBus m_bus{glimtest::PrivateSessionBus::Services::Session};
    QProcess m_fileManager;

    static QString emptyFile(const QTemporaryDir& dir, const char* name)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        // QVERIFY can't be used in a function that returns a value, because it expands to a bare
        // return. The failure is recorded directly instead, and the path is returned either way.
        if (!f.open(QIODevice::WriteOnly))
            QTest::qFail("the file can't be made", __FILE__, __LINE__);
        return path;
    }

    // The fake file manager, in place of one a test before started (which gives its name on the bus up first).
    void startFileManager(const QStringList& args)
    {
        m_fileManager.kill();
        // kill() doesn't wait for the process to end, and QProcess refuses to start while its
        // former program is still running.
        m_fileManager.waitForFinished();
        m_fileManager.start(glimtest::testsDir() + "/fakefilemanager", args);
        QVERIFY(m_fileManager.waitForStarted());
        // Waits for the program to say it is ready, and takes that line out of the pipe, so that
        // the next line a test reads is the one about its own file.
        QTRY_VERIFY(m_fileManager.canReadLine());
        QCOMPARE(m_fileManager.readLine().trimmed(), QByteArray("ready"));
    }

private slots:
    // A private session bus for the whole class, before anything in this process asks for the session bus.
    void initTestCase()
    {
        QVERIFY(m_bus.start());
        m_bus.exportAddress();
    }

    void cleanupTestCase()
    {
        // The file manager goes before the bus it is connected to.
        m_fileManager.kill();
        m_fileManager.waitForFinished();
        m_bus.stop();
    }

    void revealAsksTheFileManager()
    {
        QTemporaryDir dir;
        const QString file = emptyFile(dir, "shown file.txt");
        startFileManager({});
        // The checks in startFileManager leave only that helper when they fail, so the test has to
        // look for a failure and stop by itself.
        if (QTest::currentTestFailed())
            return;

        QVERIFY(revealInExplorer(file));
        QTRY_VERIFY(m_fileManager.canReadLine());
        // Both sides are compared as URLs and not as text, so the space in the file name matches
        // whether it is printed plainly or as %20.
        QCOMPARE(QUrl(QString::fromUtf8(m_fileManager.readLine().trimmed())), QUrl::fromLocalFile(file));
    }

    // A file manager that is still starting answers late: the user-interface thread goes on meanwhile, and the
    // answer arrives there.
    void revealLaterWaitsOffTheUserInterfaceThread()
    {
        QTemporaryDir dir;
        const QString file = emptyFile(dir, "late.txt");
        // With --hold the fake prints the URL it was asked for, then keeps its answer back until a
        // line arrives on its input.
        startFileManager({QStringLiteral("--hold")});
        if (QTest::currentTestFailed())
            return;

        QObject context;
        QList<bool> results;
        revealInExplorerLater(file, &context, [&results](bool ok) { results << ok; });
        // Asked, and held: nothing has come back while the loop runs.
        QTRY_VERIFY(m_fileManager.canReadLine());
        QCOMPARE(QUrl(QString::fromUtf8(m_fileManager.readLine().trimmed())), QUrl::fromLocalFile(file));
        // Gives an answer that came too early the chance to be delivered, so that the empty list
        // below means something.
        QCoreApplication::processEvents();
        QVERIFY(results.isEmpty());
        m_fileManager.write("go\n");
        // Comparing the whole list shows that the callback ran once and with true; a second call
        // by then would make the list longer.
        QTRY_COMPARE(results, QList<bool>{true});

        // A context gone before the answer hears nothing.
        auto gone = std::make_unique<QObject>();
        bool heard = false;
        revealInExplorerLater(file, gone.get(), [&heard](bool) { heard = true; });
        QTRY_VERIFY(m_fileManager.canReadLine());
        // Reading the printed URL proves that the request has reached the file manager, so the
        // context is destroyed while the answer is still pending.
        m_fileManager.readLine();
        gone.reset();
        m_fileManager.write("go\n");
        // The worker has to finish first, and the events it posted have to be handled next.
        // Without both steps the last check could pass merely because the answer was still on its
        // way. The wait is limited to ten seconds.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
        QVERIFY(!heard);
    }

    void associatedProgram()
    {
        // The private XDG folders of this run hold the only association for plain text.
        QVERIFY(glimtest::writeDesktopAssociation(QStringLiteral("glimtest-viewer.desktop"),
                                                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=cat %f\n",
                                                  "[Default Applications]\ntext/plain=glimtest-viewer.desktop\n")
                    .ok());

        QTemporaryDir dir;
        const QString file = dir.filePath("a.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plain text\n");
        f.close();
        // The entry's command is "cat %f": the placeholder is dropped and the bare program name is
        // resolved to a full path.
        const QString exe = findAssociatedExecutable(file);
        QCOMPARE(QFileInfo(exe).fileName(), QStringLiteral("cat"));
        QVERIFY(QFileInfo(exe).isAbsolute());
        // This file is not created, and its suffix belongs to no known type, so the expected
        // answer is an empty string.
        QVERIFY(findAssociatedExecutable(dir.filePath("a.nosuchtypeatall")).isEmpty());
    }

    void placement()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect avail = screen->availableGeometry();
        QWidget w;
        w.resize(200, 100);
        // QRect::right() is the last column inside the area. With an area 1920 wide at x 0 it is
        // 1919, so the window starts at 1869 and is expected back at 1720, its top unchanged.
        w.move(avail.right() - 50, avail.top() + 10); // half off the right edge
        QVERIFY(moveIntoScreens(&w));
        QCOMPARE(w.pos(), QPoint(avail.x() + avail.width() - 200, avail.top() + 10));
        // The return value tells whether the window had to be moved, so a second call on the same
        // window gives false.
        QVERIFY(!moveIntoScreens(&w)); // already inside

        // Off two edges at once: both coordinates must be corrected by the one call.
        w.move(avail.left() - 30, avail.top() - 30);
        QVERIFY(moveIntoScreens(&w));
        QCOMPARE(w.pos(), avail.topLeft());

        // The widget is still 200 by 100. Integer division drops the half pixel: 200 + 10 - 100
        // gives x 110, and 150 + 20 - 50 gives y 120.
        centerWidgetIn(&w, QRect(10, 20, 401, 301));
        QCOMPARE(w.pos(), QPoint(401 / 2 + 10 - 100, 301 / 2 + 20 - 50));

        QVERIFY(isScreenSizedRect(screen->geometry()));
        QVERIFY(!isScreenSizedRect(QRect()));
        // One column short of the full screen is enough to be refused, so the match has no
        // tolerance of that size.
        QVERIFY(!isScreenSizedRect(screen->geometry().adjusted(0, 0, -1, 0)));

        // Without a widget the primary screen's available area is the base, and each side is
        // scaled and rounded on its own.
        const QSize half = getAvailableScreenSize(nullptr, 0.5);
        QCOMPARE(half, QSize(qRound(avail.width() * 0.5), qRound(avail.height() * 0.5)));
    }

    // Two screens side by side, the second the primary: the desktop item's screen wins, then the foreground
    // window's, then the primary.
    void targetScreen_data()
    {
        // "item" is what the item source returns, that is, whether there is a position at all.
        // "expected" is an index into the two areas built in targetScreen.
        QTest::addColumn<bool>("item");
        QTest::addColumn<QPoint>("itemPos");
        QTest::addColumn<QRect>("windowRect"); // the foreground window, invalid: none
        QTest::addColumn<int>("expected");
        const QRect none;
        // The window lies on the second screen here, so this row shows that the item outranks it.
        QTest::newRow("item on the first") << true << QPoint(100, 100) << QRect(2000, 100, 300, 200) << 0;
        QTest::newRow("item on the second") << true << QPoint(2500, 900) << none << 1;
        // The first area covers x 0 to 1919, so 1919 is its last column and 1920 would already
        // belong to the second.
        QTest::newRow("item on the shared edge") << true << QPoint(1919, 0) << none << 0;
        // An item outside both areas decides nothing, and with no window either the primary, index
        // 1, is left.
        QTest::newRow("item off every screen") << true << QPoint(-100000, -100000) << none << 1;
        QTest::newRow("window on the first") << false << QPoint() << QRect(100, 100, 300, 200) << 0;
        // The window spans x 1500 to 2099: 420 columns lie on the first screen and 180 on the
        // second, so the larger share decides.
        QTest::newRow("window mostly on the first") << false << QPoint() << QRect(1500, 100, 600, 200) << 0;
        QTest::newRow("window on the second") << false << QPoint() << QRect(2200, 100, 300, 200) << 1;
        QTest::newRow("nothing tells") << false << QPoint() << none << 1;
    }
    void targetScreen()
    {
        QFETCH(bool, item);
        QFETCH(QPoint, itemPos);
        QFETCH(QRect, windowRect);
        QFETCH(int, expected);
        const QList<QRect> areas{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1920, 1040)};
        // The callback holds references to this function's locals, so it must be removed before
        // they go out of scope.
        setDesktopItemPosSource([&](QPoint* p) {
            *p = itemPos;
            return item;
        });
        QWidget window;
        // Without a frame, the window's outer rectangle and its geometry are the same.
        window.setWindowFlag(Qt::FramelessWindowHint);
        if (windowRect.isValid()) {
            window.setGeometry(windowRect);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Set once more after the window is shown, because a window manager may have placed it
            // somewhere else.
            window.windowHandle()->setGeometry(windowRect);
        }
        // Zero stands for no foreground window.
        const quintptr fg = windowRect.isValid() ? quintptr(window.winId()) : 0;
        setForegroundWindowSource([fg] { return fg; });
        const int answer = targetScreenIndex(areas, 1);
        // Both sources are reset before the result is compared: a failing QCOMPARE returns at once
        // and would leave the item callback pointing at locals that are gone.
        setDesktopItemPosSource({});
        setForegroundWindowSource({});
        QCOMPARE(answer, expected);
        QCOMPARE(GetScreen4Hwnd(0), QGuiApplication::primaryScreen());
        QVERIFY(getTargetScreen());
    }

    void hiddenFilesSetting_data()
    {
        QTest::addColumn<int>("value"); // -1: missing
        QTest::addColumn<bool>("showing");
        QTest::newRow("1 shows") << 1 << true;
        QTest::newRow("2 hides") << 2 << false;
        QTest::newRow("missing") << -1 << false;
    }

    void hiddenFilesSetting()
    {
        QFETCH(int, value);
        QFETCH(bool, showing);
        const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced");
        // Removes what the row before wrote. The result is ignored, because the key need not exist
        // yet.
        RegistryKey::deleteTree(RegistryRoot::HKCU, key);
        if (value >= 0)
            setHkcu(key, "Hidden", RegistryValue::dword(quint32(value)));
        QCOMPARE(isShowingHiddenFiles(), showing);
    }

    void darkTheme_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("dark");
        // The value says whether the light theme is used, so 0 means dark, and a missing value
        // counts as light.
        QTest::newRow("0 is dark") << 0 << true;
        QTest::newRow("1 is light") << 1 << false;
        QTest::newRow("missing") << -1 << false;
    }

    void darkTheme()
    {
        // The registry value can only be tested where the desktop gives no colour scheme of its
        // own.
        if (desktopColorScheme() != ColorScheme::Unknown)
            QSKIP("the desktop answers the colour scheme itself");
        QFETCH(int, value);
        QFETCH(bool, dark);
        const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
        RegistryKey::deleteTree(RegistryRoot::HKCU, key);
        if (value >= 0)
            setHkcu(key, "SystemUsesLightTheme", RegistryValue::dword(quint32(value)));
        // A missing value is the light default, nothing to warn about.
        QTest::failOnWarning(QRegularExpression("SystemUsesLightTheme"));
        QCOMPARE(isSysDarkTheme(), dark);
    }

    void networkPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The drive and its colon are replaced by the remote path, and the backslashes of both
        // parts become forward slashes.
        QTest::newRow("mapped, backslashes") << "Z:\\docs\\a.txt"
                                             << "//server/share/docs/a.txt";
        // The drive letter matches whatever its case, and "docs/.." cancels out before the result
        // is returned.
        QTest::newRow("mapped, lower case, dotdot") << "z:/docs/../x"
                                                    << "//server/share/x";
        QTest::newRow("invalid drive letter") << "1:/x"
                                              << "1:/x";
        QTest::newRow("no drive") << "abc"
                                  << "abc";
        QTest::newRow("empty") << ""
                               << "";
        // A valid letter without a key under Network leaves the path as it was.
        QTest::newRow("drive not mapped") << "Q:/a"
                                          << "Q:/a";
    }

    void networkPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        setHkcu("Network\\Z", "RemotePath", RegistryValue::string("\\\\server\\share"));
        QCOMPARE(GetUNCPathFromLocalPath(path), expected);
    }

    void mappedDrivesAreCached()
    {
        // No other test here uses drive Y, so its mapping can't have been remembered before this
        // point.
        setHkcu("Network\\Y", "RemotePath", RegistryValue::string("\\\\srv\\y"));
        QCOMPARE(toUNCPathIfMapped("Y:/f"), QStringLiteral("//srv/y/f"));
        QCOMPARE(RegistryKey::deleteTree(RegistryRoot::HKCU, "Network\\Y"), 0u);
        // The key is gone and a different function asks, so the two functions share what was
        // remembered.
        QCOMPARE(GetUNCPathFromLocalPath("Y:/g"), QStringLiteral("//srv/y/g")); // no second registry read
        QCOMPARE(toUNCPathIfMapped("/home/u/f"), QStringLiteral("/home/u/f"));
        QCOMPARE(toUNCPathIfMapped("X:/f"), QStringLiteral("X:/f"));
    }

    void placeholders()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("cloud.bin");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Asked before the attribute is set, so the later true can only come from the attribute.
        QVERIFY(!isCloudPlaceholderFile(file));
        // Stores the single byte "1" without a terminator; flags of 0 allow both creating and
        // replacing. Some file systems refuse such attributes, which skips the rest.
        if (::setxattr(QFile::encodeName(file).constData(), kPlaceholderAttribute, "1", 1, 0) != 0)
            QSKIP("no user extended attributes on this file system");
        QVERIFY(isCloudPlaceholderFile(file));
        QVERIFY(!isCloudPlaceholderFile(dir.path()));
        QVERIFY(!isCloudPlaceholderFile(dir.filePath("missing")));
    }

    void viewerArguments_data()
    {
        QTest::addColumn<qint64>("seek");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("all") << qint64(90000) << true << "/clips/a.mp4"
                             << QStringList{"--seek-ms=90000", "--fullscreen", "--", "/clips/a.mp4"};
        // Zero is a real position and is passed on; a negative one means none and drops the
        // option.
        QTest::newRow("zero seek") << qint64(0) << false << "/a" << QStringList{"--seek-ms=0", "--", "/a"};
        QTest::newRow("negative seek") << qint64(-1) << false << "/a" << QStringList{"--", "/a"};
        // The "--" before the path ends the options, so a file named "-rf" can't be taken for one.
        QTest::newRow("dash path") << qint64(-1) << false << "-rf" << QStringList{"--", "-rf"};
    }

    void viewerArguments()
    {
        QFETCH(qint64, seek);
        QFETCH(bool, fullscreen);
        QFETCH(QString, path);
        QFETCH(QStringList, args);
        QCOMPARE(standaloneViewerArguments(path, seek, fullscreen), args);
    }

    void shellActionsRefuse()
    {
        // No GlimViewer beside the test program.
        QCOMPARE(openInStandaloneViewer("/a", -1, false), 1);
        QTemporaryDir dir;
        QVERIFY(!openFileWithDefaultApp(dir.filePath("missing.txt")));
        // Programs are never opened as documents.
        const QString desktop = dir.filePath("evil.desktop");
        QFile d(desktop);
        QVERIFY(d.open(QIODevice::WriteOnly));
        // The entry is well formed and has a command, so the refusal is not due to a broken file.
        d.write("[Desktop Entry]\nType=Application\nExec=touch /tmp/should-not-run\n");
        d.close();
        QVERIFY(!openFileWithDefaultApp(desktop));
        const QString script = dir.filePath("run.sh");
        QFile s(script);
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write("#!/bin/sh\n");
        s.close();
        // The execute permission is added once the script is written and closed, before the call
        // that must refuse it.
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!openFileWithDefaultApp(script));
        QVERIFY(findAssociatedExecutable(QString()).isEmpty());
    }

    // The path doesn't exist, so the icon can't depend on reading the file.
    void icons() { QVERIFY(!GetFileIcon("/nonexistent/file.txt", true).isNull()); }
};

GLIM_TEST_CLASS(TstSystemQueries)
#include "tst_systemqueries.moc"
