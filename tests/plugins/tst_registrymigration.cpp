// The start-up registry migrations over INI stores of older versions that each case writes: markers, moved older
// keys, a resumed run, id collisions, kept ids, the control actions' conversion, and failures that put the store back.
#include "support/testsupport.h"

#include "plugins/extensionreferencestore.h"
#include "plugins/legacysources.h"
#include "plugins/registrymigration.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Carries no extension_id, so a migration has to generate one. The type "dll" is accepted, unlike
// the type "odd" used elsewhere to force recovery entries.
const QVariantMap kViewer{{"type", "dll"},
                          {"name", "Demo"},
                          {"entry", "demo.dll"},
                          {"path", "/opt/demo"},
                          {"formats", QStringList{"dv"}},
                          {"roles", QStringList{"viewer"}}};
// The spaces around the path are deliberate: controlsConversion expects the executable to come out
// as "/usr/bin/editor". Changing any value here also changes the expected rows built from it.
const QVariantMap kAction{{"name", "Edit"},
                          {"path", " /usr/bin/editor "},
                          {"extensions", QStringList{"txt"}},
                          {"arguments", QStringList{"${input_file}"}}};

// A main and a user INI store as an older version left them, reopened from disk as a start-up would.
struct Stores {
    // Declared before the settings so that it is destroyed after them. QSettings may still write
    // on destruction, and the directory has to exist until then.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> main;
    std::unique_ptr<QSettings> user;
    explicit Stores(const QVariantMap& mainKeys, const QVariantMap& userKeys = {})
    {
        {
            // The inner block ends the life of both writers, whose destructors flush their keys to
            // the files before reopen() creates the objects the tests use.
            QSettings m(dir.filePath("main.ini"), QSettings::IniFormat);
            for (auto it = mainKeys.constBegin(); it != mainKeys.constEnd(); ++it)
                m.setValue(it.key(), it.value());
            QSettings u(dir.filePath("user.ini"), QSettings::IniFormat);
            for (auto it = userKeys.constBegin(); it != userKeys.constEnd(); ++it)
                u.setValue(it.key(), it.value());
        }
        reopen();
    }
    // Replaces both objects, so a pointer taken earlier from main.get() or user.get() is dangling
    // afterwards. The cases therefore fetch the pointers anew for each call.
    void reopen()
    {
        main = std::make_unique<QSettings>(dir.filePath("main.ini"), QSettings::IniFormat);
        user = std::make_unique<QSettings>(dir.filePath("user.ini"), QSettings::IniFormat);
    }
    // Copies the main store's keys and values, for comparison before and after a run. An added,
    // removed or altered key makes the two maps differ. The user store is not part of the copy.
    QMap<QString, QVariant> all() const
    {
        QMap<QString, QVariant> m;
        for (const QString& k : main->allKeys())
            m.insert(k, main->value(k));
        return m;
    }
    // Reads the ids through ExtensionReferenceStore instead of the raw list, so the cases also
    // show that migrated entries can be loaded again, in the order it returns them.
    QStringList ids() const
    {
        QStringList out;
        for (const ExtensionRegistryReference& r : ExtensionReferenceStore(main.get(), 0).loadReferences())
            out << r.id;
        return out;
    }
};

// Scope guard that makes saving the registry fail. setRegistryPersistFn hands back the function it
// replaces, and the destructor reinstalls it. Without that, later cases would go on failing to
// save, even after a check that returned early from its slot.
struct FailingFlush {
    RegistryPersistFn previous = setRegistryPersistFn([](QSettings&) { return QSettings::AccessError; });
    ~FailingFlush() { setRegistryPersistFn(previous); }
};

// Builds a registry entry as it looks before the controls conversion: a legacy contract with the
// original action kept under legacy_payload. Index is the action's place in its old list, not its
// place in the registry. Passing schema 3 gives an entry that has the newer version number but
// still the legacy contract.
QVariantMap legacyControlItem(const QString& id, const QVariantMap& data, int index = 0, int schema = 2)
{
    return {{"schema_version", schema},
            {"execution_contract", "legacy"},
            {"id", id},
            {"enabled", true},
            {"display_name", "Edit"},
            {"legacy_payload", QVariantMap{{"source", "controls_actions"}, {"source_index", index}, {"data", data}}}};
}

} // namespace

