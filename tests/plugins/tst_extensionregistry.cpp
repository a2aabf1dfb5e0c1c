// The resolved registry: a list that fails validation never replaces the content (every bad record named, in
// order), and the records of one capability come in the user's order, equal orderings keeping the registry order.
#include "support/testsupport.h"

#include "plugins/extensionregistry.h"

#include <QTest>

namespace {

// Builds records in memory and checks ExtensionRegistry against QtTest data tables. One pair of
// slots gives the same list to setRecords and to the static validator and expects the same verdict
// and errors from both; the other reads the records of one capability by value and through
// pointers and expects one order. Orders are compared as lists of ids. A test slot runs once per
// row of its _data slot and builds a new registry each time, so no row sees another's records.
ExtensionRecord record(const QString& id, QHash<ExtensionCapability, int> orderings, bool enabled = true)
{
    ExtensionRecord r;
    r.id = id;
    r.state.enabled = enabled;
    // Each ordering yields both a capability and its invocation; an empty hash leaves the record
    // with neither.
    for (auto it = orderings.cbegin(); it != orderings.cend(); ++it) {
        r.capabilities.insert(it.key());
        ExtensionInvocation inv;
        inv.ordering = it.value();
        r.invocations.insert(it.key(), inv);
    }
    return r;
}

QStringList ids(const QList<ExtensionRecord>& records)
{
    QStringList out;
    for (const ExtensionRecord& r : records)
        out << r.id;
    return out;
}

} // namespace

class TestExtensionRegistry : public QObject {
    Q_OBJECT
private slots:
    void setRecordsIsAllOrNothing_data()
    {
        QTest::addColumn<QStringList>("incoming");
        QTest::addColumn<QStringList>("errors");
        // Ids compare by case, so "x" and "X" are no duplicates, and " y " is accepted and must
        // come back with its spaces.
        QTest::newRow("valid") << QStringList{"x", "X", " y "} << QStringList{};
        QTest::newRow("one blank among good ones")
            << QStringList{"x", "  ", "z"} << QStringList{"Extension ID must not be empty."};
        // Blank ids are reported as empty, one error each, and not as duplicates of one another.
        QTest::newRow("three empty ids") << QStringList{"", " ", "\t"}
                                         << QStringList{"Extension ID must not be empty.",
                                                        "Extension ID must not be empty.",
                                                        "Extension ID must not be empty."};
        // Errors follow list positions: "a" repeats at index 2, the blank is at 3, "a" repeats
        // again at 4. The first "a" is not reported.
        QTest::newRow("duplicate, then blank")
            << QStringList{"a", "b", "a", "", "a"}
            << QStringList{"Duplicate extension ID: a", "Extension ID must not be empty.", "Duplicate extension ID: a"};
    }
    void setRecordsIsAllOrNothing()
    {
        QFETCH(QStringList, incoming);
        QFETCH(QStringList, errors);
        ExtensionRegistry registry;
        // Earlier content lets the test tell a refused list from an emptied registry.
        QVERIFY(registry.setRecords({record("old.one", {}), record("old.two", {})}));
        QList<ExtensionRecord> list;
        for (const QString& id : incoming)
            list << record(id, {{ExtensionCapability::Preview, 0}});
        // The leftover entry must vanish even on success: the error list is replaced, not appended
        // to.
        QStringList got{"stale"};
        QCOMPARE(registry.setRecords(list, &got), errors.isEmpty());
        QCOMPARE(got, errors);
        const QStringList kept{"old.one", "old.two"};
        QCOMPARE(ids(registry.records()), errors.isEmpty() ? incoming : kept);
        QStringList validated{"stale"};
        QCOMPARE(ExtensionRegistry::validateExtensionRecords(list, &validated), errors.isEmpty());
        QCOMPARE(validated, errors);
    }

    // The order table: by ordering, stable among equals, a record without the capability's invocation at 0,
    // disabled records only when asked for.
    void orderByCapability_data()
    {
        QTest::addColumn<int>("capability");
        QTest::addColumn<bool>("includeDisabled");
        QTest::addColumn<QStringList>("expected");
        // The orderings are c -2, a 0, e 0 and b 7, with a before e because it was set first. The
        // disabled d, also 0, falls between them in the next row.
        QTest::newRow("preview, enabled")
            << int(ExtensionCapability::Preview) << false << QStringList{"c", "a", "e", "b"};
        QTest::newRow("preview, all") << int(ExtensionCapability::Preview) << true
                                      << QStringList{"c", "a", "d", "e", "b"};
        // Only part of the expected order: the test body appends "e", whose Control ordering is 9.
        QTest::newRow("control") << int(ExtensionCapability::Control) << false << QStringList{"b", "a"};
        QTest::newRow("property: none") << int(ExtensionCapability::Property) << true << QStringList{};
    }
    void orderByCapability()
    {
        QFETCH(int, capability);
        QFETCH(bool, includeDisabled);
        QFETCH(QStringList, expected);
        ExtensionRecord e = record("e", {{ExtensionCapability::Control, 9}});
        e.capabilities.insert(ExtensionCapability::Preview); // no Preview invocation: ordering 0
        ExtensionRegistry registry;
        QVERIFY(
            registry.setRecords({record("a", {{ExtensionCapability::Preview, 0}, {ExtensionCapability::Control, 5}}),
                                 record("b", {{ExtensionCapability::Preview, 7}, {ExtensionCapability::Control, 1}}),
                                 record("c", {{ExtensionCapability::Preview, -2}}),
                                 record("d", {{ExtensionCapability::Preview, 0}}, false), e}));
        // "e" is also a control with ordering 9, but disabled-free: it follows "a".
        if (capability == int(ExtensionCapability::Control))
            expected << "e";
        const auto cap = ExtensionCapability(capability);
        QCOMPARE(ids(registry.recordsForCapability(cap, includeDisabled)), expected);
        QStringList viaPointers;
        for (const ExtensionRecord* r : registry.recordPointersForCapability(cap, includeDisabled))
            viaPointers << r->id;
        QCOMPARE(viaPointers, expected);
    }
};

GLIM_TEST_CLASS(TestExtensionRegistry)
#include "tst_extensionregistry.moc"
