// The stored form of registry references read and written back, and the store's fold-in, gate and undo.
#include "support/testsupport.h"

#include "plugins/extensionreferencestore.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The same text is expected as a load warning and as a stored diagnostic, so it is kept in one
// place.
const QString kMalformedOverrides = QStringLiteral("Malformed extension overrides; using Manifest defaults.");

// Builds a complete schema 2 item in the form the serializer writes, so it serves both as input
// and as the expected result. For "a.b" the package root is "/p/a.b".
QVariantMap canonical(const QString& id, const QVariantMap& extra = {})
{
    QVariantMap m{
        {"schema_version", 2},
        {"execution_contract", "canonical_v1"},
        {"id", id},
        {"manifest_reference", QVariantMap{{"package_root", "/p/" + id}, {"manifest_relative_path", "plugin.json"}}},
        {"enabled", true},
        {"addedAt", 0}};
    // The extras go in last and replace a default of the same key, as with enabled set to false. A
    // nested map is replaced whole, not merged.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Reads one stored item the way the store does and writes it back; no value when the item is not accepted.
std::optional<QVariantMap> roundTrip(const QVariantMap& item, QStringList* warnings, QString* error,
                                     ExtensionRegistryReference* out = nullptr)
{
    // Parsing settles schema, contract and payload, the state keys follow, and validation judges
    // the filled reference before it is written. An item can thus be refused at two points, while
    // faulty state keys only add warnings.
    ExtensionRegistryReference ref;
    if (!parseRegistryReference(item, ref, error))
        return std::nullopt;
    readRegistryStateKeys(item, ref, warnings);
    if (!validateRegistryReference(ref, error))
        return std::nullopt;
    // Set only for an accepted item, so after a refusal the caller's reference is as it was.
    if (out)
        *out = ref;
    return serializeRegistryReference(ref);
}

// Replaces the settings flush for the life of the object.
struct FailingFlush {
    // Kept so that the destructor can put back the function that was in use, which matters because
    // a failing check leaves a test early.
    RegistryPersistFn previous;
    FailingFlush()
    {
        // The store sees an access error whatever the settings hold, so a failed save can be
        // tested without touching file permissions.
        previous = setRegistryPersistFn([](QSettings&) { return QSettings::AccessError; });
    }
    ~FailingFlush() { setRegistryPersistFn(previous); }
};

// Counts the settings flushes for the life of the object; each still flushes.
struct CountedFlush {
    // Restored on destruction, like in FailingFlush. Nested objects must end in reverse order,
    // which scopes give by themselves.
    RegistryPersistFn previous;
    int count = 0;
    CountedFlush()
    {
        // The installed function holds this object's address, so the object must stay in place
        // until its destructor runs; a copy would not receive the counts.
        previous = setRegistryPersistFn([this](QSettings& s) {
            ++count;
            s.sync();
            return s.status();
        });
    }
    ~CountedFlush() { setRegistryPersistFn(previous); }
};

} // namespace

