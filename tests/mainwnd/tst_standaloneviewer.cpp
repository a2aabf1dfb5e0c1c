// GlimViewer's start-up with the extension state: its one window is an ordinary application window and offers the
// plug-in Control actions of the records in the shared settings, which it reads without ever writing them.
#include "platform/core/windowregistry.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "ui/borderless/borderlessbtm.h"
#include "ui/borderless/borderlessmid.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString glimLog(const QString& root)
{
    QString text;
    QDirIterator it(root, {"glim.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

// No display of any kind to connect to: what the program prints then must need none.
void withoutDisplay(glimtest::TestProgram& program)
{
    program.unsetEnv(QStringLiteral("QT_QPA_PLATFORM"))
        .setEnv(QStringLiteral("DISPLAY"), QString())
        .unsetEnv(QStringLiteral("WAYLAND_DISPLAY"));
}

glim::platform::WindowHandle visibleWindowOf(qint64 pid)
{
    for (const auto& w : glim::platform::enumWindows("GlimViewerWindowClass"))
        if (w.pid == pid && w.visible)
            return w.handle;
    return 0;
}

} // namespace

class TestStandaloneViewer : public QObject {
    Q_OBJECT
private slots:
    void appWindowMode_data()
    {
        QTest::addColumn<bool>("app");
        QTest::newRow("application window") << true;
        QTest::newRow("top-most tool window") << false;
    }
    void appWindowMode()
    {
        QFETCH(bool, app);
        auto* content = new BorderlessBtm(QStringLiteral("probe"));
        content->setAppWindowMode(!app);
        content->setAppWindowMode(app);
        const Qt::WindowFlags f = content->midWidget()->windowFlags();
        QCOMPARE(f & Qt::WindowType_Mask, app ? Qt::Window : Qt::Tool);
        QCOMPARE(f.testFlag(Qt::WindowMinimizeButtonHint), app);
        QCOMPARE(f.testFlag(Qt::WindowSystemMenuHint), app);
        QCOMPARE(f.testFlag(Qt::WindowStaysOnTopHint), !app);
        QVERIFY(f.testFlag(Qt::FramelessWindowHint));
        QCOMPARE(content->isShowInTaskbar(), app);
        content->destroyWnd();
    }

    void startsWithExtensionState()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("shown");
        QVERIFY(QDir().mkpath(file + "/inner"));
        const QVariantList registry{
            QVariantMap{{"schema_version", 3},
                        {"execution_contract", "user_control_v1"},
                        {"id", "viewer.action"},
                        {"user_control_action",
                         QVariantMap{{"executable", "/bin/true"}, {"extensions", QStringList{"${type_folder}"}}}},
                        {"capability_hints", QVariantList{2}}},
            QVariantMap{{"schema_version", 2}, {"execution_contract", "nonsense"}, {"id", "bad"}}};
        // The viewer's own data and temporary folders; its settings file holds the registry.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("TMPDIR", dir.filePath("tmp"));
        QDir().mkpath(dir.filePath("tmp"));
        const QString ini = dir.filePath("data/Tovak/Glim/config.ini");
        {
            QSettings store(ini, QSettings::IniFormat);
            store.setValue("Plugins/registry", registry);
        }

        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {"--", file});
        // Its log lines go to standard output too: nobody reads them here.
        viewer.setEnvironment(env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());
        glim::platform::WindowHandle h = 0;
        glimtest::waitUntil([&] { return (h = visibleWindowOf(viewer.pid())) != 0; }, 30000);
        QVERIFY2(h, qPrintable(glimLog(dir.path()).right(3000)));
        // The window's control bar offers the action of the stored record, and only that one.
        QTRY_VERIFY2_WITH_TIMEOUT(glimLog(dir.path()).contains("opener buttons QList(\"viewer.action\")"),
                                  qPrintable(glimLog(dir.path()).split('\n').filter("wnd]").join('\n').right(3000)),
                                  15000);

        const auto r = glim::platform::sendWindowMessage(h, glim::platform::WM_COPYDATA, 0, 6601, QByteArray("test"));
        QVERIFY(r.ok());
        QVERIFY(viewer.waitForExit(15000));
        QCOMPARE(viewer.exitCode(), 0);
        // Read-only: the stored registry, the unreadable item included, is as it was.
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value("Plugins/registry").toList(), registry);
    }

    // What the first frame does not need runs after it: the text is painted before the hash helper starts, and the
    // helper's digest, the text's counts and the shell viewer's registration all still come.
    void workAfterTheFirstTextStillHappens()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("shown.txt");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("first line\nsecond line\n");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("TMPDIR", dir.filePath("tmp"));
        QDir().mkpath(dir.filePath("tmp"));
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {"--", file});
        viewer.setEnvironment(env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());
        QTRY_VERIFY2_WITH_TIMEOUT(glimLog(dir.path()).contains("hash received"),
                                  qPrintable(glimLog(dir.path()).right(3000)), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(glimLog(dir.path()).contains("\"VCT_AppendProperty\""), 15000);
        const QString log = glimLog(dir.path());
        const qsizetype painted = log.indexOf("first text painted");
        QVERIFY2(painted >= 0, qPrintable(log.right(3000)));
        QVERIFY2(log.indexOf("[wnd] check hash") > painted, qPrintable(log.right(3000)));
        QVERIFY(log.contains("register \"Plugin_System\""));

        glim::platform::WindowHandle h = 0;
        glimtest::waitUntil([&] { return (h = visibleWindowOf(viewer.pid())) != 0; }, 30000);
        QVERIFY(h);
        QVERIFY(glim::platform::sendWindowMessage(h, glim::platform::WM_COPYDATA, 0, 6601, QByteArray("test")).ok());
        QVERIFY(viewer.waitForExit(15000));
        QCOMPARE(viewer.exitCode(), 0);
    }

    // What ends the viewer before a window shows is said on standard error, in the program's own name, with or
    // without a display to connect to.
    void earlyEndSaysWhy_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("usage");
        QTest::addColumn<bool>("display");
        for (const bool display : {true, false}) {
            const char* tag = display ? "" : " no display";
            QTest::addRow("missing path%s", tag) << QStringList{"--", "MISSING"} << 254
                                                 << "GlimViewer: MISSING: no such file or folder" << false << display;
            QTest::addRow("unknown option%s", tag)
                << QStringList{"--bogus", "/a"} << 255 << "GlimViewer: unknown option '--bogus'" << true << display;
            QTest::addRow("no path%s", tag) << QStringList{} << 255 << "GlimViewer: no path given" << true << display;
        }
    }
    void earlyEndSaysWhy()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, reason);
        QFETCH(bool, usage);
        QFETCH(bool, display);
        QTemporaryDir dir;
        const QString missing = dir.filePath("no such.txt");
        args.replaceInStrings("MISSING", missing);
        reason.replace("MISSING", missing);
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), args);
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::CaptureStderr);
        if (!display)
            withoutDisplay(viewer);
        QVERIFY(viewer.start());
        QVERIFY(viewer.waitForExit(30000));
        QVERIFY(viewer.exitedNormally());
        const QString err = QString::fromLocal8Bit(viewer.output());
        QVERIFY2(err.contains(reason + '\n'), qPrintable(err));
        QCOMPARE(err.contains("usage: GlimViewer [--seek-ms=N]"), usage);
        QVERIFY2(!err.contains(".exe"), qPrintable(err));
        QCOMPARE(viewer.exitCode(), code);
    }

    void helpIsUsageOnStandardOutput_data()
    {
        QTest::addColumn<bool>("display");
        QTest::newRow("display") << true;
        QTest::newRow("no display") << false;
    }
    void helpIsUsageOnStandardOutput()
    {
        QFETCH(bool, display);
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {"--help"});
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::CaptureStdout);
        if (!display)
            withoutDisplay(viewer);
        QVERIFY(viewer.start());
        QVERIFY(viewer.waitForExit(30000));
        QVERIFY(viewer.exitedNormally());
        const QString out = QString::fromLocal8Bit(viewer.output());
        QVERIFY2(out.contains("usage: GlimViewer [--seek-ms=N]"), qPrintable(out));
        QVERIFY2(!out.contains("ERROR"), qPrintable(out));
        QCOMPARE(viewer.exitCode(), 0);
    }
};

GLIM_TEST_CLASS(TestStandaloneViewer)
#include "tst_standaloneviewer.moc"
