// The Viewers page's rows as data: records, retained references and the draft made into rows; adding, removing
// and writing back older entries; the catalog's titles, reader bounds, install states and what may be installed.
#include "support/testsupport.h"

#include "settingsdialog/extensions/extensionsettingsdraft.h"
#include "settingsdialog/viewers/installedpluginrows.h"
#include "settingsdialog/viewers/plugincatalog.h"
#include "settingsdialog/viewers/viewersprogramchecks.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Builds an enabled record with a single Preview invocation, the base the other cases vary. With
// no root given the folder follows the id: canonical("b", "B", 1, false) gets the root /opt/b, the
// command /opt/b/run, the ordering 1 and a switch that is off. The format "abc" is what ends the
// expected row strings.
ExtensionRecord canonical(const QString& id, const QString& name, int ordering = 0, bool enabled = true,
                          const QString& root = {})
{
    ExtensionRecord r;
    r.id = id;
    r.name = name;
    r.version = QStringLiteral("1.0");
    r.executionContract = ExecutionContract::CanonicalV1;
    r.capabilities = {ExtensionCapability::Preview};
    r.extensions = {QStringLiteral("abc")};
    ExtensionInvocation inv;
    inv.command = QStringLiteral("/opt/") + id + QStringLiteral("/run");
    inv.arguments = {QStringLiteral("${input_file}")};
    inv.ordering = ordering;
    r.invocations.insert(ExtensionCapability::Preview, inv);
    r.state.enabled = enabled;
    // Same number as inv.ordering, so the expected order doesn't hang on which of the two is read.
    r.state.ordering.insert(ExtensionCapability::Preview, ordering);
    // Cases about folders pass their own root, because a retained reference is compared with this
    // path.
    r.state.packageRoot = root.isEmpty() ? QStringLiteral("/opt/") + id : root;
    return r;
}

// Starts from canonical() and turns the record into an older library entry. The index serves both
// as the Preview ordering and as the position in the legacy origin, so the two agree.
ExtensionRecord legacyDll(const QString& id, const QString& name, int index)
{
    ExtensionRecord r = canonical(id, name, index);
    r.executionContract = ExecutionContract::Legacy;
    r.backend = ExtensionBackend::Dll;
    r.legacyOrigin = LegacyOrigin{LegacySource::PluginsLocal, index, 2};
    // canonical() has already inserted the Preview invocation, so this fills in one field and
    // leaves its command, arguments and ordering as they were.
    r.invocations[ExtensionCapability::Preview].entry = QStringLiteral("view.so");
    return r;
}

// A registry reference with no record behind it. It carries two diagnostics so that
// retainedRowCarriesDiagnostics() can see how they are joined; without a display name the row has
// to fall back to the id.
ExtensionRegistryReference retained(const QString& id, const QString& root, const QString& display = {})
{
    ExtensionRegistryReference ref;
    ref.id = id;
    ref.packageRoot = root;
    ref.displayName = display;
    ref.capabilityHints = {ExtensionCapability::Preview};
    ref.diagnostics = {QStringLiteral("manifest missing"), QStringLiteral("second line")};
    return ref;
}

// What one case hands to rebuildRows(). Left as constructed it means no records, no references, no
// rows from before and no pending edits, so a setup fills in just what its case is about.
struct Inputs {
    QList<ExtensionRecord> records;
    QList<ExtensionRegistryReference> retained;
    QList<InstalledPluginRow> previous;
    ExtensionSettingsDraft draft;
};

// Flattens a row to id|name|on or off, then the optional marks, then the formats, so a whole page
// compares as a list of strings. A map without "enabled" reads as on, which is why the added older
// entry is expected as "key|Added|on|legacy|q".
QString describe(const InstalledPluginRow& r)
{
    QStringList parts{r.id, r.map.value("name").toString(), r.map.value("enabled", true).toBool() ? "on" : "off"};
    if (r.retained)
        parts << "retained";
    if (r.legacy)
        parts << "legacy";
    // Appended even when there are no formats, hence the closing bar in "gone|gone|off|retained|".
    parts << r.map.value("formats").toStringList().join(',');
    return parts.join('|');
}

// The name becomes the data tag, setup works on a fresh Inputs, and expected is compared in order,
// so it also pins the sorting.
struct RowCase {
    const char* name;
    std::function<void(Inputs&)> setup;
    QStringList expected;
};

