/*
 * Checks where the settings files are looked for, which main store is picked (an INI file or the
 * registry) and how values come back from registry text and from a registry-backed store. The path
 * tests build a Layout in a temporary directory, add marker files and ask the resolving functions
 * again, so the order of these steps matters. The registry tests use real HKCU keys, which outlive
 * a test method, and therefore delete their key before and after the checks. Slots ending in _data
 * feed rows to the slot of the same name without the ending.
 */
#include "settingsfixture.h"
#include "support/testsupport.h"

#include "platform/registry.h"
#include "settings/registrystore.h"
#include "settings/settingslocations.h"

#include <QDir>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTest>

using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;
using glim::platform::RegistryValue;

namespace {

// A sandbox laid out like an installation: program folder, data folder, Documents folder, configuration location.
struct Layout {
    QTemporaryDir dir;
    SettingsDirs dirs;
    // Portable mode puts the data folder inside the program folder (app/data/), otherwise it lies
    // beside it (data/). The paths end in a slash because the tests append bare file names, as in
    // dirs.dataDir + "user.ini".
    explicit Layout(bool portable)
    {
        dirs.portable = portable;
        dirs.appDir = dir.filePath(QStringLiteral("app/"));
        dirs.dataDir = portable ? dirs.appDir + QStringLiteral("data/") : dir.filePath(QStringLiteral("data/"));
        dirs.documentsDir = dir.filePath(QStringLiteral("docs/Glim/"));
        dirs.configLocation = dir.filePath(QStringLiteral("config/Tovak/Glim/"));
        for (const QString& d : {dirs.appDir, dirs.dataDir, dirs.documentsDir, dirs.configLocation})
            QDir().mkpath(d);
    }
    // Creates or overwrites a file; the one-byte default serves tests in which only its existence
    // counts. QVERIFY returns from this helper alone, so after a failed open the test is marked as
    // failed but its caller runs on.
    static void touch(const QString& path, const QByteArray& content = "x")
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

// A file that can't be opened gives a null QString, which compares equal to ""; relocation()
// relies on this for its row with nothing to move.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TstSettingsLocations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { settingstest::setProgramNames(); }

    void portableFiles()
    {
        Layout l(true);
        // A "user.ini" beside the program does not count without a "config.ini" there.
        Layout::touch(l.dirs.appDir + "user.ini");
        QCOMPARE(resolveUserIniPath(l.dirs), l.dirs.dataDir + "user.ini");
        QCOMPARE(resolveConfigIniPath(l.dirs), l.dirs.dataDir + "config.ini");
        Layout::touch(l.dirs.appDir + "config.ini");
        QCOMPARE(resolveUserIniPath(l.dirs), l.dirs.appDir + "user.ini");
        QCOMPARE(resolveConfigIniPath(l.dirs), l.dirs.appDir + "config.ini");
        // Portable wins over the store edition: "uwp.ini" is not even looked up.
        const MainStoreChoice m = decideMainStore(
            l.dirs, true, [] { return QStringLiteral("uwp asked"); }, [] { return true; });
        // Had the store-edition callback been used, its "uwp asked" would show in m.path. The
        // legacy callback would answer true and changes nothing either.
        QCOMPARE(m.kind, MainStoreChoice::Kind::Ini);
        QCOMPARE(m.path, l.dirs.appDir + "config.ini");
    }

    void documentsCopyWins()
    {
        Layout l(false);
        QCOMPARE(resolveConfigIniPath(l.dirs), QString());
        Layout::touch(l.dirs.dataDir + "config.ini");
        QCOMPARE(resolveConfigIniPath(l.dirs), l.dirs.dataDir + "config.ini");
        Layout::touch(l.dirs.documentsDir + "config.ini");
        QCOMPARE(resolveConfigIniPath(l.dirs), l.dirs.documentsDir + "config.ini");
        Layout::touch(l.dirs.documentsDir + "user.ini");
        QCOMPARE(resolveUserIniPath(l.dirs), l.dirs.documentsDir + "user.ini");
    }

    // Rows go down the order of precedence: store edition, existing config.ini, older registry
    // settings, new config.ini. The lower conditions stay true in the first rows, so "store
    // edition" must win although a config.ini and registry settings are there too.
    void mainStoreDecision_data()
    {
        QTest::addColumn<bool>("storeEdition");
        QTest::addColumn<bool>("configInData");
        QTest::addColumn<bool>("legacy");
        // Holds the number of MainStoreChoice::Kind, 0 for the INI rows and 1 for the registry
        // row, so renumbering that enum breaks the table.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file"); // relative to the data folder; empty for the registry
        QTest::addColumn<bool>("legacyAsked");
        QTest::newRow("store edition") << true << true << true << 0 << "uwp.ini" << false;
        QTest::newRow("config.ini") << false << true << true << 0 << "config.ini" << false;
        QTest::newRow("older registry") << false << false << true << 1 << "" << true;
        QTest::newRow("new installation") << false << false << false << 0 << "config.ini" << true;
    }

