/*
 * Runs SettingsHelper against real INI files: a main store (config.ini) and a user store
 * (user.ini) in a temporary folder from StoreFiles. The usual path is to seed the files, open a
 * helper in an inner scope, let the scope end so that it has let go of the files, and then read
 * them with plain QSettings or compare their hashes. A writable start fills in missing defaults
 * and moves an older key, whereas a read-only start answers the defaults without writing them.
 * Further tests feed too deep or GUI-typed stored values and special files to the start-up code.
 */
#include "settings/settingshelper.h"
#include "settings/variantnesting.h"
#include "settingsfixture.h"
#include "support/testsupport.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using settingstest::fileHash;
using settingstest::seedIni;
using settingstest::StoreFiles;

namespace {

// A variant list nested `depth` deep around one int, streamed as the "@Variant(...)" form carries it.
QByteArray nestedListBytes(int depth)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QSettings writes "@Variant(...)" in the Qt 4.0 stream format, in which the type number
    // stands first and no null flag follows; 9 is a list and 2 an int there.
    out.setVersion(QDataStream::Qt_4_0);
    // A level costs eight bytes, the type and the count, so depth 1 gives the words 9, 1, 2, 7.
    // The loop writes the nesting flat, without building or recursing into a QVariant of that
    // depth.
    for (int i = 0; i < depth; ++i)
        out << quint32(9) << quint32(1); // QVariantList of one
    out << quint32(2) << qint32(7);      // int 7
    return bytes;
}

// The same bytes as an INI value, every byte escaped.
QByteArray iniVariantValue(const QByteArray& bytes)
{
    QByteArray v = "\"@Variant(";
    // The byte 7 becomes \x07. The padding keeps two digits per byte, and the cast to uchar keeps
    // bytes above 0x7f from turning negative where char is signed.
    for (const char c : bytes)
        v += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    return v + ")\"";
}

// Counts the keys of all groups as they stand in the file; a key stored without a value counts
// too.
int keyCount(const QString& path)
{
    return QSettings(path, QSettings::IniFormat).allKeys().size();
}

} // namespace

class TstSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { settingstest::setProgramNames(); }

    // A write goes to the store that already holds the key, the user store first. Test/both
    // therefore changes in user.ini while its hidden copy in config.ini stays "main", and
    // Test/main_only is changed in config.ini without being copied to user.ini.
    void routingPrefersUserStore()
    {
        StoreFiles f;
        seedIni(f.user(), {{"Test/both", QStringLiteral("user")}, {"Test/user_only", 1}});
        seedIni(f.config(), {{"Test/both", QStringLiteral("main")}, {"Test/main_only", 2}});
        {
            auto s = f.open();
            QCOMPARE(s->getIni(QStringLiteral("Test/both")).toString(), QStringLiteral("user"));
            QCOMPARE(s->getIni(QStringLiteral("Test/main_only")).toInt(), 2);
            s->setIni(QStringLiteral("Test/both"), QStringLiteral("changed"));
            s->setIni(QStringLiteral("Test/main_only"), 3);
        }
        QCOMPARE(QSettings(f.user(), QSettings::IniFormat).value("Test/both").toString(), QStringLiteral("changed"));
        QCOMPARE(QSettings(f.config(), QSettings::IniFormat).value("Test/both").toString(), QStringLiteral("main"));
        QCOMPARE(QSettings(f.config(), QSettings::IniFormat).value("Test/main_only").toInt(), 3);
        QVERIFY(!QSettings(f.user(), QSettings::IniFormat).contains("Test/main_only"));
    }

    void unknownKeyLogsAndLandsInMainStore()
    {
        StoreFiles f;
        auto s = f.open();
        // An expected message has to be announced before the call that logs it, and the test fails
        // if it does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^ERROR .* SSSSSSSSSSSSSSSSSB \"Test/nowhere\" \\(no store holds the "
                                                "key read\\)$"));
        // The failed read must not create the key, or the write below would find it and log
        // nothing.
        QVERIFY(!s->getIni(QStringLiteral("Test/nowhere")).isValid());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^ERROR .* SSSSSSSSSSSSSSSSSSB \"Test/nowhere\" \\(no store holds the "
                                                "key written; it goes into the main store\\)$"));
        s->setIni(QStringLiteral("Test/nowhere"), 5);
        QVERIFY(s->mainStore()->contains(QStringLiteral("Test/nowhere")));
        QVERIFY(!s->userStore()->contains(QStringLiteral("Test/nowhere")));
        QCOMPARE(s->getIni(QStringLiteral("Test/nowhere")).toInt(), 5); // no second error line
    }

    // A read answers the caller's fallback only where nothing holds a value: no store open yet, a key that neither
    // the files nor the read-only defaults know, a key stored without a value.
    void fallbackWhereNothingAnswers_data()
    {
        QTest::addColumn<int>("mode"); // -1: no store opened
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("logged");
        QTest::newRow("no store, a known key") << -1 << "loading_delay_ms"
                                               << "fallback" << false;
        QTest::newRow("no store, an unknown key") << -1 << "Test/absent"
                                                  << "fallback" << false;
        QTest::newRow("writable, stored") << 0 << "Test/seeded"
                                          << "kept" << false;
        QTest::newRow("writable, a written default") << 0 << "loading_delay_ms"
                                                     << "200" << false;
        // Text/recent_list has a default without a value: the key is found, so nothing is logged,
        // but the caller still gets the fallback.
        QTest::newRow("writable, stored without a value") << 0 << "Text/recent_list"
                                                          << "fallback" << false;
        QTest::newRow("writable, unknown") << 0 << "Test/absent"
                                           << "fallback" << true;
        QTest::newRow("read-only, stored") << 1 << "Test/seeded"
                                           << "kept" << false;
        // config.ini holds only the seeded key here, since a read-only start writes no defaults;
        // the 200 comes from the built-in table.
        QTest::newRow("read-only, a default the files lack") << 1 << "loading_delay_ms"
                                                             << "200" << false;
        QTest::newRow("read-only, unknown") << 1 << "Test/absent"
                                            << "fallback" << true;
    }

    void fallbackWhereNothingAnswers()
    {
        QFETCH(int, mode);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(bool, logged);
        StoreFiles f;
        seedIni(f.config(), {{"Test/seeded", QStringLiteral("kept")}});
        // A helper on which loadStoresFrom() was not called has no store at all. StoreFiles is
        // still needed for its paths, to check that no file turns up.
        std::unique_ptr<SettingsHelper> s = mode < 0 ? std::make_unique<SettingsHelper>(false, 0) : f.open(mode);
        settingstest::MessageCapture log;
        const QVariant got = s->getIni(key, QStringLiteral("fallback"));
        QVERIFY(got.isValid());
        QCOMPARE(got.toString(), expected);
        QCOMPARE(log.count(QStringLiteral(" SSSSSSSSSSSSSSSSSB \"") + key + QLatin1Char('"')), logged ? 1 : 0);
        if (mode < 0) {
            // Nothing to write into: the value stays the fallback, no file appears, and the log says the write went.
            s->setIni(key, 1);
            QCOMPARE(s->getIni(key, QStringLiteral("fallback")).toString(), QStringLiteral("fallback"));
            QVERIFY(!QFile::exists(f.user()));
            // One line in total: the reads without a store log no error, and the dropped write
            // accounts for this single one.
            QCOMPARE(log.count(QStringLiteral("ERROR")), 1);
            QCOMPARE(log.count(QStringLiteral("the settings are not open yet; the write is dropped: \"") + key), 1);
        }
    }

    // The counts are exact: the terms add up to 214 keys in the main store and 47 in the user
    // store. A default added to or taken from a table needs its term changed here.
    void freshStartWritesEveryDefault()
    {
        StoreFiles f;
        {
            auto s = f.open();
        }
        // Tables A to M, "Plugins/schema", "Plugins/install_dir", "Others/accept_injected_trigger" and
        // "Updates/feed_hosts".
        QCOMPARE(keyCount(f.config()), 10 + 10 + 11 + 12 + 10 + 6 + 6 + 5 + 2 + 30 + 5 + 101 + 2 + 3 + 1);
        // The user table, "path", "birth" and the two Markdown theme keys.
        QCOMPARE(keyCount(f.user()), 43 + 2 + 2);
        QSettings main(f.config(), QSettings::IniFormat);
        QCOMPARE(main.value("Plugins/schema").toInt(), 3);
        // A fresh main store starts at schema 3, and these two keys are added only for schemas 0
        // and 1, as pluginSchemaKeys() shows.
        QVERIFY(!main.contains("Others/plugins_added"));
        QVERIFY(!main.contains("Controls/actions"));
        QCOMPARE(main.value("Others/accept_injected_trigger").toBool(), true);
        QVERIFY(!main.value("Plugins/install_dir").toString().isEmpty());
    }

    void defaultValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("userStore");
        QTest::addColumn<QVariant>("expected");
        // Uses the key as the row's name, so a failure names the setting, and marks the owning
        // store: false for config.ini, true for user.ini.
        const auto row = [](const char* key, bool user, const QVariant& v) {
            QTest::newRow(key) << QString::fromLatin1(key) << user << v;
        };
        row("current_lan", false, QStringLiteral("en"));
        row("tracking_file", false, true);
        row("key_ctrl_f", false, false);
        row("Text/point_size", false, 12);
        // An invalid QVariant expects the key in the file without a value; contains() in
        // defaultValues() tells that from a key that was not written.
        row("Text/recent_list", false, QVariant());
        // 1.0f here and the -1.0 of PDF/custom_zoom_value differ in type. defaultValues() compares
        // type ids, so turning this float into a double makes the row fail.
        row("Text/window_size", false, QVariant(1.0f));
        row("Media/title_ctrl_visibility", false, 1);
        row("Media/disable_gpu_decoding", false, true);
        row("PDF/custom_zoom_value", false, QVariant(-1.0));
        row("PDF/page_layout", false, QStringLiteral("single"));
        row("Archive/view_mode", false, 0);
        row("Folder/load_dir_contens", false, true);
        row("Image/title_ctrl_visibility", false, 1);
        row("UnknownViewer/window_size", false, QVariant(1.0f));
        row("Others/keep_wnd_sz_pos_data", false, QVariant(QRect()));
        row("Others/theme_name", false, 2);
        row("Others/version", false, QString());
        row("Others/titlebar_sep_action", false, 1);
        row("Others/separated_data", false, QVariant());
        row("Controls/same_type_nav_btn", false, false);
        row("Keyboard/show_settings_wnd", false, QStringLiteral("Ctrl+,"));
        row("Keyboard/media_frame_next_5", false, QStringLiteral("Shift+."));
        row("Keyboard/pdf_next_page", false, QStringLiteral("]"));
        row("Keyboard/web_view_image", false, QString());
        row("Updates/last_checked", false, QString());
        row("Updates/feed_hosts", false, QString());
        row("temp_file_expire_days", true, 21);
        row("tray_icon_style", true, QStringLiteral("default"));
        row("Media/decoders", true, QStringList{"MFT:d3d=11", "D3D11", "DXVA", "CUDA", "hap", "FFmpeg", "dav1d"});
        row("Media/playback_speed_step", true, 0.2);
        row("Text/view_threshold", true, 3145728);
        row("Image/max_read_size", true, 157286400);
        row("Image/zoom_step", true, 1.25);
        row("SystemViewer/exclude", true, QString());
    }

    void defaultValues()
    {
        QFETCH(QString, key);
        QFETCH(bool, userStore);
        QFETCH(QVariant, expected);
        StoreFiles f;
        {
            auto s = f.open();
        }
        // Read back from the file, as the next start will.
        const QSettings store(userStore ? f.user() : f.config(), QSettings::IniFormat);
        QVERIFY2(store.contains(key), qPrintable(key));
        const QVariant got = store.value(key);
        QCOMPARE(got.typeId(), expected.typeId());
        QCOMPARE(got, expected);
        if (expected.typeId() == QMetaType::QString)
            QVERIFY(!got.isNull() || expected.toString().isEmpty());
    }

    // Being present is what protects a key, not having a sensible value: the text "big" for a
    // number, an empty language and an empty decoder list all stay as they are.
    void presentKeysKeepTheirValues()
    {
        StoreFiles f;
        seedIni(f.config(), {{"Text/point_size", QStringLiteral("big")},
                             {"current_lan", QString()},
                             {"Others/version", QStringLiteral("4.7.0")}});
        seedIni(
            f.user(),
            {{"temp_file_expire_days", 7}, {"Media/decoders", QStringList()}, {"Text/exclude", QStringLiteral("log")}});
        {
            auto s = f.open();
        }
        QSettings main(f.config(), QSettings::IniFormat);
        QCOMPARE(main.value("Text/point_size").toString(), QStringLiteral("big"));
        QCOMPARE(main.value("current_lan").toString(), QString());
        QSettings user(f.user(), QSettings::IniFormat);
        QCOMPARE(user.value("temp_file_expire_days").toInt(), 7);
        QVERIFY(user.value("Media/decoders").toStringList().isEmpty());
        QCOMPARE(user.value("Text/exclude").toString(), QStringLiteral("log"));
        // A stored version means an installation that already ran: no theme is chosen for it.
        QVERIFY(!user.contains("WebView/markdown_theme"));
    }

    void secondStartChangesNothingInMainStore()
    {
        StoreFiles f;
        {
            auto s = f.open();
        }
        // Only config.ini is compared, because a writable start renews path and birth in user.ini
        // each time.
        const QByteArray before = fileHash(f.config());
        {
            auto s = f.open();
        }
        QCOMPARE(fileHash(f.config()), before);
    }

    void userStoreRecordsPathAndBirth()
    {
        StoreFiles f;
        // Both values are stale, so the test passes only if the start overwrites them and does not
        // merely fill in missing keys.
        seedIni(f.user(),
                {{"path", QStringLiteral("/old/place/user.ini")}, {"birth", QStringLiteral("2001-01-01T00:00:00")}});
        {
            auto s = f.open();
        }
        QSettings user(f.user(), QSettings::IniFormat);
        QCOMPARE(user.value("path").toString(), f.user());
        const QString birth = user.value("birth").toString();
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$").match(birth).hasMatch(),
                 qPrintable(birth));
        // The stored text has no zone, so it is parsed as local time and matches
        // currentDateTime(); a minute of slack covers a slow start.
        QVERIFY(qAbs(QDateTime::fromString(birth, Qt::ISODate).secsTo(QDateTime::currentDateTime())) < 60);
    }

    void readOnlyLeavesFilesByteIdentical()
    {
        StoreFiles f;
        // An older, incomplete installation: keys missing, the legacy trigger key still in the user store.
        seedIni(f.config(), {{"Text/wrap", false}, {"Plugins/schema", 1}});
        seedIni(f.user(), {{"accept_injected_trigger", false}, {"Test/u", 1}});
        const QByteArray config = fileHash(f.config());
        const QByteArray user = fileHash(f.user());
        {
            auto s = f.open(1);
            QVERIFY(s->isReadOnly());
            QCOMPARE(s->getIni(QStringLiteral("Text/wrap")).toBool(), false);
            s->setIni(QStringLiteral("Text/wrap"), true);
            s->setIni(QStringLiteral("Test/u"), 2);
            s->setIni(QStringLiteral("Test/absent"), 3); // silently ignored: no error line either
            s->setLanguage(QStringLiteral("german"));
            QCOMPARE(s->getIni(QStringLiteral("Text/wrap")).toBool(), false);
            // A writable start would move this key into the main store, as legacyInjectedTrigger()
            // shows; a read-only one must leave it.
            QVERIFY(s->userStore()->contains(QStringLiteral("accept_injected_trigger")));
            // The files win over the built-in defaults.
            QCOMPARE(s->getIni(QStringLiteral("Plugins/schema")).toInt(), 1);
        }
        QCOMPARE(fileHash(f.config()), config);
        QCOMPARE(fileHash(f.user()), user);
        // QSettings locks an INI file through a .lock file beside it when writing, so one left
        // here would point to an attempted write.
        QVERIFY(!QFile::exists(f.config() + ".lock"));
    }

    void readOnlyCreatesNoFiles()
    {
        StoreFiles f;
        {
            auto s = f.open(1);
            s->setIni(QStringLiteral("Text/wrap"), true);
            // Nothing on disk yet, yet every key still answers its default, from both tables.
            QCOMPARE(s->getIni(QStringLiteral("Text/enabled")), QVariant(true));
            QCOMPARE(s->getIni(QStringLiteral("loading_delay_ms")), QVariant(200));
            QVERIFY(!s->getIni(QStringLiteral("Test/absent")).isValid());
            // What a first writable run chooses is read as well.
            const bool china = QLocale::system().territory() == QLocale::China;
            // Worked out from the locale of the machine running the test, with no earlier choice:
            // "heti" where the territory is China, "default" elsewhere.
            QCOMPARE(s->getIni(QStringLiteral("WebView/markdown_theme")).toString(),
                     chooseMarkdownTheme(false, false, china));
            QVERIFY(s->getIni(QStringLiteral("WebView/markdown_use_heti")).isValid());
        }
        QVERIFY(QDir(f.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // An earlier markdown_use_heti decides alone; the territory counts only where that key is
    // missing. So (true, false, true) gives "default" although the territory is China.
    void markdownTheme_data()
    {
        QTest::addColumn<bool>("hasUseHeti");
        QTest::addColumn<bool>("useHeti");
        QTest::addColumn<bool>("china");
        QTest::addColumn<QString>("theme");
        QTest::newRow("china") << false << false << true << "heti";
        QTest::newRow("elsewhere") << false << false << false << "default";
        QTest::newRow("earlier no, china") << true << false << true << "default";
        QTest::newRow("earlier yes, elsewhere") << true << true << false << "heti";
    }

    void markdownTheme()
    {
        QFETCH(bool, hasUseHeti);
        QFETCH(bool, useHeti);
        QFETCH(bool, china);
        QFETCH(QString, theme);
        QCOMPARE(chooseMarkdownTheme(hasUseHeti, useHeti, china), theme);
    }

    // Covers the same rule over a whole start: the stored false gives the theme "default" whatever
    // the machine's locale is, the old key stays, and the new one goes to the user store only.
    void markdownThemeKeepsEarlierChoice()
    {
        StoreFiles f;
        seedIni(f.user(), {{"WebView/markdown_use_heti", false}});
        {
            auto s = f.open();
        }
        QSettings user(f.user(), QSettings::IniFormat);
        QCOMPARE(user.value("WebView/markdown_theme").toString(), QStringLiteral("default"));
        QCOMPARE(user.value("WebView/markdown_use_heti").toBool(), false);
        QVERIFY(!QSettings(f.config(), QSettings::IniFormat).contains("WebView/markdown_theme"));
    }

    // The schema number written depends on whether the installation already ran. A missing or
    // blank version counts as new and gets 3, an old version without a schema gets 0, and a stored
    // schema is kept. The two legacy keys go with results below 2.
    void pluginSchemaKeys_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QVariant>("schema");
        QTest::addColumn<int>("schemaAfter");
        QTest::addColumn<bool>("legacyKeys");
        QTest::newRow("fresh") << QVariant() << QVariant() << 3 << false;
        QTest::newRow("blank version") << QVariant(QStringLiteral("  ")) << QVariant() << 3 << false;
        QTest::newRow("old, no schema") << QVariant(QStringLiteral("4.0")) << QVariant() << 0 << true;
        QTest::newRow("schema 1") << QVariant(QStringLiteral("4.0")) << QVariant(1) << 1 << true;
        QTest::newRow("schema 2") << QVariant(QStringLiteral("4.0")) << QVariant(2) << 2 << false;
        QTest::newRow("schema 3") << QVariant(QStringLiteral("4.0")) << QVariant(3) << 3 << false;
    }

    void pluginSchemaKeys()
    {
        QFETCH(QVariant, version);
        QFETCH(QVariant, schema);
        QFETCH(int, schemaAfter);
        QFETCH(bool, legacyKeys);
        StoreFiles f;
        {
            // An invalid variant in a row means leaving the key out. Writing it would store a key
            // without a value, and QSettings would then report it as present.
            QSettings seed(f.config(), QSettings::IniFormat);
            if (version.isValid())
                seed.setValue("Others/version", version);
            if (schema.isValid())
                seed.setValue("Plugins/schema", schema);
        }
        {
            auto s = f.open();
        }
        QSettings main(f.config(), QSettings::IniFormat);
        QCOMPARE(main.value("Plugins/schema").toInt(), schemaAfter);
        QCOMPARE(main.contains("Others/plugins_added"), legacyKeys);
        QCOMPARE(main.contains("Controls/actions"), legacyKeys);
        // plugins_added is created without a value, so contains() above is needed to see it at
        // all.
        if (legacyKeys)
            QVERIFY(!main.value("Others/plugins_added").isValid());
    }

    void legacyInjectedTrigger_data()
    {
        QTest::addColumn<QVariant>("legacy");
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<bool>("expected");
        QTest::newRow("legacy false") << QVariant(false) << QVariant() << false;
        QTest::newRow("no legacy key") << QVariant() << QVariant() << true;
        QTest::newRow("current wins") << QVariant(false) << QVariant(true) << true;
    }

    // On a writable start the old key's value goes to Others/accept_injected_trigger in the main
    // store, unless that already has one; with neither, the default true applies. The old key is
    // gone from user.ini in all three rows, even when its value lost.
    void legacyInjectedTrigger()
    {
        QFETCH(QVariant, legacy);
        QFETCH(QVariant, current);
        QFETCH(bool, expected);
        StoreFiles f;
        if (legacy.isValid())
            seedIni(f.user(), {{"accept_injected_trigger", legacy}});
        if (current.isValid())
            seedIni(f.config(), {{"Others/accept_injected_trigger", current}});
        {
            auto s = f.open();
        }
        QCOMPARE(QSettings(f.config(), QSettings::IniFormat).value("Others/accept_injected_trigger").toBool(),
                 expected);
        QVERIFY(!QSettings(f.user(), QSettings::IniFormat).contains("accept_injected_trigger"));
    }

    void writePermission()
    {
        StoreFiles f;
        auto s = f.open();
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QVERIFY(s->testWritePermission());
        // testWritePermission() stores the current time in seconds as start_time, so the value
        // must lie between the clock readings taken before and after the call.
        const qint64 stored = QSettings(f.config(), QSettings::IniFormat).value("start_time").toLongLong();
        QVERIFY(stored >= before && stored <= QDateTime::currentSecsSinceEpoch());
    }

    void writePermissionRefused()
    {
        // A folder where the main store's file should be cannot be opened for writing, even by root.
        StoreFiles f;
        QVERIFY(QDir().mkpath(f.config()));
        auto s = std::make_unique<SettingsHelper>(false, 0);
        s->loadStoresFrom(f.user(), {MainStoreChoice::Kind::Ini, f.config()});
        // The refusal has to show in both ways, as a false result and as a logged error, and the
        // message must be announced before the call.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ERROR .*isWritable == false$"));
        QVERIFY(!s->testWritePermission());
    }

    void storedVariantDepth_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("within");
        QVariant list = 1;
        // Wraps the int once per round, so it ends up inside exactly kMaxStoredVariantDepth lists;
        // the second row adds one more and must be refused.
        for (int i = 0; i < kMaxStoredVariantDepth; ++i)
            list = QVariantList{QStringLiteral("x"), list};
        QTest::newRow("lists at the limit") << list << true;
        QTest::newRow("lists past the limit") << QVariant(QVariantList{list}) << false;
        QVariant map = QRect(1, 2, 3, 4);
        // The <= makes one round more than the list loop, so this map is already one level too
        // deep.
        for (int i = 0; i <= kMaxStoredVariantDepth; ++i)
            map = QVariantMap{{QStringLiteral("k"), map}, {QStringLiteral("s"), QStringList{"a"}}};
        QTest::newRow("maps past the limit") << map << false;
        QTest::newRow("flat values") << QVariant(QVariantList{1, QStringLiteral("a"), QRect(), QByteArray("\0\1")})
                                     << true;
    }

    void storedVariantDepth()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, within);
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_0);
        out << value;
        QCOMPARE(storedVariantWithinDepth(bytes), within);
    }

    // A value of a GUI or widgets type is refused before it is decoded, at any depth and in the numbering of every
    // stream version: no setting is one, and decoding a picture could take any size (or end a process without a GUI
    // application). An invalid value inside a list stays fine, and so does the program's own action list.
    void guiValuesRefused()
    {
        // Writes raw words, so that the test can form streams no QVariant would write, such as a
        // list cut short or a map with a broken key.
        const auto stream = [](int version, const QList<quint32>& words) {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setVersion(version);
            for (quint32 w : words)
                out << w;
            return bytes;
        };
        // The stored-bytes check takes no version, so streams of later versions go through
        // streamedVariantWithinDepth() with the version set on the stream.
        const auto within = [](const QByteArray& bytes, int version) {
            QDataStream in(bytes);
            in.setVersion(version);
            return streamedVariantWithinDepth(in);
        };
        // Qt 4 numbers: 65 a pixmap, 67 a colour, 70 an image, 75 a size policy, 161 a font in the extended range.
        for (quint32 gui : {65u, 67u, 70u, 75u, 161u})
            QVERIFY2(!storedVariantWithinDepth(stream(QDataStream::Qt_4_0, {gui, 0, 0, 0})),
                     qPrintable(QString::number(gui)));
        // A list of an int and an image.
        QVERIFY(!storedVariantWithinDepth(stream(QDataStream::Qt_4_0, {9, 2, 2, 7, 70, 0, 0})));
        // A map whose key can't be read (a string of an odd length), then a bitmap: Qt's decoder reads on past the
        // key and makes the bitmap, which ends a process without a GUI application.
        QVERIFY(!storedVariantWithinDepth(stream(QDataStream::Qt_4_0, {8, 0xffffffffu, 0xff7affffu, 73, 0})));
        // And a value cut short.
        QVERIFY(!storedVariantWithinDepth(stream(QDataStream::Qt_4_0, {9, 3, 2})));
        // Qt 5 and Qt 6 numbering (with the null flag of later streams).
        QByteArray qt5;
        {
            QDataStream out(&qt5, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_5_15);
            out << quint32(67) << qint8(0) << quint32(0);
        }
        QVERIFY(!within(qt5, QDataStream::Qt_5_15));
        QByteArray qt6;
        {
            QDataStream out(&qt6, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_6_0);
            // From Qt 6 on the stream carries QMetaType's own number, so the enumerator can be
            // written as it is; the older formats above need the numbers spelt out.
            out << quint32(QMetaType::QPixmap) << qint8(0) << quint32(0);
        }
        QVERIFY(!within(qt6, QDataStream::Qt_6_0));
        QByteArray fine;
        {
            QDataStream out(&fine, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_0);
            out << QVariant(QVariantList{QVariant(), 1, QStringLiteral("x"), QRect(1, 2, 3, 4)});
        }
        QVERIFY(storedVariantWithinDepth(fine));

        // Types by name: the action lists' own type is a setting, a picture named as a type is not.
        qRegisterMetaType<MapInfoList>("MapInfoList");
        QByteArray actions;
        {
            QDataStream out(&actions, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_0);
            out << QVariant::fromValue(MapInfoList{{{"name", "wc"}, {"args", QStringList{"-l"}}}});
        }
        QVERIFY(storedVariantWithinDepth(actions));
        QByteArray namedImage;
        {
            QDataStream out(&namedImage, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_0);
            // 127 marks a type given by name in this format; the name follows as bytes, so the
            // check has to look at the name and not only at the number.
            out << quint32(127) << QByteArray("QImage") << quint32(0);
        }
        QVERIFY(!storedVariantWithinDepth(namedImage));
        // And the settings file keeps such a list when too deep values are dropped.
        QTemporaryDir dir;
        const QString ini = dir.filePath("config.ini");
        {
            QSettings out(ini, QSettings::IniFormat);
            out.setValue("Controls/actions", QVariant::fromValue(MapInfoList{{{"name", "wc"}}}));
        }
        QCOMPARE(dropTooDeepIniVariants(ini), 0);
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value("Controls/actions").value<MapInfoList>().size(), 1);
    }

    // The nested value is appended as text to both files, in a further [Text] section, since
    // writing it through QSettings would mean building it first. At depth 200000 it has 200000 * 8
    // + 8 = 1600008 bytes and four characters for each, about 6.4 million in the file.
    void deeplyNestedVariantFallsBackToDefault()
    {
        // A damaged config.ini and user.ini with a value nested far deeper than any stack holds.
        StoreFiles f;
        seedIni(f.config(), {{"Text/keep", QStringLiteral("kept")}, {"Image/fine", QVariantList{1, QVariantList{2}}}});
        seedIni(f.user(), {{"Test/user_keep", 3}});
        for (const QString& path : {f.config(), f.user()}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write("\n[Text]\nminimap_scale=" + iniVariantValue(nestedListBytes(200000)) + "\n");
        }
        QVERIFY(QFile(f.config()).size() > 1000000);

        settingstest::MessageCapture log;
        auto s = f.open();
        // One line for each of the two files. The start has to drop just the bad value:
        // minimap_scale falls back to 1.0, and its neighbours, among them a list nested two deep,
        // keep theirs.
        QCOMPARE(log.count(QStringLiteral("nested too deeply")), 2);
        QCOMPARE(s->getIni(QStringLiteral("Text/minimap_scale")), QVariant(1.0));
        QCOMPARE(s->getIni(QStringLiteral("Text/keep")).toString(), QStringLiteral("kept"));
        QCOMPARE(s->getIni(QStringLiteral("Image/fine")), QVariant(QVariantList{1, QVariantList{2}}));
        QCOMPARE(s->getIni(QStringLiteral("Test/user_keep")).toInt(), 3);
    }

    // A flush of the main store replaces config.ini by a new file and never writes into the old one: a run stopped
    // mid-flush leaves the old contents whole, which the package journal's two flushes rely on.
    void mainStoreFlushReplacesFileWhole()
    {
        StoreFiles f;
        auto s = f.open();
        // Writes the defaults out first, so that the contents read below are complete and the
        // later flush carries just the new value.
        s->mainStore()->sync();
        QVERIFY(s->mainStore()->isAtomicSyncRequired());
        // On Unix an open file stays readable after another has taken its name. Reading through
        // this handle after the flush therefore shows whether the old file was written into, while
        // a fresh open by name finds the new one.
        QFile old(f.config());
        QVERIFY(old.open(QIODevice::ReadOnly)); // the file as it was, held open across the flush
        const QByteArray before = old.readAll();
        s->setIni(QStringLiteral("Text/point_size"), 23);
        s->mainStore()->sync();
        QCOMPARE(s->mainStore()->status(), QSettings::NoError);
        QVERIFY(old.seek(0));
        QCOMPARE(old.readAll(), before); // not rewritten in place
        QFile now(f.config());
        QVERIFY(now.open(QIODevice::ReadOnly));
        QVERIFY(now.readAll().contains("point_size=23"));
    }

    void fifoInPlaceOfSettingsFiles_data()
    {
        QTest::addColumn<bool>("mainIsFifo");
        QTest::addColumn<bool>("userIsFifo");
        QTest::newRow("config.ini") << true << false;
        QTest::newRow("user.ini") << false << true;
        QTest::newRow("both") << true << true;
    }

    // Opening a FIFO for reading blocks until a writer comes, so the start runs in its own thread
    // and the test waits at most 15 seconds for it.
    void fifoInPlaceOfSettingsFiles()
    {
        QFETCH(bool, mainIsFifo);
        QFETCH(bool, userIsFifo);
        StoreFiles f;
        QStringList fifos;
        if (mainIsFifo)
            fifos << f.config();
        if (userIsFifo)
            fifos << f.user();
        for (const QString& p : fifos)
            QCOMPARE(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);

        settingstest::MessageCapture log;
        // Tells the test thread that the start is over; scale is read after join(), so it needs no
        // lock.
        std::atomic<bool> done{false};
        QVariant scale;
        std::thread starter([&] {
            auto s = f.open();
            scale = s->getIni(QStringLiteral("Text/minimap_scale"));
            done = true;
        });
        bool returned = QTest::qWaitFor([&] { return done.load(); }, 15000);
        // Release a blocked start (each open waits for a writer) so the test can end.
        for (int i = 0; !returned && !done && i < 200; ++i) {
            for (const QString& p : fifos) {
                // With O_NONBLOCK the open fails at once when nobody is reading, so this loop
                // can't block. A waiting reader is let go by the open and finds the end of the
                // file after the close.
                const int w = ::open(QFile::encodeName(p).constData(), O_WRONLY | O_NONBLOCK);
                if (w >= 0)
                    ::close(w);
            }
            // A start may open a FIFO more than once, so the release is repeated, up to 200 times
            // with 50 ms in between, about 10 seconds in all.
            if (QTest::qWaitFor([&] { return done.load(); }, 50))
                break;
        }
        // Has to come before the first check: a failed QVERIFY2 returns, and destroying a thread
        // that was not joined ends the process.
        starter.join();
        QVERIFY2(returned, "a FIFO in place of a settings file blocked the start");
        QCOMPARE(scale, QVariant(1.0));
        // Exactly one report for a FIFO, so two in the "both" row.
        QCOMPARE(log.count(QStringLiteral("not a regular file")), int(fifos.size()));
        for (const QString& p : fifos) {
            // lstat() looks at the path without opening it, which would block on a FIFO.
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(p).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode)); // left as it was
        }
    }

    // The first init() fixes the mode: the second call, with other arguments, gets the same
    // object, still writable and not a store edition. A test added after this one would therefore
    // meet this instance and not a new one from init().
    void processInstanceIsCreatedOnce()
    {
        SettingsHelper* first = SettingsHelper::init(false, 0);
        QVERIFY(first);
        QCOMPARE(SettingsHelper::init(true, 1), first);
        QCOMPARE(SettingsHelper::instance(), first);
        QVERIFY(!first->isReadOnly());
        QVERIFY(!first->isStoreEdition());
        QVERIFY(first->mainStore() && first->userStore());
        QCOMPARE(first->getIni(QStringLiteral("current_lan")).toString(), QStringLiteral("en"));
    }
};

GLIM_TEST_CLASS(TstSettingsStore)
#include "tst_settingsstore.moc"