// Works from the single item outwards: the reading, checking and writing of one stored item, then
// the merging of references into the stored list, then the conditions under which the store writes
// at all and what it restores when a write fails. Tests that use settings get a fresh file in
// their own temporary folder.
class TestReferenceStore : public QObject {
    Q_OBJECT
private slots:
    // A row with an error text expects no written form, so its last column is an empty map that is
    // not compared. Warnings are compared as a whole list, in order.
    void storedFormRoundTrip_data()
    {
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QVariantMap>("written");

        // The oldest form has flat keys and neither schema nor contract. It is read as canonical,
        // its two path keys move into manifest_reference, and enabled and addedAt get their
        // defaults.
        QTest::newRow("schema 1 becomes schema 2")
            << QVariantMap{{"id", "a.b"}, {"package_root", "/p"}, {"manifest_relative_path", "plugin.json"}}
            << QString() << QStringList()
            << QVariantMap{{"schema_version", 2},
                           {"execution_contract", "canonical_v1"},
                           {"id", "a.b"},
                           {"manifest_reference",
                            QVariantMap{{"package_root", "/p"}, {"manifest_relative_path", "plugin.json"}}},
                           {"enabled", true},
                           {"addedAt", 0}};
        // A number stored as text is accepted and written back as a number.
        QVariantMap textSchema = canonical("a.b");
        textSchema["schema_version"] = "2";
        QTest::newRow("schema as text") << textSchema << QString() << QStringList() << canonical("a.b");
        // The values lie below the range, above it and outside numbers altogether. All three give
        // the same error, which names the id so that the item can be found.
        for (const QVariant& bad : {QVariant(0), QVariant(4), QVariant("two")}) {
            QVariantMap m = canonical("a.b");
            m["schema_version"] = bad;
            QTest::newRow(qPrintable("schema " + bad.toString()))
                << m << "Unsupported extension registry schema at id 'a.b'." << QStringList() << QVariantMap();
        }
        // The contract must match exactly: a different case or a leading space is an error. The
        // status key, tested further down, is more tolerant.
        for (const QString& contract : {QString("Canonical_V1"), QString(" canonical_v1")}) {
            QVariantMap m = canonical("a.b");
            m["execution_contract"] = contract;
            QTest::newRow(qPrintable("contract '" + contract + "'"))
                << m << "Unknown extension execution contract at id 'a.b'." << QStringList() << QVariantMap();
        }
        // Used on both sides of the user control rows, so those rows also show that the action
        // itself comes back unchanged.
        const QVariantMap action{
            {"executable", "/bin/tool"}, {"arguments", QStringList{"x"}}, {"extensions", QStringList{"txt"}}};
        // Schema 2 is still read for user controls but written as 3, with enabled and addedAt
        // filled in.
        QTest::newRow("user control schema 2 written as 3") << QVariantMap{{"schema_version", 2},
                                                                           {"execution_contract", "user_control_v1"},
                                                                           {"id", "u"},
                                                                           {"user_control_action", action},
                                                                           {"capability_hints", QVariantList{2}}}
                                                            << QString() << QStringList()
                                                            << QVariantMap{{"schema_version", 3},
                                                                           {"execution_contract", "user_control_v1"},
                                                                           {"id", "u"},
                                                                           {"user_control_action", action},
                                                                           {"capability_hints", QVariantList{2}},
                                                                           {"enabled", true},
                                                                           {"addedAt", 0}};
        // A hint stored as the text "2" is read as the number and written back as 2.
        QVariantMap hintsAsText{{"schema_version", 3},
                                {"execution_contract", "user_control_v1"},
                                {"id", "u"},
                                {"user_control_action", action},
                                {"capability_hints", QVariantList{"2"}}};
        QTest::newRow("hint written as text") << hintsAsText << QString() << QStringList()
                                              << QVariantMap{{"schema_version", 3},
                                                             {"execution_contract", "user_control_v1"},
                                                             {"id", "u"},
                                                             {"user_control_action", action},
                                                             {"capability_hints", QVariantList{2}},
                                                             {"enabled", true},
                                                             {"addedAt", 0}};
        // Hints are read as numbers, not as names, so the word "control" does not give the Control
        // capability and validation refuses the item. The row added above keeps its own copy of
        // the map and is not affected.
        hintsAsText["capability_hints"] = QVariantList{"control"};
        QTest::newRow("hint word reads as preview")
            << hintsAsText
            << "User control references require a nonempty executable and only the Control capability, and must not "
               "contain a manifest or legacy payload."
            << QStringList() << QVariantMap();
        // An executable of one space counts as empty. The hint is correct here, so the executable
        // alone causes the refusal.
        QTest::newRow("user control empty executable")
            << QVariantMap{{"schema_version", 3},
                           {"execution_contract", "user_control_v1"},
                           {"id", "u"},
                           {"user_control_action", QVariantMap{{"executable", " "}}},
                           {"capability_hints", QVariantList{2}}}
            << "User control references require a nonempty executable and only the Control capability, and must not "
               "contain a manifest or legacy payload."
            << QStringList() << QVariantMap();
        const QVariantMap legacyBase{{"schema_version", 2}, {"execution_contract", "legacy"}, {"id", "l"}};
        const QString badPayload = "Legacy extension 'l' has an invalid legacy payload.";
        // Three ways to break a payload: no source_index, a list in place of the data map, and a
        // source in the wrong case. They share one error text.
        for (const QVariantMap& payload :
             {QVariantMap{{"source", "controls_actions"}, {"data", QVariantMap()}},
              QVariantMap{{"source", "controls_actions"}, {"source_index", 0}, {"data", QVariantList()}},
              QVariantMap{{"source", "Controls_Actions"}, {"source_index", 0}, {"data", QVariantMap()}}}) {
            QVariantMap m = legacyBase;
            m["legacy_payload"] = payload;
            // Size and source together keep the row names apart: 2controls_actions,
            // 3controls_actions and 3Controls_Actions.
            QTest::newRow(
                qPrintable("bad payload " + QString::number(payload.size()) + payload.value("source").toString()))
                << m << badPayload << QStringList() << QVariantMap();
        }
        // A key the store does not know survives a round trip, so data it does not understand is
        // not lost. A top-level executable on a canonical item is dropped instead.
        QTest::newRow("unknown keys kept, executable dropped")
            << canonical("a.b", {{"future", QVariantList{1, "x"}}, {"executable", "/bin/x"}}) << QString()
            << QStringList() << canonical("a.b", {{"future", QVariantList{1, "x"}}});
        // The status is trimmed and lowercased, and it overrides the enabled key: " DISABLED "
        // with enabled true is written as disabled and false.
        QTest::newRow("status decides enabled")
            << canonical("a.b", {{"status", " DISABLED "}, {"enabled", true}}) << QString() << QStringList()
            << canonical("a.b", {{"status", "disabled"}, {"enabled", false}});
        // A status that is not a known word becomes "unknown", and the extension is then disabled
        // rather than left on.
        QTest::newRow("unknown status") << canonical("a.b", {{"status", 2}}) << QString() << QStringList()
                                        << canonical("a.b", {{"status", "unknown"}, {"enabled", false}});
        // The default addedAt is removed so that the older spelling is the only source. The value
        // 77 is written under addedAt, and added_at disappears.
        QVariantMap addedAt = canonical("a.b", {{"added_at", 77}});
        addedAt.remove("addedAt");
        QTest::newRow("added_at") << addedAt << QString() << QStringList() << canonical("a.b", {{"addedAt", 77}});
        // A single ordering value is spread over the three capabilities, so 5 becomes 5 under "0",
        // "1" and "2", and the old key goes.
        QTest::newRow("ordering") << canonical("a.b", {{"ordering", 5}}) << QString() << QStringList()
                                  << canonical("a.b",
                                               {{"capability_ordering", QVariantMap{{"0", 5}, {"1", 5}, {"2", 5}}}});
        // A key that is not a number is dropped. A number such as 7 is kept, even though it lies
        // outside the three capabilities of the row above.
        QTest::newRow("capability_ordering keys")
            << canonical("a.b", {{"capability_ordering", QVariantMap{{"1", 3}, {"7", 1}, {"x", 9}}}}) << QString()
            << QStringList() << canonical("a.b", {{"capability_ordering", QVariantMap{{"1", 3}, {"7", 1}}}});
        // Overrides that cannot be read are ignored but written back as they were, with the reason
        // added, so the user's data is not destroyed by reading it.
        QTest::newRow("overrides as text")
            << canonical("a.b", {{"overrides", "junk"}}) << QString() << QStringList{kMalformedOverrides}
            << canonical("a.b", {{"overrides", "junk"}, {"diagnostics", QStringList{kMalformedOverrides}}});
        // Names are case-sensitive, so "Preview" is unknown while "preview" is valid, and
        // "control" fails for holding text in place of a list. QMap sorts its keys with uppercase
        // first, which gives the order of the two warnings.
        const QVariantMap args{{"Preview", QStringList{"a"}}, {"control", "one"}, {"preview", QStringList{"b"}}};
        const QStringList argWarnings{"Unknown capability 'Preview' argument override; using Manifest default.",
                                      "Malformed control argument override; using Manifest default."};
        // The faulty entries are ignored in use but stay in the written map next to the valid one.
        QTest::newRow("argument overrides")
            << canonical("a.b", {{"overrides", QVariantMap{{"arguments", args}}}}) << QString() << argWarnings
            << canonical("a.b", {{"overrides", QVariantMap{{"arguments", args}}}, {"diagnostics", argWarnings}});
        QTest::newRow("extensions override and extra key")
            << canonical("a.b", {{"overrides", QVariantMap{{"extensions", QStringList{"md"}}, {"k", 1}}}}) << QString()
            << QStringList()
            << canonical("a.b", {{"overrides", QVariantMap{{"extensions", QStringList{"md"}}, {"k", 1}}}});
        // The older chrome_visibility is written as title_ctrl_visibility. Without a window size
        // the item still loads, with a warning and 1.0 written.
        QTest::newRow("chrome_visibility without size")
            << canonical("a.b", {{"chrome_visibility", 1}}) << QString()
            << QStringList{"Invalid window size for extension a.b; using Auto."}
            << canonical("a.b", {{"title_ctrl_visibility", 1}, {"window_size", 1.0}});
        // A visibility of 2 is written as 0, and unlike the window size this gives no warning.
        QTest::newRow("title_ctrl_visibility 2")
            << canonical("a.b", {{"title_ctrl_visibility", 2}, {"window_size", 1.0}}) << QString() << QStringList()
            << canonical("a.b", {{"title_ctrl_visibility", 0}, {"window_size", 1.0}});
        // The flag falls back to its default for use, but the stored map keeps both the bad value
        // and the unknown key.
        const QVariantMap badControl{{"close_after_success", "no"}, {"k", 1}};
        QTest::newRow("control with bad flag")
            << canonical("a.b", {{"control", badControl}}) << QString()
            << QStringList{"Invalid close_after_success for extension a.b; using default true."}
            << canonical("a.b", {{"control", badControl}});
        QTest::newRow("control false") << canonical("a.b", {{"control", QVariantMap{{"close_after_success", false}}}})
                                       << QString() << QStringList()
                                       << canonical("a.b", {{"control", QVariantMap{{"close_after_success", false}}}});
        // An empty control map carries no information and is not written back, whereas a control
        // value of the wrong type, tested next, is kept with a warning.
        QTest::newRow("control empty") << canonical("a.b", {{"control", QVariantMap()}}) << QString() << QStringList()
                                       << canonical("a.b");
        QTest::newRow("control not a map") << canonical("a.b", {{"control", 3}}) << QString()
                                           << QStringList{"Malformed control state for extension a.b; using defaults."}
                                           << canonical("a.b", {{"control", 3}});
        // A legacy payload key on a canonical item is ignored and dropped. That is milder than
        // validation, which refuses a reference in memory holding both.
        QTest::newRow("canonical with legacy payload")
            << canonical("a.b", {{"legacy_payload", QVariantMap()}}) << QString() << QStringList() << canonical("a.b");
    }
    void storedFormRoundTrip()
    {
        QFETCH(QVariantMap, item);
        QFETCH(QString, error);
        QFETCH(QStringList, warnings);
        QFETCH(QVariantMap, written);
        QStringList gotWarnings;
        QString gotError;
        const std::optional<QVariantMap> out = roundTrip(item, &gotWarnings, &gotError);
        // An accepted item leaves the error null, and QCOMPARE treats a null and an empty QString
        // as equal.
        QCOMPARE(gotError, error);
        QCOMPARE(gotWarnings, warnings);
        // A result must be present exactly when no error is expected, so a refusal without a text
        // fails as well.
        QCOMPARE(out.has_value(), error.isEmpty());
        if (out)
            QCOMPARE(*out, written);
    }

