// The property document: ids, and the merge and order rules that let sources arrive in any order.
#include "support/testsupport.h"
#include "viewers/unknown/core/inspectordocument.h"

#include <QTest>

using namespace inspector;

namespace {

// Builds a group with an empty source. The default title "T" is a marker: mergeKeepsIdentity later
// checks that it survives a merge with an untitled group.
Group group(SectionKind kind, const QString& id, QList<GroupChild> children = {}, const QString& title = "T")
{
    Group g(id, title, kind, QString());
    g.children = std::move(children);
    return g;
}

// The label also serves as the key, and the value is the label plus "-value". Order matters only
// to the plug-in test, so other callers leave it at 0.
Row row(const QString& id, const QString& label, ItemKind kind = ItemKind::Plain, int order = 0)
{
    Row r(id, label, label + "-value", QString(), kind, label);
    r.order = order;
    return r;
}

QStringList ids(const InspectorDocument& d)
{
    QStringList out;
    for (const Group& g : d.groups)
        out << g.id;
    return out;
}

// childId reads the id from whichever kind of child it gets, so rows, subgroups, charts and
// remarks can be compared in one list.
QStringList childIds(const Group& g)
{
    QStringList out;
    for (const GroupChild& c : g.children)
        out << childId(c);
    return out;
}

} // namespace