// Cases that need settings create their own Stores in a new temporary directory, so they do not
// depend on the order in which they run. Qt Test calls a slot once for each row that the slot of
// the same name plus "_data" adds.
class TestRegistryMigration : public QObject {
    Q_OBJECT
private slots:
    void unifiedMarkers_data()
    {
        QTest::addColumn<QVariant>("marker");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        // Markers given as text must still be read as numbers. Any of these values ends the run at
        // once, including 7, which is higher than the markers written by the migrations here.
        for (const char* m : {"2", "3", "7"})
            QTest::newRow(m) << QVariant(m) << int(RegistryMigrationResult::NotNeeded) << QString();
        // Text that is no number gets its own message, whereas 1 and -1 parse and are refused by
        // value, with the number quoted.
        QTest::newRow("abc") << QVariant("abc") << int(RegistryMigrationResult::Failed)
                             << "Invalid unified registry migration marker.";
        QTest::newRow("1") << QVariant(1) << int(RegistryMigrationResult::Failed)
                           << "Unsupported unified registry migration marker 1.";
        QTest::newRow("-1") << QVariant(-1) << int(RegistryMigrationResult::Failed)
                            << "Unsupported unified registry migration marker -1.";
    }
    void unifiedMarkers()
    {
        QFETCH(QVariant, marker);
        // An action waiting to be migrated is present, so an unchanged store shows that the marker
        // alone decided the result.
        Stores s({{"Plugins/schema", marker}, {"Controls/actions", QVariantList{kAction}}});
        const auto before = s.all();
        // Starts non-empty to prove that the migration clears the caller's list even when it
        // returns early.
        QStringList warnings{"stale"};
        QString error;
        // QTEST compares with the current row's column of that name. The enum is stored and
        // compared as int, which needs no metatype of its own.
        QTEST(int(migrateToUnifiedRegistry(s.main.get(), s.user.get(), &warnings, &error)), "result");
        QTEST(error, "error");
        QVERIFY(warnings.isEmpty());
        QCOMPARE(s.all(), before);
    }

    void freshMigration()
    {
        // Older registry key with one canonical item, both legacy lists, the user's action list winning.
        const QVariantMap canonical{{"id", "a.b"}, {"package_root", "/p"}, {"manifest_relative_path", "plugin.json"}};
        // An id already set on an action has to survive the migration. It returns below as ids[3].
        QVariantMap keptAction = kAction;
        keptAction["extension_id"] = "kept.control";
        Stores s({{"Others/extensions_registry", QVariantList{canonical}},
                  {"Others/plugins_added", QVariantList{kViewer, QVariantMap{{"type", "odd"}, {"name", "X"}}}},
                  {"Controls/actions", QVariantList{QVariantMap{{"name", "ignored"}}}}},
                 {{"Controls/actions", QVariantList{keptAction}}});
        QStringList warnings;
        QString error;
        QCOMPARE(migrateToUnifiedRegistry(s.main.get(), s.user.get(), &warnings, &error),
                 RegistryMigrationResult::Migrated);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The one unusable plug-in gives two warnings: first the unknown type, then the note that
        // it was kept for recovery. Both count from zero within Others/plugins_added, hence index
        // 1.
        QCOMPARE(warnings, (QStringList{"Skipping unknown legacy plugin type 'odd' at index 1",
                                        "Legacy plugins_local record at index 1 could not be normalized; retained for "
                                        "recovery."}));
        s.reopen();
        // The older registry key is moved, not copied: its content now lives under
        // Plugins/registry.
        QVERIFY(!s.main->contains("Others/extensions_registry"));
        QCOMPARE(s.main->value("Plugins/schema").toInt(), 2);
        const QStringList ids = s.ids();
        // One canonical entry, two plug-ins and one action make four. The unusable plug-in counts,
        // since it is kept as a recovery entry, and the main store's "ignored" action does not.
        QCOMPARE(ids.size(), 4);
        QCOMPARE(ids[0], QString("a.b"));
        // Only the prefix is checked, because the rest of the id is generated. The recovery id on
        // the next line is predictable: it ends in the source index, 1.
        QVERIFY(ids[1].startsWith("legacy.plugin."));
        QCOMPARE(ids[2], QString("legacy.plugin.invalid.1"));
        QCOMPARE(ids[3], QString("kept.control"));
        // The canonical item was written without a schema_version, so this also shows that older
        // entries are rewritten to schema 2 with the rest.
        QVERIFY(isSchema2Registry(s.main->value("Plugins/registry").toList()));
        QCOMPARE(s.main->value("Others/plugins_added").toList().size(), 2); // left for a resumed run

        // Nothing more to do, and nothing changes.
        const auto after = s.all();
        // The marker from the first run stops the second one. The warning and error arguments may
        // be left out.
        QCOMPARE(migrateToUnifiedRegistry(s.main.get(), s.user.get()), RegistryMigrationResult::NotNeeded);
        QCOMPARE(s.all(), after);
    }

