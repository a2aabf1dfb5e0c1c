// The record helpers: which records clash under one viewer registration name, and the older plug-in map that
// describes a legacy viewer.
#include "support/testsupport.h"

#include "plugins/extensionrecordhelpers.h"
#include "plugins/viewerpresentation.h"

#include <QTest>

// Both types are registered because one data function passes whole lists of records and the other
// passes single ones.
Q_DECLARE_METATYPE(QList<ExtensionRecord>)
Q_DECLARE_METATYPE(ExtensionRecord)

namespace {

// Builds a record that meets the conditions for a name clash: enabled, able to preview and with
// one file extension. Tests then take away one condition at a time.
ExtensionRecord preview(const QString& id, const QString& name, ExecutionContract contract, ExtensionBackend backend)
{
    ExtensionRecord r;
    r.id = id;
    r.name = name;
    r.executionContract = contract;
    r.backend = backend;
    r.capabilities = {ExtensionCapability::Preview};
    r.extensions = {"abc"};
    r.state.enabled = true;
    return r;
}

// A legacy library, which registers its viewer under the record's name.
ExtensionRecord dll(const QString& id, const QString& name)
{
    return preview(id, name, ExecutionContract::Legacy, ExtensionBackend::Dll);
}

// The name is made to differ from the id, so a result shows which of the two was used for
// registration.
ExtensionRecord canonical(const QString& id)
{
    return preview(id, id + " name", ExecutionContract::CanonicalV1, ExtensionBackend::Process);
}

// Turns each conflict into one line: both ids, both names, then the shared viewer name. Spaces are
// kept, since they matter in the expected text. Ids must not contain a comma, because conflicts()
// cuts them out of the line again.
QStringList describe(const QList<ViewerNameConflict>& conflicts)
{
    QStringList out;
    for (const ViewerNameConflict& c : conflicts)
        out << QStringList{c.firstId, c.secondId, c.firstName, c.secondName, c.viewerName}.join(',');
    return out;
}

} // namespace