    void validationRules()
    {
        ExtensionRegistryReference user;
        user.id = "u";
        user.executionContract = ExecutionContract::UserControlV1;
        // The action is present but has no executable. This separates a blank action from an
        // absent one.
        user.userControlAction = UserControlAction{};
        user.capabilityHints = {ExtensionCapability::Control};
        QVERIFY(!validateRegistryReference(user));
        // A diagnostic marks the reference as one held for recovery, so the blank action may be
        // stored instead of being lost. It does not excuse the second capability added below.
        user.diagnostics << "kept for recovery";
        QVERIFY(validateRegistryReference(user));
        user.capabilityHints = {ExtensionCapability::Control, ExtensionCapability::Preview};
        QVERIFY(!validateRegistryReference(user));

        // No contract is set, so this also shows that a new reference is canonical by default.
        ExtensionRegistryReference canon;
        canon.id = "c";
        canon.packageRoot = "/p";
        canon.manifestRelativePath = "plugin.json";
        QVERIFY(validateRegistryReference(canon));
        // A reference carries the data of one contract only: a legacy payload on a canonical
        // reference is refused, and so is a package root on a legacy one further down.
        canon.legacyPayload = LegacyPayload{LegacySource::PluginsLocal, 0, {}};
        QVERIFY(!validateRegistryReference(canon));

        ExtensionRegistryReference legacy;
        legacy.id = "l";
        legacy.executionContract = ExecutionContract::Legacy;
        legacy.legacyPayload = LegacyPayload{LegacySource::PluginsLocal, 0, {}};
        QVERIFY(validateRegistryReference(legacy));
        legacy.packageRoot = "/p";
        QVERIFY(!validateRegistryReference(legacy));
    }