    void emptyStoreGetsEmptyRegistry()
    {
        Stores s({});
        QCOMPARE(migrateToUnifiedRegistry(s.main.get(), s.user.get()), RegistryMigrationResult::Migrated);
        s.reopen();
        QCOMPARE(s.main->value("Plugins/schema").toInt(), 2);
        // The key must exist, not merely read as an empty list: value() on an absent key would
        // also convert to an empty list.
        QVERIFY(s.main->contains("Plugins/registry"));
        QVERIFY(s.main->value("Plugins/registry").toList().isEmpty());
    }

    void resumedRun_data()
    {
        QTest::addColumn<QVariantList>("actionsAfterStop");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("unchanged lists") << QVariantList{kAction} << int(RegistryMigrationResult::Migrated)
                                         << QString();
        QTest::newRow("action added")
            << QVariantList{kAction, QVariantMap{{"name", "New"}, {"path", "/bin/x"}}}
            << int(RegistryMigrationResult::Failed)
            << "Interrupted unified registry migration is missing a Legacy source occurrence.";
        // Same list length and position as the first run but a new name, so only a comparison of
        // content can notice the change.
        QVariantMap edited = kAction;
        edited["name"] = "Edited";
        // The empty error text is a placeholder. The real message contains a generated id, so the
        // slot builds it at run time and recognises this row by its tag.
        QTest::newRow("action edited") << QVariantList{edited} << int(RegistryMigrationResult::Failed) << "";
    }
    // Completes a full migration first, then removes the marker. What remains is a registry
    // without its marker, beside source lists that may have changed. The next run must check the
    // registry against the sources instead of building it again.
    void resumedRun()
    {
        QFETCH(QVariantList, actionsAfterStop);
        QFETCH(QString, error);
        Stores s({{"Controls/actions", QVariantList{kAction}}});
        QCOMPARE(migrateToUnifiedRegistry(s.main.get(), s.user.get()), RegistryMigrationResult::Migrated);
        // Read before the store is altered, because the message for the edited action names this
        // id.
        const QString id = s.ids().value(0);
        // Interrupted before the marker was written.
        s.main->remove("Plugins/schema");
        s.main->setValue("Controls/actions", actionsAfterStop);
        s.main->sync();
        s.reopen();
        const QVariant registry = s.main->value("Plugins/registry");
        QString got;
        QTEST(int(migrateToUnifiedRegistry(s.main.get(), s.user.get(), nullptr, &got)), "result");
        if (QTest::currentDataTag() == QByteArray("action edited")) {
            // Same place in the list, other content: the stored reference no longer matches its candidate.
            QCOMPARE(got, QString("Interrupted unified registry migration does not match Legacy occurrence "
                                  "'%1'.\nInterrupted unified registry migration is missing a Legacy source "
                                  "occurrence.")
                              .arg(id));
        } else {
            QCOMPARE(got, error);
        }
        QCOMPARE(s.main->value("Plugins/registry"), registry); // never rewritten on this path
        // The marker is written only when the resumed run succeeds, which here means that no error
        // text was returned.
        QCOMPARE(s.main->contains("Plugins/schema"), got.isEmpty());
    }

