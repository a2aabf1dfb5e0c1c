/*
 * Checks the path helpers for Windows-style paths: drive letters, the long-path prefix, mapped
 * drives and joined network paths. Three of the tests are tables of strings with the expected
 * answer. The mapped-drive test instead writes a registry key and depends on its order of steps:
 * the drive is unknown, then found, then still known once the key is deleted.
 */
#include "platform/drivepaths.h"
#include "platform/registry.h"
#include "support/testsupport.h"

#include <QTest>

using namespace glim::platform;

class TstDrivePaths : public QObject {
    Q_OBJECT
private slots:
    void driveLetters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("drive");
        QTest::newRow("drive") << "C:\\a" << true;
        // A letter and a colon are enough: no separator has to follow, and lower case counts too.
        QTest::newRow("bare drive") << "z:" << true;
        QTest::newRow("digit") << "1:\\a" << false;
        QTest::newRow("short") << "C" << false;
        QTest::newRow("unix") << "/home/u" << false;
        QTest::newRow("network") << "\\\\srv\\share" << false;
    }
    void driveLetters()
    {
        QFETCH(QString, path);
        QFETCH(bool, drive);
        QCOMPARE(hasDriveLetter(path), drive);
    }

    void longPathPrefix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("drive") << "\\\\?\\C:\\a"
                               << "C:\\a";
        // The network form loses more than the prefix: "UNC" and its separator go too, and two
        // backslashes take their place, so the server name comes first again.
        QTest::newRow("network") << "\\\\?\\UNC\\srv\\share\\f"
                                 << "\\\\srv\\share\\f";
        QTest::newRow("network, any case") << "\\\\?\\unc\\srv\\s"
                                           << "\\\\srv\\s";
        // A slash may end "UNC" as well. The separators after it are kept as they were, hence the
        // mixed result.
        QTest::newRow("network, slash") << "\\\\?\\UNC/srv/s"
                                        << "\\\\srv/s";
        QTest::newRow("plain") << "/home/u"
                               << "/home/u";
        // The device prefix has a dot where the long-path prefix has a question mark, so the path
        // comes back unchanged.
        QTest::newRow("device") << "\\\\.\\pipe\\x"
                                << "\\\\.\\pipe\\x";
    }
    void longPathPrefix()
    {
        QFETCH(QString, path);
        QFETCH(QString, stripped);
        QCOMPARE(stripLongPathPrefix(path), stripped);
    }

    void mappedDrivesComeFromTheRegistry()
    {
        // Needs a registry without this key at the start. Asking before the key exists also shows
        // that a "not mapped" answer is not kept: the same letter is found further down.
        QVERIFY(!isMappedDrive(u'Q'));
        QVERIFY(mappedDriveTarget(u'Q').isEmpty());
        RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, "Network\\Q");
        QVERIFY(key.isOpen());
        QCOMPARE(key.setValue("RemotePath", RegistryValue::string("\\\\srv\\share")), 0u);
        QCOMPARE(key.flush(), 0u);
        // The key was created with an upper-case Q, so this also checks that the letter's case
        // doesn't matter.
        QVERIFY(isMappedDrive(u'q'));
        QCOMPARE(mappedDriveTarget(u'q'), QStringLiteral("\\\\srv\\share"));
        QVERIFY(!isMappedDrive(u'1'));
        // Kept for the run: the mapping stays known after the key goes.
        QVERIFY(RegistryKey::deleteTree(RegistryRoot::HKCU, "Network\\Q") == 0u);
        QVERIFY(isMappedDrive(u'Q'));
        QCOMPARE(mappedDriveTarget(u'Q'), QStringLiteral("\\\\srv\\share"));
    }

    void networkPathsJoin_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("joined");
        QTest::newRow("backslashes") << "\\\\srv\\share"
                                     << "\\dir\\f.txt"
                                     << "//srv/share/dir/f.txt";
        // The backslash ending the target and the one starting the rest become a single slash;
        // then "a/.." cancels out and "." drops away, leaving "b/f" below the share.
        QTest::newRow("dots cleaned") << "\\\\srv\\share\\"
                                      << "\\a\\..\\b\\.\\f"
                                      << "//srv/share/b/f";
        // An empty rest adds no trailing slash, and the two leading slashes survive the cleaning.
        QTest::newRow("root") << "\\\\srv\\share"
                              << ""
                              << "//srv/share";
    }
    void networkPathsJoin()
    {
        QFETCH(QString, target);
        QFETCH(QString, rest);
        QFETCH(QString, joined);
        QCOMPARE(joinNetworkPath(target, rest), joined);
    }
};

GLIM_TEST_CLASS(TstDrivePaths)
#include "tst_drivepaths.moc"