    void resetOverridesDropStoredText()
    {
        ExtensionRegistryReference ref;
        QStringList warnings;
        // The reference is taken from a real read, because the unreadable text has to be
        // remembered in it for the rest of the test to mean anything.
        QVERIFY(roundTrip(canonical("a.b", {{"overrides", "junk"}}), &warnings, nullptr, &ref));
        // Resetting one key removes the whole stored text, since plain text has no other keys to
        // preserve.
        ref.clearedOverrideKeys.insert("extensions");
        QVERIFY(!serializeRegistryReference(ref).contains("overrides"));
    }

    void overrideTextsJoinDiagnosticsOnce()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        settings.setValue("Plugins/registry", QVariantList{canonical("a.b", {{"overrides", "junk"}})});
        ExtensionReferenceStore store(&settings, 0);
        // Each round writes back what it has just read. The bad text stays stored, so the warning
        // returns on every load, but the diagnostic it adds must not be repeated in the list.
        for (int round = 0; round < 3; ++round) {
            QStringList warnings;
            const QList<ExtensionRegistryReference> refs = store.loadReferences(&warnings);
            QCOMPARE(refs.size(), 1);
            QCOMPARE(warnings, QStringList{kMalformedOverrides});
            QCOMPARE(refs.first().diagnostics, QStringList{kMalformedOverrides});
            QVERIFY(store.upsertReference(refs.first()));
        }
    }

    // The rows share one change, made in foldIn(): a reference "a.a" that is disabled. They differ
    // in what is stored before it and compare the raw list afterwards, order included.
    void foldIn_data()
    {
        QTest::addColumn<QVariantList>("stored");
        QTest::addColumn<QStringList>("loadWarnings");
        QTest::addColumn<QVariantList>("after");

        QVariantMap a = canonical("a.a", {{"added_at", 5}, {"display_name", "Old"}, {"future", 1}});
        a.remove("addedAt");
        // What the merge leaves behind: the older added_at stays next to the new addedAt, the
        // unknown key stays, and display_name goes.
        QVariantMap aChanged = a;
        aChanged.insert({{"enabled", false}, {"addedAt", 5}});
        aChanged.remove("display_name");
        // Its values differ from the first item's on purpose. If the store took addedAt from this
        // one, the result would hold 1 instead of 5.
        QVariantMap aSecond = canonical("a.a", {{"enabled", true}, {"addedAt", 1}});
        QTest::newRow("keeps non-maps and later duplicates")
            << QVariantList{42, a, aSecond}
            << QStringList{"Malformed extension registry item; retaining it for incremental operations.",
                           "Duplicate extension registry reference id 'a.a'; keeping the first record."}
            << QVariantList{42, aChanged, aSecond};
        const QVariantMap schema1{{"id", "a.a"}, {"package_root", "/p/a.a"}, {"manifest_relative_path", "plugin.json"}};
        // The nested form is added while the flat keys remain, so the merged item holds the path
        // in both forms. A plain round trip, by contrast, drops the flat ones.
        QVariantMap schema1After = canonical("a.a", {{"enabled", false}});
        schema1After.insert({{"package_root", "/p/a.a"}, {"manifest_relative_path", "plugin.json"}});
        QTest::newRow("schema 1 keeps its keys")
            << QVariantList{schema1} << QStringList() << QVariantList{schema1After};
        // A reference without a stored counterpart goes to the end, leaving the existing order
        // alone.
        QTest::newRow("new reference appended")
            << QVariantList{canonical("b.b")} << QStringList()
            << QVariantList{canonical("b.b"), canonical("a.a", {{"enabled", false}})};
        // Ids are compared by case in the store, so "A.a" and "a.a" are two references.
        QTest::newRow("ids differ in case") << QVariantList{canonical("A.a")} << QStringList()
                                            << QVariantList{canonical("A.a"), canonical("a.a", {{"enabled", false}})};
    }
    void foldIn()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QStringList, loadWarnings);
        QFETCH(QVariantList, after);
        QTemporaryDir dir;
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        settings.setValue("Plugins/registry", stored);
        ExtensionReferenceStore store(&settings, 0);
        QStringList warnings;
        store.loadReferences(&warnings);
        QCOMPARE(warnings, loadWarnings);
        // The reference is built from scratch rather than changed after loading, so the test
        // decides what it knows of the stored item.
        ExtensionRegistryReference ref;
        ref.id = "a.a";
        ref.packageRoot = "/p/a.a";
        ref.manifestRelativePath = "plugin.json";
        ref.enabled = false;
        // addedAt and the unknown keys are carried over from the loaded reference with this id.
        // Without a match the defaults stay, which gives the addedAt of 0 in the appended rows.
        for (const ExtensionRegistryReference& r : store.loadReferences())
            if (r.id == ref.id)
                ref.addedAt = r.addedAt, ref.extraFields = r.extraFields;
        // Preset so that the check below proves a successful write clears the text instead of
        // leaving an old one.
        QString error = "stale";
        QVERIFY2(store.upsertReference(ref, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(store.rawItems(), after);
    }

    void clearedOverrideFoldsIntoStoredMap()
    {
        // Two overrides are stored, an extension list and the arguments of one capability, and the
        // reference clears both.
        const QVariantList stored{
            canonical("a.a", {{"overrides", QVariantMap{{"extensions", QStringList{"md"}},
                                                        {"arguments", QVariantMap{{"preview", QStringList{"x"}}}}}}})};
        // It has no overrides of its own. The cleared keys are what tells a deliberate reset apart
        // from a reference that has nothing to say about them.
        ExtensionRegistryReference ref;
        ref.id = "a.a";
        ref.packageRoot = "/p/a.a";
        ref.manifestRelativePath = "plugin.json";
        ref.clearedOverrideKeys = {"extensions"};
        ref.clearedArgumentKeys = {"preview"};
        // The merge works on plain lists without settings. Once "preview" is gone the arguments
        // map is empty, and with "extensions" gone too the whole overrides key is removed.
        const std::optional<QVariantList> merged = ExtensionReferenceStore::mergeReferences(stored, {ref}, {});
        QVERIFY(merged);
        QVERIFY(!merged->first().toMap().contains("overrides"));
        // The same id is both updated and removed, and removal wins.
        const std::optional<QVariantList> removed = ExtensionReferenceStore::mergeReferences(stored, {ref}, {"a.a"});
        QVERIFY(removed && removed->isEmpty());
    }

    void writeGateAndFailures()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        ExtensionReferenceStore store(&settings, 0);
        ExtensionRegistryReference ref;
        ref.id = "a.a";
        ref.packageRoot = "/p";
        ref.manifestRelativePath = "plugin.json";
        QString error;

        QVERIFY(store.loadReferences().isEmpty());
        // Removing an unknown id is a failure with a text, not a silent success.
        QVERIFY(!store.removeReference(u"a.a", &error));
        QCOMPARE(error, QString("Extension was not found in the canonical registry."));
        {
            // A failed first write must leave the key absent, as before, rather than an empty
            // list.
            FailingFlush failing;
            QVERIFY(!store.upsertReference(ref, &error));
            QCOMPARE(error, QString("Failed to save extension registry."));
            QVERIFY(!settings.contains("Plugins/registry"));
        }
        QVERIFY(store.upsertReference(ref, &error));
        const QVariantList one = store.rawItems();
        QCOMPARE(one.size(), 1);
        {
            // The same failure with a list already stored: the earlier list has to be back in the
            // settings, without "b.b".
            FailingFlush failing;
            ExtensionRegistryReference other = ref;
            other.id = "b.b";
            QVERIFY(!store.upsertReference(other, &error));
            QCOMPARE(store.rawItems(), one);
        }

        // An entry under this key means that a package change is unfinished, and the store refuses
        // writes while it is present.
        settings.setValue("Plugins/package_transaction", QVariantMap{{"id", 1}});
        const QString blocked = "Plugin package writes are blocked pending recovery.";
        error.clear();
        // An empty update has nothing to write, so it succeeds even while blocked. Replacing the
        // list with an empty one, tested below, would erase it and is refused.
        QVERIFY(store.upsertReferences({}, &error));
        QVERIFY(!store.upsertReference(ref, &error));
        QCOMPARE(error, blocked);
        QVERIFY(!store.removeReference(u"a.a", &error));
        QCOMPARE(error, blocked);
        QVERIFY(!store.replaceAll({}, &error));
        QCOMPARE(store.rawItems(), one);
        settings.remove("Plugins/package_transaction");

        // Built with 1 in place of 0, this store reports success for replaceAll() but leaves the
        // settings alone, which the other store confirms.
        ExtensionReferenceStore readOnly(&settings, 1);
        QVERIFY(readOnly.replaceAll({}, &error));
        QCOMPARE(store.rawItems(), one);
        // The checks on the input still apply without writing: an unknown id and two references
        // with one id in a single call both fail.
        QVERIFY(!readOnly.removeReference(u"x.x", &error));
        QVERIFY(!readOnly.upsertReferences({ref, ref}, &error));
        QCOMPARE(error, QString("Duplicate extension registry reference id 'a.a'."));

        // Removal takes out every item with the id, not just the first, and leaves the non-map
        // item in place: of three items, 7 remains.
        settings.setValue("Plugins/registry", QVariantList{one.first(), one.first(), 7});
        QVERIFY(store.removeReference(u"a.a", &error));
        QCOMPARE(store.rawItems(), QVariantList{7});
    }

    // A write of what is stored already sets and flushes nothing. "What is stored" is the stored form, type for type:
    // a value QVariant calls equal but of another type (1 for true, 2.0 for 2, "" for a null text) is written.
    void writeOfTheStoredItemsFlushesNothing_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<int>("flushes");
        QTest::newRow("the same") << QVariant(true) << QVariant(true) << 0;
        QTest::newRow("the same list") << QVariant(QStringList{"a", ""}) << QVariant(QStringList{"a", ""}) << 0;
        QTest::newRow("another value") << QVariant(true) << QVariant(false) << 1;
        QTest::newRow("1 for true") << QVariant(true) << QVariant(1) << 1;
        QTest::newRow("2.0 for 2") << QVariant(2) << QVariant(2.0) << 1;
        // A null and an empty QString compare equal, so only a stricter check than QVariant's own
        // tells them apart.
        QTest::newRow("empty for null text") << QVariant(QString()) << QVariant(QString("")) << 1;
        QTest::newRow("list for text list") << QVariant(QStringList{"a"}) << QVariant(QVariantList{"a"}) << 1;
    }
    void writeOfTheStoredItemsFlushesNothing()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, written);
        QFETCH(int, flushes);
        QTemporaryDir dir;
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        ExtensionReferenceStore store(&settings, 0);
        QString error = "stale";
        // This write comes before the counter is installed, so the count covers the second write
        // alone. The 7 shows that items that are not maps take part in the comparison.
        QVERIFY(store.saveRawItems({canonical("a.a", {{"x", stored}}), 7}, &error));
        QVERIFY(error.isEmpty());

        CountedFlush counted;
        error = "stale";
        const QVariantList items{canonical("a.a", {{"x", written}}), 7};
        // A skipped write still reports success and clears the error, so callers need not tell the
        // two cases apart.
        QVERIFY(store.saveRawItems(items, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(counted.count, flushes);
        const QVariant now = store.rawItems().value(0).toMap().value("x");
        // The type is compared separately because 1 and true are equal as QVariant values, and the
        // check on the value would pass with the old type still stored.
        QCOMPARE(now.metaType(), written.metaType());
        QCOMPARE(now, written);
        // Nothing stored yet: written, however it compares.
        settings.remove("Plugins/registry");
        // With the key gone, reading gives an empty list just as the new value does. The save must
        // still flush once, so that the key exists afterwards.
        QVERIFY(store.saveRawItems({}, &error));
        QCOMPARE(counted.count, flushes + 1);
        QVERIFY(settings.contains("Plugins/registry"));
    }
};

// As Q_OBJECT is used inside a .cpp file, the .moc include has to follow the complete class.
GLIM_TEST_CLASS(TestReferenceStore)
#include "tst_referencestore.moc"
