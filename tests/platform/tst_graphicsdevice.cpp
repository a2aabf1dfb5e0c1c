/*
 * Checks how the presence of a graphics device is found and what follows from it, on made-up
 * device folders and changed environment variables. The folder rows build a temporary tree and
 * hand its path to hasGraphicsDeviceIn, so they don't depend on this machine's hardware. The other
 * two tests change variables of the whole process, so they note the earlier state first and put it
 * back at the end.
 */
#include "platform/graphicsdevice.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace glim::platform;

class TstGraphicsDevice : public QObject {
    Q_OBJECT
private slots:
    // A device folder made of the given entries ("dri/" ends a folder); whether a graphics device is found there.
    void devicesFound_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("found");
        QTest::newRow("nothing") << QStringList{} << false;
        QTest::newRow("empty dri folder") << QStringList{"dri/"} << false;
        // The second entry has no trailing slash, so it becomes a file inside by-path; entries
        // below that folder don't count as a device.
        QTest::newRow("only the folder's index") << QStringList{"dri/by-path/", "dri/by-path/pci-0"} << false;
        QTest::newRow("unrelated devices") << QStringList{"null", "fb0", "dri/controlD64"} << false;
        QTest::newRow("render node") << QStringList{"dri/renderD128"} << true;
        QTest::newRow("card node") << QStringList{"dri/card0"} << true;
        QTest::newRow("nvidia control") << QStringList{"nvidiactl"} << true;
    }
    void devicesFound()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, found);
        QTemporaryDir dev;
        QVERIFY(dev.isValid());
        for (const QString& entry : entries) {
            if (entry.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir(dev.path()).mkpath(entry));
                continue;
            }
            // Plain empty files stand in for device nodes, so the rows expecting true hold only
            // while the check doesn't ask for a real character device.
            QFile node(dev.filePath(entry));
            QVERIFY(QDir().mkpath(QFileInfo(node).absolutePath()));
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
        QCOMPARE(hasGraphicsDeviceIn(dev.path()), found);
    }

    void softwareForcedByEnvironment()
    {
        const QByteArray before = qgetenv("LIBGL_ALWAYS_SOFTWARE");
        // qgetenv gives an empty array both for an unset variable and for an empty one, so whether
        // it was set is kept apart.
        const bool hadBefore = qEnvironmentVariableIsSet("LIBGL_ALWAYS_SOFTWARE");
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        QVERIFY(!hasGraphicsDevice());
        qputenv("LIBGL_ALWAYS_SOFTWARE", "0");
        // With "0" nothing is forced, and the answer must be that of the real /dev, whatever this
        // machine has there.
        QCOMPARE(hasGraphicsDevice(), hasGraphicsDeviceIn(QStringLiteral("/dev")));
        if (hadBefore)
            qputenv("LIBGL_ALWAYS_SOFTWARE", before);
        else
            qunsetenv("LIBGL_ALWAYS_SOFTWARE");
    }

    // Whether the OpenGL thread check is skipped, by device and by what the environment already says.
    void openGLThreadProbe_data()
    {
        QTest::addColumn<bool>("device");
        QTest::addColumn<QByteArray>("preset"); // "-" for unset
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<QByteArray>("after"); // "-" for unset
        QTest::newRow("no device") << false << QByteArray("-") << true << QByteArray("1");
        QTest::newRow("device") << true << QByteArray("-") << false << QByteArray("-");
        // A variable set to nothing is still the user's choice: the call returns false and leaves
        // it set and empty.
        QTest::newRow("no device, user's value kept") << false << QByteArray("") << false << QByteArray("");
        QTest::newRow("device, user's value kept") << true << QByteArray("1") << false << QByteArray("1");
    }
    void openGLThreadProbe()
    {
        QFETCH(bool, device);
        QFETCH(QByteArray, preset);
        QFETCH(bool, skipped);
        QFETCH(QByteArray, after);
        const char* name = "QT_OPENGL_NO_SANITY_CHECK";
        const bool hadBefore = qEnvironmentVariableIsSet(name);
        const QByteArray before = qgetenv(name);
        if (preset == "-")
            qunsetenv(name);
        else
            qputenv(name, preset);
        QCOMPARE(skipOpenGLThreadProbe(device), skipped);
        // Whether it is set is compared first, since the value alone can't tell the unset "-" rows
        // from the row that keeps an empty value.
        QCOMPARE(qEnvironmentVariableIsSet(name), after != "-");
        if (after != "-")
            QCOMPARE(qgetenv(name), after);
        if (hadBefore)
            qputenv(name, before);
        else
            qunsetenv(name);
    }
};

GLIM_TEST_CLASS(TstGraphicsDevice)
#include "tst_graphicsdevice.moc"
