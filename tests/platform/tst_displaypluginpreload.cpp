/*
 * Starts the probe program once per table row in a child process with a controlled environment,
 * and compares what it prints with the row's expectation. The table gives the platform, display
 * and session settings and extra arguments; the test turns them into the child's environment and
 * command line. The test's own environment is only copied, so no row leaves a variable behind for
 * the next.
 */
#include "platformprobe.h"
#include "support/testsupport.h"

#include <QProcessEnvironment>
#include <QTest>

// In a process of its own each: a loaded library stays for the process.
class TstDisplayPluginPreload : public QObject {
    Q_OBJECT
private slots:
    void loadsTheX11PluginOnlyWhenQtWillUseIt_data()
    {
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; "-" for unset
        QTest::addColumn<QString>("display");  // DISPLAY; "-" for unset
        QTest::addColumn<QString>("session");  // XDG_SESSION_TYPE, with WAYLAND_DISPLAY set when "wayland"
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("expected");
        // No display is opened: loading the plug-in does not connect anywhere.
        QTest::newRow("xcb named") << "xcb" << "-" << "" << QStringList() << QByteArray("plugin 1 1");
        // What follows the colon is an option to the platform, so this row must give the same
        // result as plain "xcb".
        QTest::newRow("xcb with an option") << "xcb:nocompositor" << "-" << "" << QStringList()
                                            << QByteArray("plugin 1 1");
        // With DISPLAY set, the zeros must come from the named platform and not from a missing
        // display.
        QTest::newRow("offscreen named") << "offscreen" << ":7" << "" << QStringList() << QByteArray("plugin 0 0");
        QTest::newRow("a list is Qt's") << "wayland;xcb" << ":7" << "" << QStringList() << QByteArray("plugin 0 0");
        QTest::newRow("nothing named, a display") << "-" << ":7" << "x11" << QStringList() << QByteArray("plugin 1 1");
        QTest::newRow("nothing named, no display") << "-" << "-" << "" << QStringList() << QByteArray("plugin 0 0");
        QTest::newRow("a Wayland session") << "-" << ":7" << "wayland" << QStringList() << QByteArray("plugin 0 0");
        // The argument wins over QT_QPA_PLATFORM=xcb, which gives "plugin 1 1" in the first row.
        // The file name ahead of it shows that the option need not come first.
        QTest::newRow("a platform argument")
            << "xcb" << ":7" << "" << QStringList{"some/file", "-platform", "offscreen"} << QByteArray("plugin 0 0");
    }
    void loadsTheX11PluginOnlyWhenQtWillUseIt()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, session);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, expected);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Cleared first, or the session that runs the tests would decide the rows. A "-" then
        // leaves its variable absent rather than empty, and QT_PLUGIN_PATH stays absent in every
        // row.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "QT_PLUGIN_PATH"})
            env.remove(QString::fromLatin1(name));
        if (platform != QLatin1String("-"))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (display != QLatin1String("-"))
            env.insert(QStringLiteral("DISPLAY"), display);
        if (!session.isEmpty())
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), session);
        if (session == QLatin1String("wayland"))
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        const glimtest::ProgramRun run =
            glimtest::runCaptured(platformtest::probePath(), QStringList{QStringLiteral("displayplugin")} + args, env);
        QVERIFY2(run.finished, run.err.constData());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.trimmed(), expected);
    }
};

GLIM_TEST_CLASS(TstDisplayPluginPreload)
#include "tst_displaypluginpreload.moc"
