// The registry entries of an installation: the values written for a folder, the leftovers of the 32-bit view, what
// removal takes and leaves, putting the previous entries back, and an unreadable hive.
#include "setup/installrecord.h"
#include "setup/setuputilities.h"

#include "glimwebsite.h"

#include "platform/registry.h"
#include "support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;
using glim::platform::RegistryValue;

namespace {
// Drives InstallRecord against an emulated registry and checks the outcome by reading the keys
// directly through RegistryKey. A test seeds keys with put() or lets writeSysRegistry() fill them,
// runs one operation, then looks at what is there and what is gone. The tests share no entries:
// init() points GLIM_EMU_ROOT at a new folder before each test function and each data row. The
// same hook turns the elevated flag on, and system-wide writes fail without it.
const QString kAppPaths = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Glim.exe");
const QString kUninstall = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glim");
const QString kRun = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// Works on new and existing keys alike, and an empty name addresses the key's default value. The
// check macros return from this helper only: a failed write marks the test as failed, but the
// calling test runs on.
void put(RegistryRoot root, const QString& key, const QString& name, const QString& value)
{
    RegistryKey k = RegistryKey::create(root, key);
    QVERIFY(k.isOpen());
    QCOMPARE(k.setValue(name, RegistryValue::string(value)), 0u);
}
} // namespace

class SetupRegistryTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void valuesWritten_data();
    void valuesWritten();
    void leftoversOf32BitViewGo();
    void removal();
    void uninstallStringReadsBack_data();
    void uninstallStringReadsBack();
    void userKeys_data();
    void userKeys();
    void snapshotRestores();
    void notElevatedWritesNothing();
    void unreadableHive();

private:
    // Owns the folder that holds the emulated hives. Replacing the pointer in init() deletes the
    // previous test's folder; the last one goes with the test object.
    std::unique_ptr<QTemporaryDir> m_emu;
};

void SetupRegistryTest::init()
{
    // One emulation root per test.
    m_emu = std::make_unique<QTemporaryDir>(glimtest::privateRoot() + QStringLiteral("/emu-XXXXXX"));
    // Must be set before the test touches the registry. cleanup() leaves it set, since the next
    // init() overwrites it.
    qputenv("GLIM_EMU_ROOT", m_emu->path().toLocal8Bit());
    qputenv("GLIM_EMU_ELEVATED", "1");
}

void SetupRegistryTest::cleanup()
{
    // Runs after failed tests too, so the flag never outlives the test that needed it.
    qunsetenv("GLIM_EMU_ELEVATED");
}

// Each row names one value that a single writeSysRegistry() call must leave behind, so a wrong
// value fails under its own row name.
void SetupRegistryTest::valuesWritten_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    // Ends in a slash although the test passes the folder without one: the rows expect the
    // normalised form, and "Glim" can be appended directly.
    const QString dir = QStringLiteral("/opt/Program Files/Glim/");
    QTest::newRow("App Paths default") << kAppPaths << "" << QVariant(dir + "Glim");
    QTest::newRow("DisplayName") << kUninstall << "DisplayName" << QVariant("Glim 4.8.0");
    // The folder contains a space, so the program path has to be quoted or a command line parser
    // would cut it at "/opt/Program".
    QTest::newRow("UninstallString") << kUninstall << "UninstallString"
                                     << QVariant("\"" + dir + "uninst\" --uninstall");
    QTest::newRow("InstallLocation keeps its slash") << kUninstall << "InstallLocation" << QVariant(dir);
    QTest::newRow("DisplayIcon without quotes") << kUninstall << "DisplayIcon" << QVariant(dir + "Glim");
    QTest::newRow("DisplayVersion") << kUninstall << "DisplayVersion" << QVariant("4.8.0");
    QTest::newRow("Publisher") << kUninstall << "Publisher" << QVariant("Tovak");
    QTest::newRow("URLInfoAbout") << kUninstall << "URLInfoAbout" << QVariant(QString::fromLatin1(glim_site::kSiteUrl));
    // Stored as a list and compared as one, with the relative paths in the order they were passed
    // in.
    QTest::newRow("InstalledFiles") << kUninstall << "InstalledFiles"
                                    << QVariant(QStringList{"Glim", "plugins/7z", "uninst"});
    // The test puts this value there before the installation is recorded. The row proves that
    // writing adds to an existing key and does not recreate it empty.
    QTest::newRow("a value of its own stays") << kUninstall << "NoModify" << QVariant("1");
}