    void mainStoreDecision()
    {
        QFETCH(bool, storeEdition);
        QFETCH(bool, configInData);
        QFETCH(bool, legacy);
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(bool, legacyAsked);
        Layout l(false);
        if (configInData)
            Layout::touch(l.dirs.dataDir + "config.ini");
        // Records that the registry question was put, apart from its answer: "new installation"
        // answers false but must have been asked, while "config.ini" would answer true and must
        // not have been asked.
        bool asked = false;
        const MainStoreChoice m = decideMainStore(
            l.dirs, storeEdition, [&] { return l.dirs.dataDir + "uwp.ini"; },
            [&] {
                asked = true;
                return legacy;
            });
        QCOMPARE(int(m.kind), kind);
        QCOMPARE(m.path, kind == 1 ? QStringLiteral("Software\\Tovak\\Glim") : l.dirs.dataDir + file);
        QCOMPARE(asked, legacyAsked);
    }

    void relocation_data()
    {
        QTest::addColumn<bool>("oldExists");
        QTest::addColumn<bool>("newExists");
        QTest::addColumn<QString>("content");
        QTest::newRow("moved") << true << false << "old";
        QTest::newRow("new copy wins") << true << true << "new";
        QTest::newRow("nothing to move") << false << false << "";
    }

    // Asking for the path is itself what moves the file: no separate call does it. The returned
    // path is the same in the three rows, so the checks on the old copy and on the content tell
    // them apart.
    void relocation()
    {
        QFETCH(bool, oldExists);
        QFETCH(bool, newExists);
        QFETCH(QString, content);
        Layout l(false);
        QDir(l.dirs.dataDir).removeRecursively(); // the data folder may not exist yet
        if (oldExists)
            Layout::touch(l.dirs.configLocation + "user.ini", "old");
        if (newExists) {
            QDir().mkpath(l.dirs.dataDir);
            Layout::touch(l.dirs.dataDir + "user.ini", "new");
        }
        QCOMPARE(resolveUserIniPath(l.dirs), l.dirs.dataDir + "user.ini");
        QVERIFY(!QFile::exists(l.dirs.configLocation + "user.ini"));
        QCOMPARE(readAll(l.dirs.dataDir + "user.ini"), content);
        // The same move for "uwp.ini".
        if (oldExists)
            Layout::touch(l.dirs.configLocation + "uwp.ini", "old");
        QCOMPARE(resolveUwpIniPath(l.dirs), l.dirs.dataDir + "uwp.ini");
        QVERIFY(!QFile::exists(l.dirs.configLocation + "uwp.ini"));
        // Source and target being the same file counts as success, also in the row where the test
        // wrote no file at all.
        QVERIFY(relocateSettingsFile(l.dirs.dataDir + "user.ini", l.dirs.dataDir + "user.ini"));
    }

    void legacyRegistryDetection()
    {
        const QString key = legacyRegistryKeyPath();
        QCOMPARE(key, QStringLiteral("Software\\Tovak\\Glim"));
        // hasLegacyRegistrySettings() takes no path, so the test has to work on the real legacy
        // key; values left there by a broken-off run would spoil the next check.
        RegistryKey::deleteTree(RegistryRoot::HKCU, key);
        QVERIFY(!hasLegacyRegistrySettings());
        RegistryKey created = RegistryKey::create(RegistryRoot::HKCU, key);
        QVERIFY(created.isOpen());
        QVERIFY(!hasLegacyRegistrySettings()); // an empty key holds no settings
        QCOMPARE(created.setValue(QStringLiteral("current_lan"), RegistryValue::string("de")), 0u);
        QVERIFY(hasLegacyRegistrySettings());
        RegistryKey::deleteTree(RegistryRoot::HKCU, key);
    }

    void registryTextForms_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << QVariant(QStringLiteral("plain"));
        // This string looks like QSettings' notation for an invalid value, so the text form has to
        // keep it apart from the genuine invalid value in the next row.
        QTest::newRow("at text") << QVariant(QStringLiteral("@Invalid()"));
        QTest::newRow("invalid") << QVariant();
        QTest::newRow("rect") << QVariant(QRect(-5, 7, 300, 200));
        QTest::newRow("size") << QVariant(QSize(3, 4));
        QTest::newRow("point") << QVariant(QPoint(-1, 2));
        QTest::newRow("float") << QVariant(1.0f);
        QTest::newRow("double") << QVariant(-1.0);
    }

    void registryTextForms()
    {
        QFETCH(QVariant, value);
        const QVariant back = variantFromRegistryText(registryTextFromVariant(value));
        // QVariant treats a float and a double of equal value as equal, so a float coming back as
        // a double shows up only in the type check.
        QCOMPARE(back.typeId(), value.typeId());
        QCOMPARE(back, value);
    }