    void collisionsAndFailuresLeaveTheStore_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<int>("how"); // 0 as is, 1 failing flush, 2 pending package transaction
        QTest::addColumn<QString>("error");
        QVariantMap kept = kViewer;
        // The plug-in asks to keep "a.b", the id the canonical entry already holds. The run has to
        // stop instead of renaming either of them.
        kept["extension_id"] = "a.b";
        const QVariantMap canonical{{"id", "a.b"}, {"package_root", "/p"}, {"manifest_relative_path", "plugin.json"}};
        QTest::newRow("id collision") << QVariantMap{{"Plugins/registry", QVariantList{canonical}},
                                                     {"Others/plugins_added", QVariantList{kept}}}
                                      << 0 << "Legacy extension id collides with an existing id 'a.b'.";
        // The sources are valid, so the failure comes only at saving. The unchanged store then
        // shows that values set before the flush were taken back.
        QTest::newRow("flush fails") << QVariantMap{{"Controls/actions", QVariantList{kAction}}} << 1
                                     << "Failed to save extension registry.";
        QTest::newRow("transaction pending")
            << QVariantMap{{"Controls/actions", QVariantList{kAction}}, {"Plugins/package_transaction", "x"}} << 2
            << "Plugin package writes are blocked pending recovery.";
        // Raw indexes count every stored item: 0 is a valid schema-1 entry, 1 a schema-2 entry, 2
        // plain text and 3 a schema-1 entry with a blank package_root. Items 2 and 3 give a line
        // each. Items 0 and 1 already make the list mixed, which gives the last line. The general
        // line comes first.
        QTest::newRow("mixed and malformed")
            << QVariantMap{{"Plugins/registry", QVariantList{canonical, QVariantMap{{"schema_version", 2}}, "text",
                                                             QVariantMap{{"id", "x"}, {"package_root", " "}}}}}
            << 0
            << "Unified registry contains malformed or unsupported records.\nMalformed unified registry item at raw "
               "index 2.\nMalformed schema-1 unified registry item at raw index 3 (id 'x').\nUnified registry must "
               "not mix schema-1 and schema-2 records.";
        QTest::newRow("source of text") << QVariantMap{{"Controls/actions", "oops"}} << 0
                                        << "Legacy source 'Controls/actions' has an unsupported stored type.";
    }
    void collisionsAndFailuresLeaveTheStore()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(int, how);
        Stores s(keys);
        const auto before = s.all();
        // Installed only for value 1. Value 2 needs no code, since the row's keys already contain
        // the pending transaction. The pointer restores the real flush even if a comparison leaves
        // the slot early.
        std::unique_ptr<FailingFlush> failing(how == 1 ? new FailingFlush : nullptr);
        QString error;
        QStringList warnings{"stale"};
        QCOMPARE(migrateToUnifiedRegistry(s.main.get(), s.user.get(), &warnings, &error),
                 RegistryMigrationResult::Failed);
        QTEST(error, "error");
        // Whatever the reason for the failure, the main store must hold the same keys and values
        // as before the call.
        QCOMPARE(s.all(), before);
    }

    // Works on lists in memory, without a store. The function edits the items in place and returns
    // its problems, so an empty result means success.
    void keptIdsWrittenIntoItems()
    {
        MapInfoList plugins{kViewer, QVariantMap{{"type", "odd"}}};
        QVariantMap kept = kAction;
        kept["extension_id"] = " mine ";
        MapInfoList controls{kept};
        QVERIFY(migrateLegacyPluginItems(plugins, controls).isEmpty());
        QVERIFY(plugins[0].value("extension_id").toString().startsWith("legacy.plugin."));
        // An item of unknown type is left without an id, and this does not count as a problem.
        QVERIFY(!plugins[1].contains("extension_id"));
        // A kept id is trimmed: " mine " is written back as "mine".
        QCOMPARE(controls[0].value("extension_id").toString(), QString("mine"));

        MapInfoList none;
        // The first action has no id and would get one if the list were valid. Because the other
        // two share "mine", nothing is written at all, so the list still equals its copy, and the
        // pair is reported once.
        MapInfoList clash{kAction, kept, kept};
        const MapInfoList before = clash;
        QCOMPARE(migrateLegacyPluginItems(none, clash),
                 QStringList{"Duplicate preserved extension_id 'mine' detected"});
        QCOMPARE(clash, before);
    }

    void legacySources()
    {
        // Collects the messages of all four reads and is compared once at the end. The two
        // expected lines therefore also show that the missing source and the overridden one added
        // none.
        QStringList errors;
        Stores missing({});
        // An absent source is valid and gives an empty list. This differs from a source with the
        // wrong type, which gives no value and an error.
        QCOMPARE(readLegacySource(missing.main.get(), missing.user.get(), "Others/plugins_added", &errors),
                 MapInfoList());
        // The user's list replaces the main one, it is not merged: two actions in main and one
        // entry in user give just that one entry.
        Stores both({{"Controls/actions", QVariantList{kAction, kAction}}},
                    {{"Controls/actions", QVariantList{kViewer}}});
        QCOMPARE(readLegacySource(both.main.get(), both.user.get(), "Controls/actions", &errors), MapInfoList{kViewer});
        Stores text({{"Controls/actions", "words"}});
        QVERIFY(!readLegacySource(text.main.get(), text.user.get(), "Controls/actions", &errors));
        // One item that is not a map rejects the whole list, even though the three others are
        // usable. The index in the message, 2, is the position in the stored list.
        Stores nonMap({{"Controls/actions", QVariantList{kAction, kAction, "x", kAction}}});
        QVERIFY(!readLegacySource(nonMap.main.get(), nonMap.user.get(), "Controls/actions", &errors));
        QCOMPARE(errors, (QStringList{"Legacy source 'Controls/actions' has an unsupported stored type.",
                                      "Legacy source 'Controls/actions' has a non-map item at raw index 2."}));

        QStringList warnings;
        const QVariantMap odd{{"type", "odd"}, {"name", " "}};
        // Three identical viewers stay three references, as duplicates are not merged. With the
        // odd plug-in and the action that makes five. The plug-ins come first, so refs[3] is the
        // odd one and refs[4] the action.
        const QList<ExtensionRegistryReference> refs =
            buildLegacyReferences({kViewer, kViewer, kViewer, odd}, {kAction}, &warnings, &errors);
        QCOMPARE(refs.size(), 5);
        const ExtensionRegistryReference& recovery = refs[3];
        QCOMPARE(recovery.id, QString("legacy.plugin.invalid.3"));
        // The stored name is blank, so the recovery entry shows its id instead.
        QCOMPARE(recovery.displayName, recovery.id);
        QCOMPARE(recovery.capabilityHints, QSet<ExtensionCapability>{ExtensionCapability::Preview});
        QCOMPARE(recovery.legacyPayload->data, odd);
        QCOMPARE(warnings, (QStringList{"Skipping unknown legacy plugin type 'odd' at index 3",
                                        "Legacy plugins_local record at index 3 could not be normalized; retained for "
                                        "recovery."}));
        const ExtensionRegistryReference& action = refs[4];
        QCOMPARE(action.legacyPayload->source, LegacySource::ControlsActions);
        // Indexes start again for each source: the action is fifth in the result but first in its
        // own list.
        QCOMPARE(action.legacyPayload->sourceIndex, 0);
        QCOMPARE(action.capabilityOrdering.keys(), QList<ExtensionCapability>{ExtensionCapability::Control});
        // The key combines source and source index, so a plug-in and an action both at index 0 do
        // not share one.
        QCOMPARE(legacyOccurrenceKey(*action.legacyPayload), QString("2:0"));
        QVERIFY(legacyReferencesMatch(action, action));
        ExtensionRegistryReference changed = action;
        changed.legacyPayload->data["name"] = "Other";
        QVERIFY(!legacyReferencesMatch(action, changed));
        // Starts again from the original so that the contract is the only difference. The
        // arguments are also swapped, as a mismatch must be found from either side.
        changed = action;
        changed.executionContract = ExecutionContract::CanonicalV1;
        QVERIFY(!legacyReferencesMatch(changed, action));

        // An empty list does not count as schema 2, while a version stored as the text "2" does.
        QVERIFY(!isSchema2Registry({}));
        QVERIFY(isSchema2Registry({QVariantMap{{"schema_version", "2"}}}));
        // A missing version is treated as schema 1, so an empty map is malformed. A version that
        // cannot be read, such as "x", does not fall under this check.
        QVERIFY(isMalformedSchema1Item({}));
        QVERIFY(!isMalformedSchema1Item({{"schema_version", "x"}}));
        // A package_root of spaces counts as missing, even with all the other fields filled.
        QVERIFY(isMalformedSchema1Item(
            {{"schema_version", 1}, {"id", "a"}, {"package_root", " "}, {"manifest_relative_path", "p"}}));
    }

    void markerWriteAndSnapshot()
    {
        // The registry holds a bare number, which is no valid entry. Writing the marker does not
        // depend on the registry's content.
        Stores s({{"Plugins/registry", QVariantList{1}}});
        QString error;
        {
            // The block limits the failure to the first write. After it the real flush is back and
            // the same call succeeds with 3.
            FailingFlush failing;
            QVERIFY(!persistMigrationMarker(s.main.get(), 2, &error));
            QCOMPARE(error, QString("Failed to persist the unified registry migration marker."));
        }
        error.clear();
        QVERIFY(persistMigrationMarker(s.main.get(), 3, &error));
        QVERIFY(error.isEmpty());
        s.reopen();
        QCOMPARE(s.main->value("Plugins/schema").toInt(), 3);
        // Both flags are false, meaning that neither key existed in the snapshot. Restoring must
        // then remove the keys, not store them as empty values.
        restoreRegistrySnapshot(s.main.get(), false, {}, false, {});
        s.reopen();
        QVERIFY(!s.main->contains("Plugins/registry"));
        QVERIFY(!s.main->contains("Plugins/schema"));
    }

    void controlsMarkers_data()
    {
        QTest::addColumn<QVariant>("marker");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("3") << QVariant(3) << int(RegistryMigrationResult::NotNeeded) << QString();
        QTest::newRow("x") << QVariant("x") << int(RegistryMigrationResult::Failed)
                           << "Invalid unified registry migration marker.";
        // An invalid QVariant stands for no marker at all. The slot checks for it and leaves the
        // key out.
        QTest::newRow("absent") << QVariant() << int(RegistryMigrationResult::Failed)
                                << "Controls migration requires a Schema 2 registry (marker 2).";
        // The controls migration refuses markers above 3, whereas the unified one treats higher
        // markers as already done.
        QTest::newRow("4") << QVariant(4) << int(RegistryMigrationResult::Failed)
                           << "Future unified registry schema markers are unsupported.";
    }
    void controlsMarkers()
    {
        QFETCH(QVariant, marker);
        QVariantMap keys{{"Plugins/registry", QVariantList{legacyControlItem("c", kAction)}}};
        if (marker.isValid())
            keys.insert("Plugins/schema", marker);
        Stores s(keys);
        const auto before = s.all();
        QString error;
        QTEST(int(migrateControlsToRegistry(s.main.get(), nullptr, &error)), "result");
        QTEST(error, "error");
        QCOMPARE(s.all(), before);
    }

    void controlsConversion_data()
    {
        QTest::addColumn<QVariantList>("registry");
        QTest::addColumn<QVariantList>("after");
        QTest::addColumn<QStringList>("warnings");

        // The expected entry is derived from the input: the payload goes, and insert() with a map
        // overwrites schema_version and execution_contract and adds the new keys. The id, enabled
        // flag and display name must stay as they were.
        QVariantMap converted = legacyControlItem("c", kAction);
        converted.remove("legacy_payload");
        converted.insert({{"schema_version", 3},
                          {"execution_contract", "user_control_v1"},
                          {"capability_hints", QVariantList{2}},
                          {"user_control_action", QVariantMap{{"executable", "/usr/bin/editor"},
                                                              {"arguments", QStringList{"${input_file}"}},
                                                              {"extensions", QStringList{"txt"}}}}});
        QTest::newRow("converted") << QVariantList{legacyControlItem("c", kAction)} << QVariantList{converted}
                                   << QStringList();
        QVariantMap oneText = kAction;
        // Arguments stored as a single text become one argument. The text is not split at the
        // space, so "-a b" is a list of one.
        oneText["arguments"] = "-a b";
        QVariantMap oneTextAfter = converted;
        // toMap() returns a copy, so the nested map is taken out, changed and put back.
        QVariantMap action = oneTextAfter["user_control_action"].toMap();
        action["arguments"] = QStringList{"-a b"};
        oneTextAfter["user_control_action"] = action;
        QTest::newRow("arguments as one text")
            << QVariantList{legacyControlItem("c", oneText)} << QVariantList{oneTextAfter} << QStringList();

        QVariantMap blankPath = kAction;
        // A path of spaces leaves no executable to run, which turns the action into a recovery
        // entry instead of failing the migration.
        blankPath["path"] = "  ";
        // The index is the entry's position in the registry, 4, not the source_index in its
        // payload, which is 0. The replacement for the blank id ends in the same number.
        const QString recovery4 = "Controls action record at index 4 could not be migrated; retained for recovery.";
        QVariantMap recovered = legacyControlItem(" ", blankPath);
        recovered.remove("legacy_payload");
        // A recovery entry loses its arguments and extensions too, although the source action had
        // both. The diagnostic stored with it is the same text as the warning.
        recovered.insert(
            {{"schema_version", 3},
             {"execution_contract", "user_control_v1"},
             {"id", "legacy.control.recovery.4"},
             {"capability_hints", QVariantList{2}},
             {"diagnostics", QStringList{recovery4}},
             {"user_control_action",
              QVariantMap{{"executable", ""}, {"arguments", QStringList()}, {"extensions", QStringList()}}}});
        // The four entries that are not maps keep their value and place, which is what makes the
        // action's index 4. Each gives one identical warning, listed after the recovery message.
        QTest::newRow("recovery with blank id at 4")
            << QVariantList{1, 2, 3, "four", legacyControlItem(" ", blankPath)}
            << QVariantList{1, 2, 3, "four", recovered}
            << QStringList{recovery4, "Malformed extension registry item; retaining it for incremental operations.",
                           "Malformed extension registry item; retaining it for incremental operations.",
                           "Malformed extension registry item; retaining it for incremental operations.",
                           "Malformed extension registry item; retaining it for incremental operations."};
        // A plug-in entry with index -1 and no data is not an action, so it has to come through
        // unchanged, still with schema_version 2 and without a warning. The slot nevertheless
        // expects the marker to advance to 3.
        QVariantMap pluginsLocal = legacyControlItem("p", QVariantMap(), -1);
        QVariantMap payload = pluginsLocal["legacy_payload"].toMap();
        payload["source"] = "plugins_local";
        pluginsLocal["legacy_payload"] = payload;
        QTest::newRow("nothing to rewrite keeps malformed plug-in item")
            << QVariantList{pluginsLocal} << QVariantList{pluginsLocal} << QStringList();
    }
    void controlsConversion()
    {
        QFETCH(QVariantList, registry);
        Stores s({{"Plugins/schema", 2}, {"Plugins/registry", registry}});
        QStringList warnings;
        QString error;
        QCOMPARE(migrateControlsToRegistry(s.main.get(), &warnings, &error), RegistryMigrationResult::Migrated);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTEST(warnings, "warnings");
        s.reopen();
        QTEST(s.main->value("Plugins/registry").toList(), "after");
        QCOMPARE(s.main->value("Plugins/schema").toInt(), 3);
        // The new marker makes a second run a no-op, so converted entries are not processed twice.
        QCOMPARE(migrateControlsToRegistry(s.main.get()), RegistryMigrationResult::NotNeeded);
    }

    void controlsFailuresLeaveTheStore_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<bool>("failFlush");
        QTest::addColumn<QString>("error");
        const QVariantList registry{legacyControlItem("c", kAction)};
        // Marker 2 is present in all rows, so the failures come from later checks and not from the
        // marker.
        QTest::newRow("transaction pending")
            << QVariantMap{{"Plugins/schema", 2}, {"Plugins/registry", registry}, {"Plugins/package_transaction", 1}}
            << false << "Plugin package writes are blocked pending recovery.";
        QTest::newRow("flush fails") << QVariantMap{{"Plugins/schema", 2}, {"Plugins/registry", registry}} << true
                                     << "Failed to save extension registry.";
        // The first entry converts without trouble when alone, as the row "converted" shows. The
        // second has version 3 but still a legacy contract, and the run ends in a verification
        // error. The first must then stay unconverted as well.
        QTest::newRow("schema 3 legacy control left")
            << QVariantMap{{"Plugins/schema", 2},
                           {"Plugins/registry",
                            QVariantList{legacyControlItem("c", kAction), legacyControlItem("d", kAction, 1, 3)}}}
            << false << "Unified registry write verification failed.";
        QTest::newRow("not a list") << QVariantMap{{"Plugins/schema", 2}, {"Plugins/registry", "x"}} << false
                                    << "Unified registry must be stored as a QVariantList.";
    }
    void controlsFailuresLeaveTheStore()
    {
        QFETCH(QVariantMap, keys);
        Stores s(keys);
        const auto before = s.all();
        QFETCH(bool, failFlush);
        std::unique_ptr<FailingFlush> failing(failFlush ? new FailingFlush : nullptr);
        QStringList warnings{"stale"};
        QString error;
        QCOMPARE(migrateControlsToRegistry(s.main.get(), &warnings, &error), RegistryMigrationResult::Failed);
        QTEST(error, "error");
        // A failed run must also clear warnings left over from an earlier call, so that the error
        // is all the caller sees.
        QVERIFY(warnings.isEmpty());
        QCOMPARE(s.all(), before);
    }
};

// The moc include below has to remain, because a class with Q_OBJECT defined in a .cpp file needs
// its generated code compiled into the same file.
GLIM_TEST_CLASS(TestRegistryMigration)
#include "tst_registrymigration.moc"
