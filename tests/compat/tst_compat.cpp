/*
 * Runs the settings migration steps on two temporary ini stores, user and main, and checks which
 * old keys are gone and what the new keys hold. A typical test fills a fresh Stores, calls
 * runCompatSteps with a previous version or one step directly through a SettingsBackends pair, and
 * reads the same QSettings objects back. Tests with a _data slot repeat that for each row.
 * storedVersionCheck instead works on the store that SettingsHelper hands out, so it has to tidy
 * up after itself.
 */
#include "app/coordinator/compat.h"
#include "support/testsupport.h"
#include "utilities/utilitiesprj.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The directory is declared first, so it is destroyed last: both QSettings write their pending
// changes when destroyed and need the folder to be there still.
struct Stores {
    QTemporaryDir dir;
    std::unique_ptr<QSettings> user;
    std::unique_ptr<QSettings> main;
    Stores()
    {
        user = std::make_unique<QSettings>(dir.filePath("user.ini"), QSettings::IniFormat);
        main = std::make_unique<QSettings>(dir.filePath("config.ini"), QSettings::IniFormat);
    }
    // Non-owning pointers, user store first and main store second; they are valid only as long as
    // this Stores lives.
    SettingsBackends b() const { return {user.get(), main.get()}; }
};

// One marker key per step: each step's old key, in a state that the step changes.
void seedAllSteps(Stores& s)
{
    s.main->setValue("Others/keep_wnd_sz_pos", true);                  // 4.3.10
    s.main->setValue("Others/title_ctrl_visibility_dir", 2);           // 4.4.10
    // Seeded in the user store alone, so that finding it in the main store later proves the move.
    // Text/custom_theme below works the same way.
    s.user->setValue("PDF/window_size", QSize(10, 20));                // 4.5.10
    s.user->setValue("WebView/markdown_use_heti", true);               // 4.5.13
    s.main->setValue("Others/plugins_install_dir", "/custom/plugins"); // 4.6.0
    s.main->setValue("Others/max_wnd_sz", 1);                          // 4.6.1
    s.user->setValue("Text/custom_theme", "mine");                     // 4.7.0
    s.main->setValue("Folder/is_treeview", false);                     // 4.8.0
    s.main->setValue("Plugins/schema", 3);                             // registry up to date
}

// Tells from the traces in the stores which steps ran, and is meaningful only after seedAllSteps.
// Most steps show by a new key in the store they write to; 4.6.0 and 4.6.1 show by their old key
// being gone, so on an unseeded store those two would be reported as run. The order of the checks
// matters, because the result is compared as a list with the ascending one in thresholds_data.
QStringList stepsThatRan(Stores& s)
{
    QStringList ran;
    if (s.main->contains("Others/keep_wnd_sz_pos_mode"))
        ran << "4.3.10";
    if (s.main->contains("Folder/title_ctrl_visibility"))
        ran << "4.4.10";
    if (s.main->contains("PDF/window_size"))
        ran << "4.5.10";
    if (s.user->contains("WebView/markdown_theme"))
        ran << "4.5.13";
    if (!s.main->contains("Others/plugins_install_dir"))
        ran << "4.6.0";
    if (!s.main->contains("Others/max_wnd_sz"))
        ran << "4.6.1";
    if (s.main->contains("Text/custom_theme"))
        ran << "4.7.0";
    if (s.main->contains("Folder/view_mode"))
        ran << "4.8.0";
    return ran;
}

} // namespace