void SetupRegistryTest::valuesWritten()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    // Has to come before the write, otherwise the NoModify row would not show that foreign values
    // survive.
    put(RegistryRoot::HKLM, kUninstall, QStringLiteral("NoModify"), QStringLiteral("1"));
    QVERIFY(InstallRecord::writeSysRegistry(
        QStringLiteral("/opt/Program Files/Glim"),
        {QStringLiteral("Glim"), QStringLiteral("plugins/7z"), QStringLiteral("uninst")}));
    const RegistryValue v = RegistryKey::open(RegistryRoot::HKLM, key).value(name);
    QVERIFY(v.isValid());
    QCOMPARE(v.toVariant(), value);

    QString location;
    QStringList files;
    // Reads the same entries back through InstallRecord, so writer and reader are held to one
    // format, including the added slash.
    QCOMPARE(InstallRecord::read(&location, &files), InstallRecord::Lookup::Found);
    QCOMPARE(location, QStringLiteral("/opt/Program Files/Glim/"));
    QCOMPARE(files.size(), 3);
}

// Seeds both keys in the 32-bit view, then writes a normal installation. The write itself must
// clear the old view, or two entries for one product would remain.
void SetupRegistryTest::leftoversOf32BitViewGo()
{
    put(RegistryRoot::HKLM32, kAppPaths, QString(), QStringLiteral("/old/Glim"));
    put(RegistryRoot::HKLM32, kUninstall, QStringLiteral("DisplayName"), QStringLiteral("Glim 1.0"));
    QVERIFY(InstallRecord::writeSysRegistry(QStringLiteral("/opt/Glim/"), {QStringLiteral("Glim")}));
    QVERIFY(!RegistryKey::exists(RegistryRoot::HKLM32, kAppPaths));
    QVERIFY(!RegistryKey::exists(RegistryRoot::HKLM32, kUninstall));
}

void SetupRegistryTest::removal()
{
    // Nothing there yet: removing succeeds.
    QVERIFY(InstallRecord::removeSysRegistry());
    QVERIFY(InstallRecord::writeSysRegistry(QStringLiteral("/opt/Glim/"), {QStringLiteral("Glim")}));
    put(RegistryRoot::HKLM32, kUninstall, QStringLiteral("DisplayName"), QStringLiteral("Glim 1.0"));
    put(RegistryRoot::HKCU, kRun, QStringLiteral("Glim"), QStringLiteral("/opt/Glim/Glim"));
    // A neighbour in the shared Run key. Removal may take only the value named Glim, never the
    // key.
    put(RegistryRoot::HKCU, kRun, QStringLiteral("Other"), QStringLiteral("/usr/bin/other"));
    QVERIFY(InstallRecord::removeSysRegistry());
    for (RegistryRoot view : {RegistryRoot::HKLM, RegistryRoot::HKLM32}) {
        QVERIFY(!RegistryKey::exists(view, kAppPaths));
        QVERIFY(!RegistryKey::exists(view, kUninstall));
    }
    const RegistryKey run = RegistryKey::open(RegistryRoot::HKCU, kRun);
    QCOMPARE(run.valueNames(), QStringList{QStringLiteral("Other")});
    // Null output pointers are allowed when only the lookup state matters.
    QCOMPARE(InstallRecord::read(nullptr, nullptr), InstallRecord::Lookup::NotFound);
}

// A quote inside the folder name is written as backslash and quote: the folder /opt/a"b/Glim/ is
// stored with a\"b between the outer quotes.
void SetupRegistryTest::uninstallStringReadsBack_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "/opt/Program Files/Glim/"
                           << "\"/opt/Program Files/Glim/uninst\" --uninstall";
    QTest::newRow("quote in a folder name") << "/opt/a\"b/Glim/"
                                            << "\"/opt/a\\\"b/Glim/uninst\" --uninstall";
    QTest::newRow("ends in a quote") << "/opt/q\"/Glim/"
                                     << "\"/opt/q\\\"/Glim/uninst\" --uninstall";
}

void SetupRegistryTest::uninstallStringReadsBack()
{
    QFETCH(QString, dir);
    QFETCH(QString, written);
    QVERIFY(InstallRecord::writeSysRegistry(dir, {QStringLiteral("Glim")}));
    RegistryKey key = RegistryKey::create(RegistryRoot::HKLM, kUninstall);
    QCOMPARE(key.value(QStringLiteral("UninstallString")).toString(), written);
    // Parsing undoes the quoting and drops the arguments, which leaves the bare path of uninst.
    QCOMPARE(glim_setup::utils::firstCommandArgument(written), dir + QStringLiteral("uninst"));
    // Without InstallLocation the folder comes from the command line alone.
    QCOMPARE(key.deleteValue(QStringLiteral("InstallLocation")), 0u);
    // The folder comes back without its final slash, so the test adds one before comparing.
    QCOMPARE(glim_setup::utils::findInstalledDirInRegistry(RegistryRoot::HKLM) + QLatin1Char('/'), dir);
    // Backslashes before a quote and at the end survive the round trip too.
    for (const QString& path : {QStringLiteral("a\\\"b"), QStringLiteral("c\\"), QStringLiteral("d \\\\\"e\"")})
        QCOMPARE(
            glim_setup::utils::firstCommandArgument(glim_setup::utils::quoteCommandPath(path) + QStringLiteral(" -x")),
            path);
    // A line whose quote never closes names no folder.
    QCOMPARE(glim_setup::utils::firstCommandArgument(QStringLiteral("\"/opt/Glim/uninst --uninstall")), QString());
}