    void registryStoreRoundTrip()
    {
        const QString key = QStringLiteral("Software\\Tovak\\GlimRoundTrip");
        RegistryKey::deleteTree(RegistryRoot::HKCU, key);
        {
            auto store = openRegistryStore(key);
            store->setValue("current_lan", QStringLiteral("de"));
            store->setValue("Text/point_size", 14);
            store->setValue("Text/wrap", false);
            store->setValue("Text/window_size", 1.5f);
            store->setValue("Media/decoders", QStringList{"a", "@b"});
            store->setValue("Others/keep_wnd_sz_pos_data", QRect(1, 2, 3, 4));
            store->setValue("Others/inspector_state", QVariant());
            // 1 << 40 is 1099511627776, too large for a 32-bit registry number, and the two
            // slashes make a subkey within a subkey.
            store->setValue("Deep/er/value", qlonglong(1) << 40);
            store->sync();
            QCOMPARE(store->status(), QSettings::NoError);
        }
        // The hive holds real registry values under subkeys.
        const RegistryKey text = RegistryKey::open(RegistryRoot::HKCU, key + "\\Text");
        QVERIFY(text.isOpen());
        // An int is stored as a DWORD but a bool as the text "false", which toBool() below still
        // reads as false. A key without a slash, such as current_lan, sits directly in the store's
        // own key.
        QCOMPARE(text.value("point_size"), RegistryValue::dword(14));
        QCOMPARE(text.value("wrap"), RegistryValue::string("false"));
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, key).value("current_lan"), RegistryValue::string("de"));
        {
            auto store = openRegistryStore(key);
            QCOMPARE(store->value("current_lan").toString(), QStringLiteral("de"));
            QCOMPARE(store->value("Text/point_size").toInt(), 14);
            QCOMPARE(store->value("Text/wrap").toBool(), false);
            QCOMPARE(store->value("Text/window_size"), QVariant(1.5f));
            QCOMPARE(store->value("Media/decoders").toStringList(), (QStringList{"a", "@b"}));
            QCOMPARE(store->value("Others/keep_wnd_sz_pos_data").toRect(), QRect(1, 2, 3, 4));
            QVERIFY(store->contains("Others/inspector_state"));
            QVERIFY(!store->value("Others/inspector_state").isValid());
            QCOMPARE(store->value("Deep/er/value").toLongLong(), qlonglong(1) << 40);
            store->remove("Text");
            store->sync();
        }
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCU, key + "\\Text"));
        QVERIFY(RegistryKey::exists(RegistryRoot::HKCU, key + "\\Media"));
        RegistryKey::deleteTree(RegistryRoot::HKCU, key);
    }

    void registryAsMainStore()
    {
        const QString key = QStringLiteral("Software\\Tovak\\GlimLegacyMain");
        RegistryKey::deleteTree(RegistryRoot::HKCU, key);
        RegistryKey::create(RegistryRoot::HKCU, key + "\\Text").setValue("point_size", RegistryValue::dword(20));
        QTemporaryDir dir;
        {
            // The second argument is 0 for a writable helper and 1 for a read-only one. This first
            // pass must end before the registry is looked at, by when Keyboard/reload, absent from
            // the seeded key, has been filled in as F5.
            SettingsHelper s(false, 0);
            s.loadStoresFrom(dir.filePath("user.ini"), {MainStoreChoice::Kind::Registry, key});
            QCOMPARE(s.getIni(QStringLiteral("Text/point_size")).toInt(), 20);
            QCOMPARE(s.getIni(QStringLiteral("Keyboard/reload")).toString(), QStringLiteral("F5"));
        }
        const RegistryKey keyboard = RegistryKey::open(RegistryRoot::HKCU, key + "\\Keyboard");
        QCOMPARE(keyboard.value("reload"), RegistryValue::string("F5"));
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, key + "\\Text").value("point_size"), RegistryValue::dword(20));

        // GlimViewer over the same key: reads it, changes nothing in the hive.
        const QByteArray hive = settingstest::fileHash(glim::platform::registryHivePath(RegistryRoot::HKCU));
        {
            SettingsHelper s(false, 1);
            s.loadStoresFrom(dir.filePath("user.ini"), {MainStoreChoice::Kind::Registry, key});
            QCOMPARE(s.getIni(QStringLiteral("Text/point_size")).toInt(), 20);
            // Must be dropped. The hash taken before covers the whole hive file, so a write to any
            // key kept in it would show, not only one below this key.
            s.setIni(QStringLiteral("Text/point_size"), 21);
        }
        QCOMPARE(settingstest::fileHash(glim::platform::registryHivePath(RegistryRoot::HKCU)), hive);
        RegistryKey::deleteTree(RegistryRoot::HKCU, key);
    }
};

GLIM_TEST_CLASS(TstSettingsLocations)
#include "tst_settingslocations.moc"