const QList<RowCase>& rowCases()
{
    // Built once and shared: the data slot stores indexes into this list and the test reads the
    // same list back by index.
    static const QList<RowCase> cases{
        {"disabled listed, property-only left out",
         [](Inputs& in) {
             in.records << canonical("a", "A") << canonical("b", "B", 1, false);
             ExtensionRecord property = canonical("p", "P", 2);
             property.capabilities = {ExtensionCapability::Property};
             // The record still has the Preview invocation from canonical(), so it is the
             // capabilities that keep it off the page.
             in.records << property;
         },
         {"a|A|on|abc", "b|B|off|abc"}},
        {"Preview ordering",
         [](Inputs& in) { in.records << canonical("a", "A", 2) << canonical("b", "B", 0) << canonical("c", "C", 1); },
         {"b|B|on|abc", "c|C|on|abc", "a|A|on|abc"}},
        {"older library viewer",
         [](Inputs& in) { in.records << legacyDll("old.one", "Old", 0); },
         {"old.one|Old|on|legacy|abc"}},
        {"retained: same id, other folder",
         [](Inputs& in) {
             // Both have the id "x", so the retained row needs another one: the last part of its
             // folder is added, giving the id "x@x2" and the name "Ex (x2)".
             in.records << canonical("x", "X", 0, true, "/p/x");
             in.retained << retained("x", "/p/x2", "Ex");
         },
         {"x|X|on|abc", "x@x2|Ex (x2)|off|retained|"}},
        {"retained: same folder as a record is not listed",
         [](Inputs& in) {
             // The ids differ and the paths differ by a trailing slash, yet /p/x/ counts as the
             // folder /p/x, so the reference gives no row.
             in.records << canonical("x", "X", 0, true, "/p/x");
             in.retained << retained("y", "/p/x/");
         },
         {"x|X|on|abc"}},
        {"retained: no display name, empty root keeps the plain id",
         [](Inputs& in) {
             // An empty root leaves no folder name to add, so two rows share the id "x" here. Code
             // that looks rows up by id has to expect that.
             in.records << canonical("x", "X");
             in.retained << retained("x", QString()) << retained("gone", "/p/gone");
         },
         {"x|X|on|abc", "x|x|off|retained|", "gone|gone|off|retained|"}},
        {"pending deletion drops the row",
         [](Inputs& in) {
             // The record stays in the list; the mark in the draft alone hides its row.
             in.records << canonical("a", "A") << canonical("b", "B", 1);
             in.draft.setPendingDeletion("a", true);
         },
         {"b|B|on|abc"}},
        {"pending ordering 0 of the last row puts it second",
         [](Inputs& in) {
             // The pending 0 of c ties with the recorded 0 of a and comes before the 1 of b. On
             // the tie a keeps its place, so the order is a, c, b.
             in.records << canonical("a", "A", 0) << canonical("b", "B", 1) << canonical("c", "C", 2);
             in.draft.setOrdering("c", ExtensionCapability::Preview, 0);
         },
         {"a|A|on|abc", "c|C|on|abc", "b|B|on|abc"}},
        {"pending enabled flag and formats",
         [](Inputs& in) {
             // The draft wins over the recorded switch in both directions, and an override
             // replaces the formats: b shows "x,y" with no "abc" left.
             in.records << canonical("a", "A") << canonical("b", "B", 1, false);
             in.draft.setEnabled("a", false);
             in.draft.setEnabled("b", true);
             in.draft.setExtensionsOverride("b", {"x", "y"});
         },
         {"a|A|off|abc", "b|B|on|x,y"}},
        {"older entry added on the page survives a reload",
         [](Inputs& in) {
             // Neither previous row has a record. The first keeps the default legacy flag and is
             // carried over after the records' rows; its copy with the flag cleared is dropped.
             in.records << canonical("a", "A");
             InstalledPluginRow added;
             added.id = "key";
             added.type = "convert";
             added.map = {{"name", "Added"}, {"type", "convert"}, {"formats", QStringList{"q"}}};
             added.baseline = added.map;
             InstalledPluginRow gone = added;
             gone.legacy = false; // not an older row: goes with the reload
             gone.id = "canon";
             in.previous << added << gone;
         },
         {"a|A|on|abc", "key|Added|on|legacy|q"}},
    };
    return cases;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it from the slot of the same name ending in
// _data. The class has no fields: each test builds its own lists and folders, so none depends on
// another having run.
class TestViewersRows : public QObject {
    Q_OBJECT
private slots:
    // Passes an index because a column type must be known to Qt's meta-type system; an int is,
    // while RowCase with its std::function would have to be declared first.
    void rowsFromSources_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < rowCases().size(); ++i)
            QTest::newRow(rowCases().at(i).name) << i;
    }
    void rowsFromSources()
    {
        QFETCH(int, index);
        const RowCase& c = rowCases().at(index);
        Inputs in;
        c.setup(in);
        // Holds pointers into in, which therefore has to outlive the rebuild. The null source
        // stands for one that is not there.
        InstalledRowSources sources{&in.records, nullptr, &in.retained};
        MapInfoList legacy;
        const QList<InstalledPluginRow> rows = rebuildRows(sources, in.previous, in.draft, &legacy);
        QStringList got;
        for (const InstalledPluginRow& r : rows)
            got << describe(r);
        // Compares the whole list, so a surplus, missing or misplaced row fails as surely as a
        // wrong name.
        QCOMPARE(got, c.expected);
        // The older entries of the records, library viewers first.
        for (const MapInfo& m : legacy)
            QVERIFY(m.value("type") == "dll" || m.value("type") == "convert");
    }

    // Runs with the retained references as the sole source and no list for the older entries, so
    // rebuildRows() has to accept null for both. The diagnostics end up in the description, one
    // per line, and the row can't be used.
    void retainedRowCarriesDiagnostics()
    {
        QList<ExtensionRegistryReference> refs{retained("r", "/p/r")};
        const QList<InstalledPluginRow> rows =
            rebuildRows({nullptr, nullptr, &refs}, {}, ExtensionSettingsDraft(), nullptr);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().map.value("description").toString(), QString("manifest missing\nsecond line"));
        QVERIFY(!isRowAvailable(rows.first().map));
    }

    // The key is the extension id when the map has one. Otherwise it is a compact JSON array of
    // type, name, entry, path, formats and args, so a change in one of these six makes it another
    // plug-in.
    void projectionKeys()
    {
        const MapInfo base{
            {"type", "dll"},           {"name", "N"}, {"entry", "e"}, {"path", "/p"}, {"formats", QStringList{"a"}},
            {"args", QStringList{"x"}}};
        MapInfo withId = base;
        withId.insert("extension_id", "the.id");
        QCOMPARE(projectionKey(withId), QString("the.id"));
        // Field order and spacing are part of the key. Formats and args stay nested arrays, so a
        // value moving from one to the other still gives a different key.
        QCOMPARE(projectionKey(base), QString(R"(["dll","N","e","/p",["a"],["x"]])"));
        // String fields first; the list fields need a list as the changed value and get their own
        // loop. The key is passed as the message to name the field that failed.
        for (const char* key : {"type", "name", "entry", "path"}) {
            MapInfo changed = base;
            changed.insert(key, "other");
            QVERIFY2(projectionKey(changed) != projectionKey(base), key);
        }
        for (const char* key : {"formats", "args"}) {
            MapInfo changed = base;
            changed.insert(key, QStringList{"z"});
            QVERIFY2(projectionKey(changed) != projectionKey(base), key);
        }
        // All six fields match in base and withId, but an id on one side alone makes them
        // different, whichever side it is on.
        QVERIFY(isSamePlugin(base, base));
        QVERIFY(!isSamePlugin(base, withId));
        QVERIFY(!isSamePlugin(withId, base));
    }

    void availability()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("conv.sh"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is empty and was not made executable, so the checks below pass on its existence
        // alone.
        f.close();
        QVERIFY(isRowAvailable({{"type", "canonical"}}));
        QVERIFY(!isRowAvailable({{"type", "canonical"}, {"retained_diagnostic", true}}));
        QVERIFY(isRowAvailable({{"type", "convert"}, {"path", dir.path()}, {"entry", "conv.sh"}}));
        // An absolute entry stands by itself: the folder in "path" doesn't exist and doesn't
        // matter.
        QVERIFY(isRowAvailable({{"type", "convert"}, {"path", "/elsewhere"}, {"entry", dir.filePath("conv.sh")}}));
        QVERIFY(!isRowAvailable({{"type", "convert"}, {"path", dir.path()}, {"entry", "missing.sh"}}));
        // The folder exists, but without an entry there is no library to load.
        QVERIFY(!isRowAvailable({{"type", "dll"}, {"path", dir.path()}}));
    }

    // A program is assumed there until the worker answers; only an answer that differs asks for the rows again,
    // and a known answer starts no second lookup.
    void programChecks_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("present") << true;
        QTest::newRow("missing") << false;
    }
    void programChecks()
    {
        QFETCH(bool, present);
        QTemporaryDir dir;
        const QString file = dir.filePath("conv.sh");
        if (present) {
            QFile f(file);
            // Creating the file is enough; it closes when f goes out of scope, before the lookup
            // starts.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        ViewersProgramChecks checks;
        // Has to watch before the first lookup, or an early signal would go uncounted.
        QSignalSpy changed(&checks, &ViewersProgramChecks::sigChanged);
        // True in the "missing" case as well: this is the assumption, not the answer.
        QVERIFY(checks.exists(file));
        QVERIFY(checks.exists(file)); // still pending: one lookup
        // A running lookup is a child object of checks, so the number of children is the number of
        // lookups under way. Two calls for one file leave one child.
        QCOMPARE(checks.findChildren<QObject*>().size(), 1);
        // Keeps the event loop turning until the lookup's object is gone; a plain compare would
        // run before the worker's answer could be delivered.
        QTRY_COMPARE(checks.findChildren<QObject*>().size(), 0);
        QCOMPARE(checks.exists(file), present);
        // A present file confirms the assumption and sends nothing; a missing one overturns it and
        // sends one signal.
        QCOMPARE(changed.size(), present ? 0 : 1);
        // Known now: the file's state is not looked at again.
        if (present)
            QVERIFY(QFile::remove(file));
        // With the file just removed, the answer must still be "present", which shows that it
        // comes from memory.
        QCOMPARE(checks.exists(file), present);
        QCOMPARE(checks.findChildren<QObject*>().size(), 0);
    }

    // A process plug-in that runs a Windows script installs, but its row says it can't run here, and why.
    void windowsScripts_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("runs");
        QTest::newRow("program") << "/opt/acme/run"
                                 << "" << true;
        QTest::newRow("shell script entry") << "/bin/sh"
                                            << "run.sh" << true;
        QTest::newRow("batch file") << "/opt/acme/run.bat"
                                    << "" << false;
        QTest::newRow("command file, upper case") << "/opt/acme/RUN.CMD"
                                                  << "" << false;
        QTest::newRow("PowerShell entry") << "pwsh"
                                          << "run.ps1" << false;
    }
    void windowsScripts()
    {
        QFETCH(QString, command);
        QFETCH(QString, entry);
        QFETCH(bool, runs);
        ExtensionRecord r = canonical("acme.view", "Acme");
        // Replaces the command from canonical() before the map is made, since canonicalRowMap()
        // turns the record as it stands into the row's map.
        r.invocations[ExtensionCapability::Preview].command = command;
        r.invocations[ExtensionCapability::Preview].entry = entry;
        const MapInfo map = canonicalRowMap(r);
        QCOMPARE(isRowAvailable(map), runs);
        const QString reason = map.value(glim_settings_plugin::installed_rows::kCannotRun).toString();
        // The reason is there exactly when the row can't run, so a caller may test it for being
        // empty.
        QCOMPARE(reason.isEmpty(), runs);
        // One text serves all script kinds: even the batch file's reason names PowerShell.
        if (!runs)
            QVERIFY(reason.contains("cmd.exe") && reason.contains("PowerShell"));
        // The stored switch is left alone: the row shows off without writing anything.
        QCOMPARE(map.value("enabled").toBool(), true);
    }

    // Each row is a plug-in added over an installed "viewer" 1.9. The error column is the expected
    // return value, and an empty one means the plug-in was taken.
    void mergeOlderEntries_data()
    {
        QTest::addColumn<QString>("addedName");
        QTest::addColumn<QString>("addedVersion");
        QTest::addColumn<QString>("error");
        QTest::newRow("same version, other case") << "Viewer"
                                                  << "1.2"
                                                  << "Plugin is already installed.";
        QTest::newRow("older") << "viewer"
                               << "1.1"
                               << "Plugin is already installed.";
        // Text that gives no version number can't count as newer than 1.9, so it is refused like
        // an older one.
        QTest::newRow("unparsable version") << "viewer"
                                            << "abc"
                                            << "Plugin is already installed.";
        // Versions compare number by number: 10 is above 9, although as text "1.10" sorts before
        // "1.9". The upper-case name still finds the same plug-in.
        QTest::newRow("1.10 over 1.9") << "VIEWER"
                                       << "1.10"
                                       << "";
        QTest::newRow("another name") << "Other"
                                      << "0.1"
                                      << "";
    }
    // Three outcomes: refused with nothing changed, appended under a new name, or merged into the
    // installed entry. The two early returns leave the last checks to the 1.10 case.
    void mergeOlderEntries()
    {
        QFETCH(QString, addedName);
        QFETCH(QString, addedVersion);
        QFETCH(QString, error);
        const MapInfo installed{{"name", "viewer"},     {"version", "1.9"},
                                {"type", "convert"},    {"enabled", false},
                                {"ordering", 3},        {"formats", QStringList{"old"}},
                                {"extension_id", "v1"}, {"title_ctrl_visibility", 1}};
        MapInfoList list{installed};
        InstalledPluginRow row;
        row.id = "v1";
        row.map = installed;
        // The row's map has this extra key while the list entry and the baseline don't, so the
        // three are not interchangeable.
        row.map.insert("_glim_projection_id", "v1");
        row.baseline = installed;
        QList<InstalledPluginRow> rows{row};
        const MapInfo added{{"name", addedName},
                            {"version", addedVersion},
                            {"type", "convert"},
                            {"formats", QStringList{"new"}},
                            {"entry", "conv2"}};
        QCOMPARE(mergeLegacyPluginMap(added, list, &rows), error);
        if (!error.isEmpty()) {
            // A refusal must leave both the list and the rows untouched, not just return the text.
            QCOMPARE(list, MapInfoList{installed});
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().map, row.map);
            return;
        }
        if (addedName == "Other") {
            QCOMPARE(list.size(), 2);
            QCOMPARE(rows.size(), 2);
            // The added map has no extension id, so the new row's id is the JSON form of the key.
            QCOMPARE(rows.last().id, projectionKey(added));
            return;
        }
        QCOMPARE(list.size(), 1);
        const MapInfo merged = list.first();
        QCOMPARE(merged.value("version").toString(), QString("1.10"));
        QCOMPARE(merged.value("entry").toString(), QString("conv2"));
        // What belongs to the installed entry survives an upgrade. The added map brings the
        // formats "new", yet "old" stays, along with the switch that is off and the ordering 3;
        // version and entry come from the added map.
        for (const char* kept : {"enabled", "ordering", "formats", "extension_id", "title_ctrl_visibility"})
            QVERIFY2(merged.value(kept) == installed.value(kept), kept);
        QCOMPARE(rows.size(), 1);
        // The baseline has to follow the list entry as a whole, or the row would be left with the
        // 1.9 state as its starting point.
        QCOMPARE(rows.first().baseline, merged);
        QCOMPARE(rows.first().map.value("_glim_projection_id").toString(), QString("v1"));
        // The extension id was kept, so the row can still be found under the id it had before the
        // upgrade.
        QCOMPARE(rows.first().id, QString("v1"));
    }

    // One entry has an extension id and the other doesn't, so both ways of identifying a row are
    // used. The write-back runs first and the removals then empty the list and the rows together.
    void removeAndWriteBack()
    {
        const MapInfo a{{"name", "A"}, {"type", "dll"}, {"entry", "a.so"}};
        const MapInfo b{{"name", "B"}, {"type", "convert"}, {"extension_id", "b"}};
        MapInfoList list{a, b};
        QList<InstalledPluginRow> rows;
        for (const MapInfo& m : list) {
            InstalledPluginRow r;
            r.id = projectionKey(m);
            r.map = m;
            // The projection id goes into the map alone, as in mergeOlderEntries(); the baseline
            // stays equal to the list entry.
            r.map.insert("_glim_projection_id", r.id);
            r.baseline = m;
            rows << r;
        }
        // Write back: found by projection id; an older row's baseline takes the chrome keys.
        MapInfo edited = rows.first().map;
        edited.insert("title_ctrl_visibility", 1);
        QVERIFY(applyRowMap(edited, rows));
        QCOMPARE(rows.first().baseline.value("title_ctrl_visibility").toInt(), 1);
        // A chrome key that the edited map lacks isn't made up in the baseline.
        QVERIFY(!rows.first().baseline.value("window_size").isValid());
        // A map that matches no row is reported with false and adds nothing.
        QVERIFY(!applyRowMap({{"name", "nobody"}, {"extension_id", "zzz"}}, rows));

        // The row's map holds the projection id, which the list entry lacks, so the entry must be
        // found by identity and not by comparing whole maps.
        QVERIFY(removeInstalledRow(rows.first().map, list, rows));
        QCOMPARE(list, MapInfoList{b});
        QCOMPARE(rows.size(), 1);
        // The extension id alone is enough to find both the list entry and its row.
        QVERIFY(removeInstalledRow({{"extension_id", "b"}}, list, rows));
        QVERIFY(list.isEmpty() && rows.isEmpty());
        // Removing the same entry again, now from empty lists, returns false.
        QVERIFY(!removeInstalledRow(a, list, rows));
    }

    void catalogTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("shown");
        // The split is at the hyphen before the version, so "Foo-Bar-2.0.1" keeps the hyphen
        // inside its name.
        QTest::newRow("hyphen in the name") << "Foo-Bar-2.0.1"
                                            << "Foo-Bar"
                                            << "2.0.1"
                                            << "Foo-Bar";
        // Without a version the title is left whole, blanks included, and 0.0.1 stands in for the
        // version. Once there is a version to split off, as in the next row, both parts are
        // trimmed.
        QTest::newRow("no version") << " Plain "
                                    << " Plain "
                                    << "0.0.1"
                                    << " Plain ";
        QTest::newRow("blanks around") << "Name - 1.2 "
                                       << "Name"
                                       << "1.2"
                                       << "Name";
    }
    void catalogTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(QString, shown);
        // The version comes first in the pair. Both parts are strings, so swapping the names would
        // still compile.
        const auto [v, n] = glim_settings_plugin::catalog::splitCatalogTitle(title);
        QCOMPARE(n, name);
        QCOMPARE(v, version);
        QCOMPARE(glim_settings_plugin::catalog::displayName(title), shown);
    }

    void catalogReader()
    {
        using namespace glim_settings_plugin::catalog;
        // An object at the top level and text that isn't JSON both give an empty list, so callers
        // get no separate error from this.
        QVERIFY(parseCatalog("{}").isEmpty());
        QVERIFY(parseCatalog("not json").isEmpty());
        QVERIFY(parseCatalog(QByteArray(kMaxBytes + 1, ' ')).isEmpty());
        const QList<CatalogEntry> entries =
            parseCatalog(R"([["A-1.0","x y"], [], "text", [1, "b", null, "u", "d", "7", "extra"], ["Short"]])");
        // Five elements go in; the empty array and the bare string are dropped, so index 1 below
        // is the entry that starts with the number 1.
        QCOMPARE(entries.size(), 3);
        // The number and the null become empty strings instead of being skipped, so the later
        // fields keep their positions.
        QCOMPARE(entries.at(1).fields, QStringList({"", "b", "", "u", "d", "7"})); // six fields at most
        QCOMPARE(entries.at(1).size(), qint64(7));
        // "Short" has a single field; reading one past its end gives an empty string.
        QCOMPARE(entries.at(2).downloadUrl(), QString());
        // Only entries with four fields carry a version.
        const auto versions =
            catalogVersions(parseCatalog(R"([["Foo-1.0","a","d","u"], ["foo-2.0","a","d","u"], ["Bar-3.0","a"]])"));
        // Keys are lower case, so Foo-1.0 and foo-2.0 fall together and 2.0 remains. Bar has two
        // fields and is left out.
        QCOMPARE(versions.keys(), QStringList{"foo"});
        QCOMPARE(versions.value("foo"), QVersionNumber(2, 0));
        QByteArray many = "[";
        for (int i = 0; i < kMaxEntries + 10; ++i)
            many += (i ? ",[\"e\"]" : "[\"e\"]");
        // Ten entries too many don't void the catalog: it is cut at the limit and the rest is
        // kept.
        QCOMPARE(parseCatalog(many + "]").size(), kMaxEntries);
    }

    void catalogStates_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("rowName");
        QTest::addColumn<QString>("rowVersion");
        QTest::addColumn<QString>("legacyVersion");
        QTest::addColumn<int>("state");
        QTest::newRow("none") << "Foo-1.0"
                              << ""
                              << ""
                              << "" << int(NotInstalled);
        QTest::newRow("numeric versions") << "Foo-1.10.0"
                                          << "foo"
                                          << "1.2.0"
                                          << "" << int(Upgradable);
        // 1.0.0 has one more part than 1.0 and so ranks above it, although the numbers they share
        // are equal.
        QTest::newRow("longer is greater") << "Foo-1.0.0"
                                           << "Foo"
                                           << "1.0"
                                           << "" << int(Upgradable);
        QTest::newRow("same") << "Foo-1.0"
                              << "FOO"
                              << "1.0"
                              << "" << int(Installed);
        QTest::newRow("no version in title") << "Foo"
                                             << "Foo"
                                             << "1.0"
                                             << "" << int(Installed);
        // An empty version on a row counts as installed. An older entry with no version, further
        // down, is upgradable instead, so the two must not be treated alike.
        QTest::newRow("row without version") << "Foo-2.0"
                                             << "Foo"
                                             << ""
                                             << "" << int(Installed);
        // The title's name part is matched against the extension id too; the row's own name is
        // "Other".
        QTest::newRow("by extension id") << "foo.id-2.0"
                                         << "Other"
                                         << "1.0"
                                         << "" << int(Upgradable);
        QTest::newRow("legacy without version") << "Foo-2.0"
                                                << ""
                                                << ""
                                                << "<none>" << int(Upgradable);
        QTest::newRow("legacy newer") << "Foo-2.0"
                                      << ""
                                      << ""
                                      << "3.0" << int(Installed);
    }
    void catalogStates()
    {
        QFETCH(QString, title);
        QFETCH(QString, rowName);
        QFETCH(QString, rowVersion);
        QFETCH(QString, legacyVersion);
        QFETCH(int, state);
        QList<InstalledPluginRow> rows;
        if (!rowName.isEmpty()) {
            InstalledPluginRow r;
            r.id = "foo.id";
            // An empty rowVersion is still stored under its key, unlike the older entry below,
            // whose version key is left out altogether.
            r.map = {{"name", rowName}, {"version", rowVersion}, {"extension_id", "foo.id"}};
            rows << r;
        }
        MapInfoList legacy;
        if (!legacyVersion.isEmpty()) {
            MapInfo m{{"name", "foo"}};
            if (legacyVersion != "<none>")
                m.insert("version", legacyVersion);
            legacy << m;
        }
        QCOMPARE(int(glim_settings_plugin::catalog::installState(title, rows, legacy)), state);
    }

    void requestsAndAddresses()
    {
        using namespace glim_settings_plugin::catalog;
        // Keys are lower case, as catalogVersions() makes them.
        const QMap<QString, QVersionNumber> versions{{"foo", QVersionNumber(2, 0)}};
        // Blocked when the names match regardless of case and the catalog's version isn't newer:
        // 2.0 against 2.0 is blocked, 2.0 against 1.9 may go ahead.
        QVERIFY(isAlreadyInstalled("Foo", "foo", "2.0", versions));
        QVERIFY(!isAlreadyInstalled("Foo", "foo", "1.9", versions));
        QVERIFY(!isAlreadyInstalled("Foo", "foo", "", versions)); // an empty version is older
        // With another name the version plays no part, even a 9.
        QVERIFY(!isAlreadyInstalled("Foo", "bar", "9", versions));
        QVERIFY(isAlreadyInstalled("Short", "short", "0.1", versions)); // not in the versions: blocked
        const QString digest(64, 'a');
        // The accepted form: https, a host and a digest of 64 hex digits. Each line below breaks
        // one of these: the scheme twice, then the host, the length and a character that isn't
        // hex.
        QVERIFY(isInstallable("https://host/p.zip", digest));
        QVERIFY(!isInstallable("http://host/p.zip", digest));
        QVERIFY(!isInstallable("file:///tmp/p.zip", digest));
        QVERIFY(!isInstallable("https:///p.zip", digest));
        QVERIFY(!isInstallable("https://host/p.zip", QString(63, 'a')));
        QVERIFY(!isInstallable("https://host/p.zip", QString(64, 'g')));
    }
};

// The class is declared in this .cpp with Q_OBJECT, so the moc output has to be included after it;
// without that the meta-object code is missing when linking.
GLIM_TEST_CLASS(TestViewersRows)
#include "tst_viewersrows.moc"