void SetupRegistryTest::userKeys_data()
{
    QTest::addColumn<QString>("otherKey");
    QTest::addColumn<bool>("companyStays");
    QTest::newRow("maker's key empty afterwards") << "" << false;
    QTest::newRow("another product keeps it") << "Software\\Tovak\\Other" << true;
}

// Removes the user's keys, including the nested Sub key. The parent key Software\Tovak goes only
// when nothing else is left in it, which the second row prevents by adding Other.
void SetupRegistryTest::userKeys()
{
    QFETCH(QString, otherKey);
    QFETCH(bool, companyStays);
    put(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak\\Glim\\Sub"), QStringLiteral("a"), QStringLiteral("1"));
    put(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak\\Glim"), QStringLiteral("b"), QStringLiteral("2"));
    if (!otherKey.isEmpty())
        put(RegistryRoot::HKCU, otherKey, QStringLiteral("c"), QStringLiteral("3"));
    InstallRecord::removeUserRegistry();
    QVERIFY(!RegistryKey::exists(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak\\Glim")));
    QCOMPARE(RegistryKey::exists(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak")), companyStays);
    if (!otherKey.isEmpty())
        QVERIFY(RegistryKey::exists(RegistryRoot::HKCU, otherKey));
}

void SetupRegistryTest::snapshotRestores()
{
    QVERIFY(InstallRecord::writeSysRegistry(QStringLiteral("/opt/Old/Glim/"), {QStringLiteral("Glim")}));
    InstallRecord before;
    // Has to stand between the two writes: it records the Old entries that restore() must bring
    // back.
    before.snapshot();
    QVERIFY(InstallRecord::writeSysRegistry(QStringLiteral("/opt/New/Glim/"),
                                            {QStringLiteral("Glim"), QStringLiteral("new.so")}));
    // This key did not exist when the snapshot was taken, so restoring has to delete it and not
    // just rewrite the old values.
    put(RegistryRoot::HKLM32, kUninstall, QStringLiteral("DisplayName"), QStringLiteral("stray"));
    QVERIFY(before.restore());
    QString location;
    QStringList files;
    QCOMPARE(InstallRecord::read(&location, &files), InstallRecord::Lookup::Found);
    QCOMPARE(location, QStringLiteral("/opt/Old/Glim/"));
    // The newer list had two files. Getting exactly one back shows that the list is replaced, not
    // merged.
    QCOMPARE(files, QStringList{QStringLiteral("Glim")});
    QCOMPARE(RegistryKey::open(RegistryRoot::HKLM, kAppPaths).value(QString()).toString(),
             QStringLiteral("/opt/Old/Glim/Glim"));
    QVERIFY(!RegistryKey::exists(RegistryRoot::HKLM32, kUninstall));
}

void SetupRegistryTest::notElevatedWritesNothing()
{
    // Undoes what init() set, for this test only. The write must then report failure and leave no
    // uninstall key.
    qunsetenv("GLIM_EMU_ELEVATED");
    QVERIFY(!InstallRecord::writeSysRegistry(QStringLiteral("/opt/Glim/"), {QStringLiteral("Glim")}));
    QVERIFY(!RegistryKey::exists(RegistryRoot::HKLM, kUninstall));
}

void SetupRegistryTest::unreadableHive()
{
    // Writes first so that a hive file exists and can be renamed below.
    QVERIFY(InstallRecord::writeSysRegistry(QStringLiteral("/opt/Glim/"), {QStringLiteral("Glim")}));
    const QString hive = glim::platform::registryHivePath(RegistryRoot::HKLM);
    QVERIFY(QFile::rename(hive, hive + QStringLiteral(".bak")));
    // A folder now stands where the hive file was, so the path exists but cannot be read as a
    // file. That is a different case from a missing entry.
    QVERIFY(QDir().mkdir(hive));
    // Unreadable must stay distinct from NotFound, or a damaged hive would pass for "not
    // installed".
    QCOMPARE(InstallRecord::read(nullptr, nullptr), InstallRecord::Lookup::Unreadable);
    // Writing must fail as well, and not carry on as if the hive were empty.
    QVERIFY(!InstallRecord::writeSysRegistry(QStringLiteral("/opt/Glim/"), {QStringLiteral("Glim")}));
}

GLIM_TEST_CLASS(SetupRegistryTest)
#include "tst_setupregistry.moc"
