// Reading the stored extension registry: which items become references, which are skipped and with which warning,
// and the user state read with them.
#include "support/testsupport.h"

#include "plugins/extensionregistry.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives an item that loads without a warning, so a test can spoil one field and know which one the
// outcome comes from. The default hint 2 is the Control capability, the only one that this
// contract accepts.
QVariantMap userControl(const QString& id, const QVariantList& hints = {2})
{
    return {{"schema_version", 3},
            {"execution_contract", "user_control_v1"},
            {"id", id},
            {"user_control_action", QVariantMap{{"executable", "/usr/bin/tool"},
                                                {"arguments", QStringList{"${input_file}"}},
                                                {"extensions", QStringList{"txt"}}}},
            {"capability_hints", hints}};
}

} // namespace

class TestRegistryReferences : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the test below once for each row added here. The column names must match those
    // it fetches, and an empty warning means that the load must give no warning at all.
    void loadSkipsMalformedItems_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("warning");

        QTest::newRow("valid user control") << QVariantList{userControl("u1")} << QStringList{"u1"} << QString();
        // The bad entry comes first, so getting u2 shows that loading goes on past it rather than
        // stopping there.
        QTest::newRow("not a map") << QVariantList{QString("u1"), userControl("u2")} << QStringList{"u2"}
                                   << "Malformed extension registry item; retaining it for incremental operations.";
        // Contract names are matched with case: the same letters in other case count as an unknown
        // contract, and the item is dropped.
        QVariantMap badContract = userControl("c2");
        badContract["execution_contract"] = "User_Control_V1";
        QTest::newRow("contract in other case")
            << QVariantList{badContract} << QStringList() << "Unknown extension execution contract at id 'c2'.";
        QVariantMap noAction = userControl("u3");
        noAction.remove("user_control_action");
        QTest::newRow("missing action") << QVariantList{noAction} << QStringList()
                                        << "User control extension 'u3' is missing its user control action.";
        // Two equal items still count as a duplicate: the result is one u1, not two, and there is
        // a warning.
        QTest::newRow("duplicate id") << QVariantList{userControl("u1"), userControl("u1")} << QStringList{"u1"}
                                      << "Duplicate extension registry reference id 'u1'; keeping the first record.";
        // Having Control among the hints is not enough. With {2, 0} the additional 0 makes the
        // whole item fail, instead of being dropped from the list.
        QTest::newRow("hints beyond control")
            << QVariantList{userControl("u4", {2, 0})} << QStringList()
            << "User control references require a nonempty executable and only the Control capability, and must "
               "not contain a manifest or legacy payload.";
        // Everything else stays as in the valid item, so the number 4 alone causes the refusal; 3
        // passes in the first row.
        QVariantMap schema4 = userControl("u5");
        schema4["schema_version"] = 4;
        QTest::newRow("future schema") << QVariantList{schema4} << QStringList()
                                       << "Unsupported extension registry schema at id 'u5'.";
        QTest::newRow("legacy payload bad index")
            << QVariantList{QVariantMap{
                   {"schema_version", 2},
                   {"execution_contract", "legacy"},
                   {"id", "l1"},
                   {"legacy_payload",
                    QVariantMap{{"source", "controls_actions"}, {"source_index", -1}, {"data", QVariantMap()}}}}}
            << QStringList()
            << "Legacy references require a valid legacy payload and must not contain a manifest or user control "
               "reference.";
        // An item with neither a schema version nor a contract is still accepted, and without a
        // warning, when it has an id, a package root and a manifest path.
        QTest::newRow("schema 1 canonical")
            << QVariantList{QVariantMap{
                   {"id", "a.b"}, {"package_root", "/p"}, {"manifest_relative_path", "plugin.json"}}}
            << QStringList{"a.b"} << QString();
    }
    // Each row writes its items to a new settings file in its own temporary folder, so no row sees
    // what another stored.
    void loadSkipsMalformedItems()
    {
        QFETCH(QVariantList, items);
        QFETCH(QStringList, ids);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        store.setValue("Plugins/registry", items);
        QStringList warnings;
        QStringList got;
        for (const ExtensionRegistryReference& r : ExtensionReferenceStore(&store, 0).loadReferences(&warnings))
            got << r.id;
        QCOMPARE(got, ids);
        // With no expected warning the list must be empty. Otherwise the expected text must be
        // among the warnings, and others beside it are allowed.
        if (warning.isEmpty())
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('|')));
        else
            QVERIFY2(warnings.contains(warning), qPrintable(warnings.join('|')));
    }

    // Covers the optional keys of one item: known ones fill their own fields, and unknown ones are
    // kept apart rather than lost.
    void stateKeysAreRead()
    {
        QVariantMap item = userControl("u1");
        // Contradicts the enabled key below on purpose. The reference comes out disabled, so
        // status wins over enabled, and its leading space and capital letter do no harm.
        item["status"] = " Disabled";
        item["enabled"] = true;
        // One plain number, which is read back below as the order for Control, the item's only
        // capability.
        item["ordering"] = 5;
        // The map is split on reading: close_after_success goes to the control state, while the
        // unknown keep stays in controlExtra.
        item["control"] = QVariantMap{{"close_after_success", false}, {"keep", 1}};
        item["display_name"] = "Edit";
        item["future_key"] = QStringList{"x"};
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        store.setValue("Plugins/registry", QVariantList{item});
        const QList<ExtensionRegistryReference> refs = ExtensionReferenceStore(&store, 0).loadReferences();
        // A failed comparison leaves the test function here, so first() below is never called on
        // an empty list.
        QCOMPARE(refs.size(), 1);
        const ExtensionRegistryReference& r = refs.first();
        QVERIFY(!r.enabled);
        QCOMPARE(r.capabilityOrdering.value(ExtensionCapability::Control), 5);
        QVERIFY(r.controlState && !r.controlState->closeAfterSuccess);
        QCOMPARE(r.controlExtra, (QVariantMap{{"keep", 1}}));
        QCOMPARE(r.displayName, QString("Edit"));
        QCOMPARE(r.userControlAction->arguments, QStringList{"${input_file}"});
        QCOMPARE(r.extraFields.value("future_key").toStringList(), QStringList{"x"});
    }

    void writesBlockedWhileJournalPending()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        // Made before the journal key is written, so the refusal below shows that the settings are
        // looked at on each check, not just at construction.
        ExtensionReferenceStore registry(&store, 0);
        QVERIFY(registry.checkWritable());
        // The map is empty, yet writes are blocked: the presence of the key is enough, whatever it
        // holds.
        store.setValue("Plugins/package_transaction", QVariantMap());
        QString error;
        QVERIFY(!registry.checkWritable(&error));
        QCOMPARE(error, QString("Plugin package writes are blocked pending recovery."));
    }
};

GLIM_TEST_CLASS(TestRegistryReferences)
#include "tst_registryreferences.moc"