// The conflict rows go through the three lookup functions, which must agree with each other; the
// map rows compare complete maps; classification() pins down the small predicates and names one by
// one.
class TestRecordHelpers : public QObject {
    Q_OBJECT
private slots:
    void conflicts_data()
    {
        QTest::addColumn<QList<ExtensionRecord>>("records");
        QTest::addColumn<QStringList>("expected");
        // This record and the four after it are all named "View" and each differs from a clashing
        // library in one respect, so a skipped condition would show up as an extra pair in the
        // last row.
        ExtensionRecord disabled = dll("d", "View");
        disabled.state.enabled = false;
        ExtensionRecord noExtensions = dll("e", "View");
        noExtensions.extensions.clear();
        ExtensionRecord noPreview = dll("f", "View");
        noPreview.capabilities = {ExtensionCapability::Property};
        ExtensionRecord convert = preview("g", "View", ExecutionContract::Legacy, ExtensionBackend::Process);
        // The origin is what makes a legacy process record a converter, and a converter has no
        // registration name of its own to clash with.
        convert.legacyOrigin = LegacyOrigin{LegacySource::PluginsLocal, 0, 1};
        ExtensionRecord control = preview("h", "View", ExecutionContract::UserControlV1, ExtensionBackend::Process);

        // Names are compared trimmed, but reported as the records hold them; only the last field
        // is the trimmed name. Three records give each pair once, in list order: a-b, a-c, b-c.
        QTest::newRow("A, B, C share a name")
            << QList<ExtensionRecord>{dll("a", "View"), dll("b", " View"), dll("c", "View ")}
            << QStringList{"a,b,View, View,View", "a,c,View,View ,View", "b,c, View,View ,View"};
        // Two records with the same id are not a conflict, even with equal names. In the next row,
        // "View" and "view" count as different names.
        QTest::newRow("same id twice") << QList<ExtensionRecord>{dll("a", "View"), dll("a", "View")} << QStringList();
        QTest::newRow("case differs") << QList<ExtensionRecord>{dll("a", "View"), dll("b", "view")} << QStringList();
        // A canonical record registers under its id and a library under its name, so "acme"
        // clashes although the two displayed names differ.
        QTest::newRow("canonical id against a library name")
            << QList<ExtensionRecord>{canonical("acme"), dll("b", "acme")} << QStringList{"acme,b,acme name,acme,acme"};
        // Both ids trim to nothing. An empty registration name takes no part, otherwise these two
        // would clash.
        QTest::newRow("blank canonical id") << QList<ExtensionRecord>{canonical(" "), canonical("  ")} << QStringList();
        // Only the first record can take part, and alone it has nothing to clash with.
        QTest::newRow("records that never take part")
            << QList<ExtensionRecord>{dll("a", "View"), disabled, noExtensions, noPreview, convert, control}
            << QStringList();
    }
    // Checks the full list, the first conflict and the set of ids against the same expected lines.
    void conflicts()
    {
        QFETCH(QList<ExtensionRecord>, records);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(collectViewerNameConflicts(records)), expected);
        const std::optional<ViewerNameConflict> first = firstViewerNameConflict(records);
        // No conflict must give an empty optional, and the first one must be the head of the full
        // list, not just some conflict.
        QCOMPARE(first.has_value(), !expected.isEmpty());
        if (first)
            QCOMPARE(describe({*first}).first(), expected.first());
        // The expected ids are taken from the first two fields of each line. For the row with
        // three libraries that gives a, b and c once each, though each id occurs in two pairs.
        QSet<QString> ids;
        for (const QString& line : expected) {
            ids.insert(line.section(',', 0, 0));
            ids.insert(line.section(',', 1, 1));
        }
        QCOMPARE(viewerNameConflictIds(records), ids);
    }

    // Expected maps are complete: a key missing from one of them means the function must not write
    // it.
    void legacyMaps_data()
    {
        QTest::addColumn<ExtensionRecord>("record");
        QTest::addColumn<QVariantMap>("expected");
        // Without a preview invocation the path falls back to the package root, and entry, args
        // and ordering are absent. Version, author and description are written even when empty,
        // while appMinVersion and releaseDate are not.
        ExtensionRecord bare = dll("id.a", "A");
        bare.state.packageRoot = "/pkg";
        QTest::newRow("no preview invocation") << bare
                                               << QVariantMap{{"extension_id", "id.a"},
                                                              {"name", "A"},
                                                              {"type", "dll"},
                                                              {"version", ""},
                                                              {"author", ""},
                                                              {"description", ""},
                                                              {"package_root", "/pkg"},
                                                              {"path", "/pkg"},
                                                              {"formats", QStringList{"abc"}},
                                                              {"enabled", true},
                                                              {"roles", QStringList{"viewer"}}};

        ExtensionRecord conv = preview("id.c", "C", ExecutionContract::Legacy, ExtensionBackend::Process);
        // The 2 here differs from the ordering of 4 set on the invocation below, and the map must
        // carry the 4.
        conv.legacyOrigin = LegacyOrigin{LegacySource::PluginsLocal, 2, 1};
        conv.appMinVersion = "4.1";
        conv.releaseDate = "2024-01-01";
        conv.state.addedAt = 77;
        // Deliberately unrelated to the command's folder: it may appear as package_root but must
        // not influence path.
        conv.state.packageRoot = "/elsewhere";
        ExtensionInvocation inv;
        // A command is split at its last slash: "/tools/conv" becomes path and "run.sh" becomes
        // entry.
        inv.command = "/tools/conv/run.sh";
        // Both spellings of the no-cache placeholder are removed, including the repeated one, and
        // the no_cache key carries the setting instead. Only the input file placeholder is left in
        // args.
        inv.arguments = {"${input_file}", "${no_cache}", "*GLIM_NO_CACHE*", "${no_cache}"};
        inv.noCache = true;
        inv.ordering = 4;
        conv.invocations.insert(ExtensionCapability::Preview, inv);
        // The visibility 1 is copied as it is, and of the window size only the pair 0.6 and 0.7
        // reaches the map.
        conv.state.previewState = ExtensionPreviewState{1, WindowSize{preview_window::Fixed, 0.6, 0.7, 0}};
        QTest::newRow("converter with a command") << conv
                                                  << QVariantMap{{"extension_id", "id.c"},
                                                                 {"name", "C"},
                                                                 {"type", "convert"},
                                                                 {"version", ""},
                                                                 {"author", ""},
                                                                 {"description", ""},
                                                                 {"appMinVersion", "4.1"},
                                                                 {"releaseDate", "2024-01-01"},
                                                                 {"package_root", "/elsewhere"},
                                                                 {"addedAt", qint64(77)},
                                                                 {"path", "/tools/conv"},
                                                                 {"entry", "run.sh"},
                                                                 {"no_cache", true},
                                                                 {"args", QStringList{"${input_file}"}},
                                                                 {"ordering", 4},
                                                                 {"formats", QStringList{"abc"}},
                                                                 {"enabled", true},
                                                                 {"roles", QStringList{"viewer"}},
                                                                 {"title_ctrl_visibility", 1},
                                                                 {"window_size", QVariantList{0.6, 0.7}}};

        ExtensionRecord lib = dll("id.d", "D");
        lib.state.packageRoot = "/pkg";
        // An entry without a command is joined to the package root before it is split: "/pkg" and
        // "bin/view.so" give the path "/pkg/bin" and the entry "view.so".
        ExtensionInvocation libInv;
        libInv.entry = "bin/view.so";
        // Set to show that a library's map has no no_cache key, unlike the converter's.
        libInv.noCache = true;
        lib.invocations.insert(ExtensionCapability::Preview, libInv);
        QTest::newRow("library from the package root")
            << lib << QVariantMap{{"extension_id", "id.d"}, {"name", "D"},
                                  {"type", "dll"},          {"version", ""},
                                  {"author", ""},           {"description", ""},
                                  {"package_root", "/pkg"}, {"path", "/pkg/bin"},
                                  {"entry", "view.so"},     {"args", QStringList()},
                                  {"ordering", 0},          {"formats", QStringList{"abc"}},
                                  {"enabled", true},        {"roles", QStringList{"viewer"}}};

        // With neither command nor root there is no folder to name: path stays in the map as an
        // empty string, while package_root is left out.
        ExtensionRecord rootless = dll("id.e", "E");
        ExtensionInvocation entryOnly;
        entryOnly.entry = "view.so";
        rootless.invocations.insert(ExtensionCapability::Preview, entryOnly);
        // Zero means no time is known for the map's purposes, so addedAt is not written.
        rootless.state.addedAt = 0;
        QTest::newRow("no command, no root") << rootless
                                             << QVariantMap{{"extension_id", "id.e"},
                                                            {"name", "E"},
                                                            {"type", "dll"},
                                                            {"version", ""},
                                                            {"author", ""},
                                                            {"description", ""},
                                                            {"path", ""},
                                                            {"entry", "view.so"},
                                                            {"args", QStringList()},
                                                            {"ordering", 0},
                                                            {"formats", QStringList{"abc"}},
                                                            {"enabled", true},
                                                            {"roles", QStringList{"viewer"}}};
    }
    // Each record is converted once and its map compared in two steps, keys and then values.
    void legacyMaps()
    {
        QFETCH(ExtensionRecord, record);
        QFETCH(QVariantMap, expected);
        const QVariantMap map = legacyViewerMapFromRecord(record);
        // QVariantMap keeps its keys sorted, so the lists compare directly. This step catches
        // surplus keys, which the loop below can't see because it walks only the expected ones.
        QCOMPARE(map.keys(), expected.keys());
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(map.value(it.key()), it.value());
        // The map describes a viewer to the presentation code.
        if (map.contains("type"))
            QVERIFY(isLegacyViewerRecord(map));
    }

    // Follows one record as its origin changes, then compares the names the different kinds of
    // record get.
    void classification()
    {
        ExtensionRecord conv = preview("c", "C", ExecutionContract::Legacy, ExtensionBackend::Process);
        QVERIFY(!isLegacyConvertPreview(conv)); // no origin
        // An origin alone is not enough: kind 2 is refused, and changing nothing but the kind to 1
        // makes the record a converter.
        conv.legacyOrigin = LegacyOrigin{LegacySource::PluginsLocal, 0, 2};
        QVERIFY(!isLegacyConvertPreview(conv));
        conv.legacyOrigin->kind = 1;
        QVERIFY(isLegacyConvertPreview(conv));
        QVERIFY(!isLegacyDllPreview(conv));
        QVERIFY(isLegacyDllPreview(dll("d", "D")));
        // A canonical record is not a legacy library, whatever viewer it offers.
        QVERIFY(!isLegacyDllPreview(canonical("x")));
        QCOMPARE(viewerRegistrationName(dll("d", " D ")), QString("D"));
        // The result is the trimmed id and not the record's name, which here would be " x  name".
        QCOMPARE(viewerRegistrationName(canonical(" x ")), QString("x"));
        // A converter gets an empty registration name although its record is named "C"; the fixed
        // converter name is obtained from the separate function below.
        QCOMPARE(viewerRegistrationName(conv), QString());
        QCOMPARE(legacyConvertViewerName(), QString("Plugin_Convert"));
        // The name taken from the record keeps its spaces, while viewerRegistrationName() trims
        // the same input to "D".
        QCOMPARE(extensionRecordViewerName(dll("d", " D ")), QString(" D "));
    }
};

GLIM_TEST_CLASS(TestRecordHelpers)
#include "tst_recordhelpers.moc"