// Qt Test runs the private slots. Where a slot has a partner ending in _data, it runs once for
// each row added there, with QFETCH reading that row's columns.
class TestInspectorDocument : public QObject {
    Q_OBJECT
private slots:
    // The expected ids are lower case, with blanks and underscores turned into dashes. Other
    // special characters become "%" and their code in upper-case hex, and a non-empty parent goes
    // in front with a slash.
    void itemIds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("id");
        QTest::newRow("plain") << "Size"
                               << ""
                               << "size";
        // Blank, underscore and dash all end up as a dash, so the mapping is not reversible: "A_b"
        // and "a b" would share the id "a-b".
        QTest::newRow("blank, dash, underscore") << "A_b c-d"
                                                 << "basic"
                                                 << "basic/a-b-c-d";
        // An unescaped slash would make the name look like a parent and a child, since "/" is what
        // joins the two parts.
        QTest::newRow("slash") << "x/y"
                               << ""
                               << "x%2Fy";
        QTest::newRow("full stop") << "a.b"
                                   << ""
                                   << "a%2Eb";
        // An empty name still gets the separator, so the id differs from the parent's own id
        // "basic".
        QTest::newRow("empty name") << ""
                                    << "basic"
                                    << "basic/";
        QTest::newRow("original location") << "Original location"
                                           << "basic"
                                           << "basic/original-location";
        // The code is the UTF-16 unit 0x2713 written as one four-digit number, not its three UTF-8
        // bytes.
        QTest::newRow("above 0xFF") << QString(QChar(0x2713)) << ""
                                    << "%2713";
        // U+1F600 lies above 0xFFFF, so QString holds it as two units. 0x1F600 - 0x10000 = 0xF600,
        // whose upper ten bits give D83D and lower ten DE00. Each unit is escaped separately.
        QTest::newRow("surrogates one by one") << QString::fromUcs4(U"\U0001F600") << ""
                                               << "%D83D%DE00";
    }
    void itemIds()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, id);
        QCOMPARE(makeItemId(name, parent), id);
    }

    // The order of groups by kind and id, however they arrive.
    void groupOrder_data()
    {
        // Kinds are plain numbers here, cast to SectionKind in the test, so that a number outside
        // 0 to 4 can be tried too.
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QStringList>("arriving");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("kinds in reverse")
            << QList<int>{4, 3, 2, 1, 0} << QStringList{"plugin", "remarks", "viewer", "extended", "basic"}
            << QStringList{"basic", "extended", "viewer", "remarks", "plugin"};
        // With the kind equal, the ids "basic" and "remarks" are ranked first. "x" and "y" have no
        // rank of their own and keep their arrival order, which needs a stable sort.
        QTest::newRow("one kind: basic, remarks, others keep order")
            << QList<int>{2, 2, 2, 2} << QStringList{"x", "remarks", "y", "basic"}
            << QStringList{"basic", "remarks", "x", "y"};
        QTest::newRow("unknown kind after plugin")
            << QList<int>{9, 4} << QStringList{"unknown", "plugin"} << QStringList{"plugin", "unknown"};
    }
    void groupOrder()
    {
        QFETCH(QList<int>, kinds);
        QFETCH(QStringList, arriving);
        QFETCH(QStringList, expected);
        // Delivered one document at a time and all at once, the result is the same.
        InspectorDocument oneByOne, atOnce, incoming;
        // Builds both deliveries from the same groups: each is merged into oneByOne straight away
        // and also collected, still in arrival order, for the single merge into atOnce.
        for (int i = 0; i < kinds.size(); ++i) {
            InspectorDocument single;
            single.groups << group(SectionKind(kinds[i]), arriving[i], {GroupChild(row("r", "r"))});
            mergeDocument(oneByOne, single);
            incoming.groups << single.groups;
        }
        // Kept to show afterwards that the merge sorts only its destination and leaves the order
        // of the incoming groups alone.
        const InspectorDocument before = incoming;
        mergeDocument(atOnce, incoming);
        QCOMPARE(ids(oneByOne), expected);
        QCOMPARE(ids(atOnce), expected);
        QCOMPARE(ids(incoming), ids(before));
    }

    void mergeKeepsIdentity()
    {
        InspectorDocument doc;
        InspectorDocument in;
        Row sub = row("extended/details/a", "A");
        // The subgroup takes the id "extended/x" on purpose, the same as the row added beside it
        // below, so that only the type of child can tell them apart.
        Subgroup sg("extended/x", "X", "src");
        sg.rows << sub;
        in.groups << group(SectionKind::Basic, "basic", {GroupChild(row("basic/n", "Name"))})
                  << group(SectionKind::Basic, "basic",
                           {GroupChild(row("basic/n", "Name2")), GroupChild(row("basic/s", "Size"))})
                  << group(SectionKind::Extended, "extended", {GroupChild(sg), GroupChild(row("extended/x", "X"))});
        mergeDocument(doc, in);
        QCOMPARE(ids(doc), (QStringList{"basic", "extended"}));
        // The second group of the same id merged into the first; its child merged by id.
        QCOMPARE(childIds(doc.groups[0]), (QStringList{"basic/n", "basic/s"}));
        // The later row won: "Name" arrived first, then "Name2" under the same id "basic/n", which
        // replaced the label in place instead of adding a child.
        QCOMPARE(doc.groups[0].children[0].row.label, QStringLiteral("Name2"));
        // A row and a subgroup with the same id stay two children.
        QCOMPARE(doc.groups[1].children.size(), 2);
        // Merging an empty document changes nothing.
        const InspectorDocument copy = doc;
        mergeDocument(doc, InspectorDocument());
        QCOMPARE(ids(doc), ids(copy));
        QCOMPARE(childIds(doc.groups[0]), childIds(copy.groups[0]));
        // A group again with an empty title keeps its title; with another kind it moves to that kind's place.
        InspectorDocument again;
        // Groups are matched by id alone. This one shares "basic" but has kind Plugin, so the
        // existing group takes the new kind and is sorted behind "extended".
        again.groups << group(SectionKind::Plugin, "basic", {}, QString());
        mergeDocument(doc, again);
        QCOMPARE(ids(doc), (QStringList{"extended", "basic"}));
        // Index 1, because the group has just moved there from index 0.
        QCOMPARE(doc.groups[1].title, QStringLiteral("T"));
    }

    // Row merge, field by field.
    void rowMerge_data()
    {
        // The mask has one bit per field: 1 value, 2 exact value, 4 label, 8 key. An empty
        // incoming field normally means "nothing new"; with its bit set it means "clear this". A
        // non-empty field is taken without a bit.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("incomingEmpty");
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<bool>("taken");
        QTest::newRow("empty value kept") << "value" << true << 0u << false;
        QTest::newRow("value replaced") << "value" << false << 0u << true;
        QTest::newRow("empty value forced by mask") << "value" << true << 1u << true;
        QTest::newRow("empty exact kept") << "exact" << true << 0u << false;
        QTest::newRow("empty exact by mask") << "exact" << true << 2u << true;
        QTest::newRow("empty label kept") << "label" << true << 0u << false;
        QTest::newRow("empty label by mask") << "label" << true << 4u << true;
        QTest::newRow("empty key kept") << "key" << true << 0u << false;
        QTest::newRow("empty key by mask") << "key" << true << 8u << true;
    }
    // Only the field under test is emptied. The incoming row otherwise differs from dest in each
    // text, so a mix-up between fields would show in the comparison.
    void rowMerge()
    {
        QFETCH(QString, field);
        QFETCH(bool, incomingEmpty);
        QFETCH(quint32, mask);
        QFETCH(bool, taken);
        Row dest("id", "L", "V", "E", ItemKind::Hash, "K");
        QImage img(2, 2, QImage::Format_ARGB32);
        img.fill(Qt::red);
        dest.image = img;
        dest.order = 5;
        Row in("other", "L2", "V2", "E2", ItemKind::Plain, "K2");
        in.setMask = mask;
        in.order = 1;
        const QString empty;
        if (incomingEmpty) {
            if (field == "value")
                in.value = empty;
            if (field == "exact")
                in.exactValue = empty;
            if (field == "label")
                in.label = empty;
            if (field == "key")
                in.key = empty;
        }
        mergeRow(dest, in);
        const QString got = field == "value"   ? dest.value
                            : field == "exact" ? dest.exactValue
                            : field == "label" ? dest.label
                                               : dest.key;
        const QString was = field == "value" ? "V" : field == "exact" ? "E" : field == "label" ? "L" : "K";
        // What dest holds if the incoming field is taken: the empty string when it was cleared
        // above, otherwise the incoming text ending in 2.
        const QString now = incomingEmpty ? empty
                                          : (field == "value"   ? "V2"
                                             : field == "exact" ? "E2"
                                             : field == "label" ? "L2"
                                                                : "K2");
        QCOMPARE(got, taken ? now : was);
        // Kind Plain keeps a non-zero kind, a null image keeps the image, the order is always taken, the id never.
        QCOMPARE(dest.kind, ItemKind::Hash);
        QCOMPARE(dest.image, img);
        QCOMPARE(dest.order, 1);
        QCOMPARE(dest.id, QStringLiteral("id"));
        // The mask steers this one merge and is not copied. If it stuck to dest, the row would
        // carry an old instruction to clear fields into a later merge.
        QCOMPARE(dest.setMask, 0u);
    }

    void remarkAndChartMerge()
    {
        Remark dest("remarks/note", "/a", "old", false);
        // Remarks need no mask: an empty text replaces "old", so a note can be cleared. An empty
        // path, however, keeps "/a", and the read-only flag is taken over.
        mergeRemark(dest, Remark("x", "", "", true));
        QCOMPARE(dest.path, QStringLiteral("/a"));
        QVERIFY(dest.text.isEmpty());
        QVERIFY(dest.readOnly);
        QCOMPARE(dest.id, QStringLiteral("remarks/note"));
        Chart c("c", "T", ItemKind::Plugin, "k", QImage(1, 1, QImage::Format_RGB32));
        // Charts are replaced outright: an empty title, an empty key and even a null image are
        // taken, whereas a row keeps its image when the incoming one is null. Only the id stays.
        mergeChart(c, Chart("d", "", ItemKind::Plain, "", QImage()));
        QVERIFY(c.title.isEmpty() && c.image.isNull() && c.key.isEmpty());
        QCOMPARE(c.id, QStringLiteral("c"));
    }

    void extendedOrder_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QList<int>>("keys");
        // The keys are 10 for MD5, 20 for SHA-1 however it is spelled, 30 for other hashes and 40
        // for ordinary rows. The last label, "md5", has kind 0 and gets 40, so the label counts
        // only together with the hash kind.
        QTest::newRow("hash rows") << QStringList{"SHA256", "Sha 1", "MD5", "SHA-1", "md5"} << QList<int>{2, 2, 2, 2, 0}
                                   << QList<int>{30, 20, 10, 20, 40};
    }
    void extendedOrder()
    {
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, kinds);
        QFETCH(QList<int>, keys);
        Group g = group(SectionKind::Extended, "extended");
        // Each row's id is its arrival index, so the expected list below reads directly as a
        // reordering of the input.
        for (int i = 0; i < labels.size(); ++i) {
            const GroupChild c(row(QString::number(i), labels[i], ItemKind(kinds[i])));
            QCOMPARE(inspectorOrderKey(c), keys[i]);
            g.children << c;
        }
        // These arrive in nearly the reverse of their expected order, remark before chart and
        // "Details+" before "Details". The titles go through trFileProperty so that they match in
        // whatever language is active.
        g.children << GroupChild(Subgroup("s1", "Other", ""))
                   << GroupChild(Subgroup("s2", trFileProperty("Details") + "+", ""))
                   << GroupChild(Subgroup("s3", trFileProperty("Details"), ""))
                   << GroupChild(Remark("rm", "", "", false))
                   << GroupChild(Chart("ch", "", ItemKind::Plain, "", QImage()));
        InspectorDocument doc, in;
        in.groups << g;
        mergeDocument(doc, in);
        // MD5, the two SHA-1 rows in arrival order, other hashes, other rows, Details, Details+, others, chart, remark.
        QCOMPARE(childIds(doc.groups[0]), (QStringList{"2", "1", "3", "0", "4", "s3", "s2", "s1", "ch", "rm"}));
    }

    void pluginOrderAndRemoval()
    {
        // Order numbers 2, 1, 2, 1 arrive interleaved with a remark. Sorting gives b1, b2 (order
        // 1), then a1, a2 (order 2), each pair in arrival order, with the remark in front of them
        // all.
        Group g = group(SectionKind::Plugin, "plugin");
        g.children << GroupChild(row("a1", "a1", ItemKind::Plugin, 2))
                   << GroupChild(row("b1", "b1", ItemKind::Plugin, 1))
                   << GroupChild(row("a2", "a2", ItemKind::Plugin, 2)) << GroupChild(Remark("rm", "", "", false))
                   << GroupChild(row("b2", "b2", ItemKind::Plugin, 1));
        InspectorDocument doc, in;
        in.groups << group(SectionKind::Basic, "basic", {GroupChild(row("n", "n"))}) << g;
        mergeDocument(doc, in);
        QCOMPARE(childIds(doc.groups[1]), (QStringList{"rm", "b1", "b2", "a1", "a2"}));
        removePluginGroups(doc);
        QCOMPARE(ids(doc), (QStringList{"basic"}));
        // Removing again with no plug-in group left must do nothing, so callers need not check
        // first.
        removePluginGroups(doc);
        QCOMPARE(ids(doc), (QStringList{"basic"}));
    }

    void remarkLookup()
    {
        InspectorDocument doc;
        QVERIFY(!findDocumentRemarkRecord(doc));
        // The remark is the second child, behind a row, so the lookup has to skip children of
        // another type instead of taking the first one.
        doc.groups << group(SectionKind::Remarks, "remarks",
                            {GroupChild(row("r", "r")), GroupChild(Remark("remarks/note", "/p", "t", false))});
        QCOMPARE(findDocumentRemarkRecord(doc)->path, QStringLiteral("/p"));
    }
};

GLIM_TEST_CLASS(TestInspectorDocument)
#include "tst_document.moc"