class TstCompat : public QObject {
    Q_OBJECT
private slots:
    // A step is due when the previous version is strictly older than the step's own version.
    void thresholds_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QStringList>("ran");
        // Ascending, so all.mid(n) means that the n oldest steps are skipped: 4.5.12 gives mid(3),
        // which leaves out 4.3.10, 4.4.10 and 4.5.10 and begins with 4.5.13.
        const QStringList all{"4.3.10", "4.4.10", "4.5.10", "4.5.13", "4.6.0", "4.6.1", "4.7.0", "4.8.0"};
        QTest::newRow("4.0") << "4.0" << all;
        QTest::newRow("4.3.9") << "4.3.9" << all;
        QTest::newRow("equal to a threshold: not run") << "4.3.10" << all.mid(1);
        QTest::newRow("4.5.12") << "4.5.12" << all.mid(3);
        // QVersionNumber orders a version with fewer segments before the longer one with the same
        // start, so 4.6 and 4.6.0 are not equal here and the 4.6.0 step is still due.
        QTest::newRow("4.6 is older than 4.6.0") << "4.6" << all.mid(4);
        QTest::newRow("4.6.0") << "4.6.0" << all.mid(5);
        QTest::newRow("4.7.5") << "4.7.5" << all.mid(7);
        QTest::newRow("4.8.0: nothing") << "4.8.0" << QStringList{};
        // Segments compare as numbers, 10 against 8. Compared as text, "4.10" would sort before
        // "4.8.0" and old steps would run again.
        QTest::newRow("4.10 is newer than 4.8.0") << "4.10" << QStringList{};
    }
    void thresholds()
    {
        QFETCH(QString, previous);
        QFETCH(QStringList, ran);
        Stores s;
        seedAllSteps(s);
        // Success is expected in the rows where no step is due, too.
        QVERIFY(runCompatSteps(QVersionNumber::fromString(previous), s.user.get(), s.main.get()));
        QCOMPARE(stepsThatRan(s), ran);
    }

    void legacyKeyConversions()
    {
        Stores s;
        s.user->setValue("Others/keep_wnd_sz_pos", false);
        s.main->setValue("PDF/fit_width_at_first", true);
        s.main->setValue("PDF/dark_mode", true);
        s.user->setValue("load_cloud_files", true);
        s.main->setValue("keyboard/pdf_dark_mode", "Ctrl+D");
        s.main->setValue("Others/sys_viewer_enabled", false);
        s.user->setValue("Folder/is_treeview", true);
        s.main->setValue("Plugins/schema", 3);
        // 4.0 is older than every threshold, so one call takes all the old keys seeded above
        // through their steps.
        QVERIFY(runCompatSteps(QVersionNumber(4, 0), s.user.get(), s.main.get()));
        // Written where the new key lives, else into the main store.
        QCOMPARE(s.main->value("Others/keep_wnd_sz_pos_mode").toInt(), 0);
        QVERIFY(s.user->contains("Others/keep_wnd_sz_pos")); // only the main store is cleaned
        QCOMPARE(s.main->value("PDF/default_zoom_mode").toString(), QString("fit_width"));
        QCOMPARE(s.main->value("PDF/color_mode").toInt(), 1);
        QVERIFY(!s.main->contains("PDF/dark_mode"));
        QVERIFY(s.main->value("Others/load_cloud_files").toBool());
        QVERIFY(!s.user->contains("load_cloud_files"));
        QCOMPARE(s.main->value("Keyboard/pdf_color_mode").toString(), QString("Ctrl+D"));
        QVERIFY(!s.main->contains("keyboard/pdf_dark_mode"));
        QVERIFY(!s.main->value("SystemViewer/enabled").toBool());
        QCOMPARE(s.main->value("Folder/view_mode").toInt(), 0);
        // One old key feeds two new ones: the folder's tree view setting also decides the
        // archive's view mode.
        QCOMPARE(s.main->value("Archive/view_mode").toInt(), 0);
        QVERIFY(!s.user->contains("Folder/is_treeview"));
    }

    // The value is found in the user store but written to the main one, and the old user key
    // stays. An old key left in the user store is therefore no sign that the step has yet to run.
    void configKeyLabelCleansOnlyTheMainStore()
    {
        Stores s;
        s.user->setValue("Others/title_ctrl_visibility_dir", 1);
        updateTitleCtrlVisibility4Version4_4_10(s.b());
        QCOMPARE(s.main->value("Folder/title_ctrl_visibility").toInt(), 1);
        QVERIFY(s.user->contains("Others/title_ctrl_visibility_dir"));
    }

    // An invalid QVariant stands for a key that is not stored. The rows fix the precedence: a
    // stored theme wins, then the heti flag, then the css path.
    void markdownTheme_data()
    {
        QTest::addColumn<QVariant>("theme");
        QTest::addColumn<QVariant>("heti");
        QTest::addColumn<QString>("css");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stored theme trimmed") << QVariant("  night ") << QVariant() << ""
                                              << "night";
        // A theme key that is present but blank still wins over the heti flag: the result is
        // "default", not "heti".
        QTest::newRow("blank theme") << QVariant("   ") << QVariant(true) << ""
                                     << "default";
        QTest::newRow("heti") << QVariant() << QVariant(true) << ""
                              << "heti";
        QTest::newRow("custom css") << QVariant() << QVariant(false) << "/x.css"
                                    << "custom";
        // Three spaces are not an empty string, so the test does store this path; the step has to
        // trim it before deciding that there is no custom css.
        QTest::newRow("blank css") << QVariant() << QVariant() << "   "
                                   << "default";
    }
    void markdownTheme()
    {
        QFETCH(QVariant, theme);
        QFETCH(QVariant, heti);
        QFETCH(QString, css);
        QFETCH(QString, expected);
        Stores s;
        if (theme.isValid())
            s.user->setValue("WebView/markdown_theme", theme);
        if (heti.isValid())
            s.user->setValue("WebView/markdown_use_heti", heti);
        if (!css.isEmpty())
            s.main->setValue("Others/markdown_css_path", css);
        QVERIFY(updateMarkdownTheme4Version4_5_13(s.b()));
        QCOMPARE(s.user->value("WebView/markdown_theme").toString(), expected);
        // The old flag is brought in line with the theme: in the "blank theme" row it starts as
        // true and must end as false.
        QCOMPARE(s.user->value("WebView/markdown_use_heti").toBool(), expected == "heti");
    }

    // The old folder replaces a missing, empty or default value, but never one that the user
    // picked.
    void pluginsInstallDir_data()
    {
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QVariant() << "/old";
        QTest::newRow("empty") << QVariant("") << "/old";
        QTest::newRow("default") << QVariant(getPluginDirPath()) << "/old";
        QTest::newRow("user choice kept") << QVariant("/mine") << "/mine";
    }
    void pluginsInstallDir()
    {
        QFETCH(QVariant, current);
        QFETCH(QString, expected);
        Stores s;
        s.main->setValue("Others/plugins_install_dir", "/old");
        if (current.isValid())
            s.main->setValue("Plugins/install_dir", current);
        migratePluginsInstallDir(s.main.get());
        QCOMPARE(s.main->value("Plugins/install_dir").toString(), expected);
        // The old key goes even when its value was not used, as in the "/mine" row.
        QVERIFY(!s.main->contains("Others/plugins_install_dir"));
    }

    // Unusable input gives an empty optional, which callers must tell apart from a valid list of
    // size 0.
    void parseMapInfoListCases()
    {
        QVERIFY(!parseMapInfoList(QVariant()));
        QVERIFY(!parseMapInfoList(QVariant(5)));
        // A single element that is not a map rejects the whole list; the good map before it is not
        // returned alone.
        QVERIFY(!parseMapInfoList(QVariantList{QVariantMap{{"a", 1}}, 2}));
        QCOMPARE(parseMapInfoList(QVariantList{})->size(), 0);
        QCOMPARE(parseMapInfoList(QVariantList{QVariantMap{{"a", 1}}})->at(0).value("a").toInt(), 1);
        MapInfoList l{{{"k", "v"}}};
        // A variant that holds a MapInfoList directly is accepted as well as a QVariantList of
        // maps.
        QCOMPARE(parseMapInfoList(QVariant::fromValue(l))->size(), 1);
    }

    void malformedPluginListFailsAndKeepsData()
    {
        Stores s;
        const QVariantList raw{QVariantMap{{"type", "dll"}}, 7};
        s.main->setValue("Others/plugins_added", raw);
        s.user->setValue("Others/script_data", "x");
        // The 7 makes the list unreadable, so the step reports failure and leaves both elements in
        // place for another try. Its clean-up of the user store's script data happens all the
        // same.
        QVERIFY(!updateSettings4Version4_5_10(s.b()));
        QCOMPARE(s.main->value("Others/plugins_added").toList().size(), 2);
        QVERIFY(!s.user->contains("Others/script_data"));
    }

    void unifiedSchemaLeavesLegacyListsAlone()
    {
        Stores s;
        s.main->setValue("Plugins/schema", 2);
        // 42 is no map and would fail the step if the list were parsed, so the success below shows
        // that schema 2 keeps the step away from it. The window size still moves.
        s.main->setValue("Others/plugins_added", QVariantList{42});
        s.user->setValue("Media/window_size", QSize(1, 2));
        QVERIFY(updateSettings4Version4_5_10(s.b()));
        QCOMPARE(s.main->value("Others/plugins_added").toList(), QVariantList{42});
        QCOMPARE(s.main->value("Media/window_size").toSize(), QSize(1, 2));
        QVERIFY(!s.user->contains("Media/window_size"));
    }

    // A failed step does not stop the later ones; the next start retries it alone, so the steps that succeeded do
    // not overwrite values the user changed since.
    void failingStepRetriesAlone()
    {
        Stores s;
        s.main->setValue("Plugins/schema", 3);
        s.main->setValue("Others/plugins_added", QVariantList{QVariantMap{}, 1}); // makes 4.5.10 fail for ever
        s.main->setValue("Folder/is_treeview", true);                             // 4.8.0
        s.user->setValue("Others/keep_wnd_sz_pos", true);                         // 4.3.10, kept in user store
        s.main->setValue("Plugins/schema", 1);                                    // 4.6.0 fails too
        // The version passed stays 4.0 in all three calls, as after a failed migration. What keeps
        // finished steps from running again is the record under kCompatDoneKey in the main store.
        QVERIFY(!runCompatSteps(QVersionNumber(4, 0), s.user.get(), s.main.get()));
        QCOMPARE(s.main->value("Folder/view_mode").toInt(), 0);
        QCOMPARE(s.main->value("Others/keep_wnd_sz_pos_mode").toInt(), 1);

        // The user changes both values; the next start runs the migration again.
        s.main->setValue("Others/keep_wnd_sz_pos_mode", 2);
        s.main->setValue("Folder/view_mode", 1);
        // The old key is put back so that a repeated 4.8.0 step would have something to convert
        // and would turn view_mode from 1 into 0. The 4.3.10 step needs no such help: its old key
        // is still in the user store and would turn the mode from 2 back into 1.
        s.main->setValue("Folder/is_treeview", true);
        QVERIFY(!runCompatSteps(QVersionNumber(4, 0), s.user.get(), s.main.get()));
        QCOMPARE(s.main->value("Others/keep_wnd_sz_pos_mode").toInt(), 2);
        QCOMPARE(s.main->value("Folder/view_mode").toInt(), 1);

        // Once the failing steps succeed, the record goes away.
        s.main->setValue("Others/plugins_added", QVariantList{});
        // An empty list parses and schema 3 lets the 4.6.0 step through, so nothing is left to
        // fail.
        s.main->setValue("Plugins/schema", 3);
        QVERIFY(runCompatSteps(QVersionNumber(4, 0), s.user.get(), s.main.get()));
        QVERIFY(!s.main->contains(kCompatDoneKey));
    }

    // The coordinator's version check: an older stored version is migrated and advanced, a failed migration leaves
    // it, a first start only records the running version.
    void storedVersionCheck()
    {
        SettingsHelper* settings = SettingsHelper::init(false, 0);
        QVERIFY(settings && settings->mainStore());
        QSettings* main = settings->mainStore();
        // Kept for the end of the test, because this store is not a temporary one of the test's
        // own.
        const QVariant schema = main->value("Plugins/schema");
        main->setValue("Plugins/schema", 3);

        settings->setIni("Others/version", QString());
        checkStoredVersion("4.8.0");
        QCOMPARE(settings->getIni("Others/version").toString(), QString("4.8.0"));

        settings->setIni("Others/version", "4.7.9");
        // From 4.7.9 only the 4.8.0 step is due; its old key being gone shows that the migration
        // ran and that the version was not merely overwritten.
        main->setValue("Folder/is_treeview", true);
        checkStoredVersion("4.8.0");
        QCOMPARE(settings->getIni("Others/version").toString(), QString("4.8.0"));
        QVERIFY(!main->contains("Folder/is_treeview"));

        settings->setIni("Others/version", "4.5.0");
        // A number in place of a map makes the 4.5.10 step fail, so the stored version must stay
        // 4.5.0 for the next start to try again.
        main->setValue("Others/plugins_added", QVariantList{1});
        main->setValue("Plugins/schema", 1);
        checkStoredVersion("4.8.0");
        QCOMPARE(settings->getIni("Others/version").toString(), QString("4.5.0"));

        main->remove("Others/plugins_added");
        // A failed run can leave its record of finished steps behind; a later migration on this
        // store would then skip those steps.
        main->remove(kCompatDoneKey);
        main->setValue("Plugins/schema", schema.isValid() ? schema : QVariant(3));
        settings->setIni("Others/version", "4.8.0");
    }

    // "gets" tells whether the record takes over the system viewer's title_ctrl_visibility. Type
    // and role match whatever their case, and roles are trimmed; missing or empty roles count as a
    // viewer.
    void presentationDefaults_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<bool>("gets");
        QTest::newRow("dll viewer") << QVariantMap{{"type", "DLL"}, {"roles", QStringList{" Viewer "}}} << true;
        QTest::newRow("convert without roles") << QVariantMap{{"type", "convert"}} << true;
        QTest::newRow("empty roles") << QVariantMap{{"type", "dll"}, {"roles", QStringList{}}} << true;
        QTest::newRow("property only") << QVariantMap{{"type", "dll"}, {"roles", QStringList{"property"}}} << false;
        QTest::newRow("script type") << QVariantMap{{"type", "script"}} << false;
        // 0 is a stored choice: the presence of the key counts, not its truth value, so it must
        // not become 1.
        QTest::newRow("already set") << QVariantMap{{"type", "dll"}, {"title_ctrl_visibility", 0}} << false;
    }
    void presentationDefaults()
    {
        QFETCH(QVariantMap, record);
        QFETCH(bool, gets);
        Stores s;
        s.user->setValue("SystemViewer/title_ctrl_visibility", 1);
        s.main->setValue("Others/plugins_added", QVariantList{record});
        s.main->setValue("Plugins/schema", 0); // legacy lists still in use
        updateSettings4Version4_5_10(s.b());
        const QVariant stored = s.main->value("Others/plugins_added");
        const std::optional<MapInfoList> list = parseMapInfoList(stored);
        // QVERIFY leaves the function on failure, so first() below is not reached without a list
        // of one record.
        QVERIFY(list && list->size() == 1);
        const QVariant vis = list->first().value("title_ctrl_visibility");
        // A record that gets nothing must be unchanged: 0 stays 0, and where there was no key the
        // value is still an invalid variant.
        if (gets)
            QCOMPARE(vis.toInt(), 1);
        else
            QCOMPARE(vis, record.value("title_ctrl_visibility"));
    }

    void normalizeMarkdownThemeCases()
    {
        QCOMPARE(normalizeMarkdownTheme("  github "), QString("github"));
        QCOMPARE(normalizeMarkdownTheme("   "), QString("default"));
        QCOMPARE(normalizeMarkdownTheme(""), QString("default"));
    }

    void moveUserKeyChecksTheWrite()
    {
        Stores s;
        s.user->setValue("Text/custom_theme", "mine");
        moveUserKeyToConfig(s.b(), "Text/custom_theme");
        QCOMPARE(s.main->value("Text/custom_theme").toString(), QString("mine"));
        QVERIFY(!s.user->contains("Text/custom_theme"));
        // Without a main store nothing moves.
        s.user->setValue("Text/x", 1);
        // The user store holds the only copy here, so removing the key without a place to write it
        // would lose the value.
        moveUserKeyToConfig({s.user.get(), nullptr}, "Text/x");
        QVERIFY(s.user->contains("Text/x"));
    }
};

GLIM_TEST_CLASS(TstCompat)
#include "tst_compat.moc"
