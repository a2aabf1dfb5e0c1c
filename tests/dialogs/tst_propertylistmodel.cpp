// The Properties page's list model: its roles, and the drop arithmetic of internal drags over installed (movable)
// and retained (fixed) rows, with the payload read strictly.
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/properties/propertylistmodel.h"

#include <QDataStream>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace CapabilityItemRole;

namespace {

// One letter per row: lower case an installed plug-in, upper case a retained reference.
QList<PropertyListItem> rows(const QString& spec)
{
    // Spaces are skipped and serve only to make a spec readable: "a b" and "ab" give the same two
    // rows.
    QList<PropertyListItem> out;
    for (const QChar c : spec) {
        if (c == QLatin1Char(' '))
            continue;
        PropertyListItem item;
        const bool retained = c.isUpper();
        item.kind = retained ? PropertyItemKind::Retained : PropertyItemKind::Canonical;
        item.key = QString(c);
        item.title = QString(c);
        item.rowId = (retained ? QStringLiteral("retained:") : QStringLiteral("canonical:")) + c;
        item.builtin = false;
        // A retained row is pinned and switched off as well, so these tests see the three
        // properties together and cannot tell which of them makes a row fixed.
        item.pinned = retained;
        item.enabled = !retained;
        out << item;
    }
    return out;
}

// Joins the keys in row order, read through the model. With one letter per key the result has the
// form of a spec without spaces, so a list after a drop can be compared with a string such as
// "bac".
QString order(const PropertyListModel& model)
{
    QString s;
    for (int i = 0; i < model.rowCount(); ++i)
        s += model.index(i).data(ReferenceIdRole).toString();
    return s;
}

// Builds the bytes of a drag by hand, independently of mimeData(). QDataStream writes big-endian
// by default, so row 2 becomes 00 00 00 02; the fixed-width type keeps it at four bytes, and -1
// becomes ff ff ff ff.
QByteArray rowPayload(qint32 row)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << row;
    return bytes;
}

// The type can be replaced to offer a valid payload under a format that the model does not take.
// The caller keeps ownership, since a drop only reads the data.
std::unique_ptr<QMimeData> mime(const QByteArray& payload, const QString& type = PropertyListModel::kMimeType)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(type, payload);
    return data;
}

} // namespace

// No view takes part: the tests pass the model the data, action, row and parent that an item view
// would pass on a drop, which lets them try positions and payloads that are hard to produce with a
// mouse.
class TestPropertyListModel : public QObject {
    Q_OBJECT
private slots:
    void roles()
    {
        PropertyListModel model;
        QList<PropertyListItem> items = rows("a R");
        items[0].description = QStringLiteral("first");
        // A null icon must give no decoration at all, rather than a valid value holding an empty
        // icon.
        items[0].icon = QIcon();
        model.setItems(items);
        model.setDevicePixelRatio(1.5);
        const QModelIndex a = model.index(0);
        const QModelIndex r = model.index(1);
        QCOMPARE(a.data(Qt::DisplayRole).toString(), QStringLiteral("a"));
        QVERIFY(!a.data(Qt::DecorationRole).isValid());
        QCOMPARE(a.data(RowIdRole).toString(), QStringLiteral("canonical:a"));
        QCOMPARE(a.data(DescriptionRole).toString(), QStringLiteral("first"));
        QCOMPARE(a.data(StatusTextRole).toString(), QStringLiteral("Enabled"));
        QCOMPARE(a.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Enabled"));
        // 30 pixels at ratio 1.5 make 45; a width of 0 means that only the height is asked for.
        QCOMPARE(a.data(Qt::SizeHintRole).toSize(), QSize(0, 45));
        QVERIFY(!a.data(OpacityRole).isValid());
        // This row's enabled flag is false too, yet it reads "Unavailable" and not "Disabled":
        // being retained comes first.
        QCOMPARE(r.data(StatusTextRole).toString(), QStringLiteral("Unavailable"));
        QCOMPARE(r.data(FixedRole).toBool(), true);
        QCOMPARE(r.data(OpacityRole).toFloat(), 0.5f);
        // The handle follows builtin, pinned and section: the model never answers the handle role.
        QVERIFY(!a.data(DragHandleRole).isValid());
        QVERIFY(!model.index(5).data(Qt::DisplayRole).isValid());
        // Calling data() on an invalid index never reaches the model, so the model's own check has
        // to be tested by asking it directly.
        QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());

        QCOMPARE(model.flags(a), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        QCOMPARE(model.flags(r), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // The invalid index stands for the list's root. It carries the drop flag, and neither row
        // does.
        QCOMPARE(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
        // The filter takes the drag flag from the row and the drop flag from the root. refusals()
        // checks that a drop made regardless is turned down too.
        model.setFilterActive(true);
        QCOMPARE(model.flags(a), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
        QCOMPARE(model.supportedDropActions(), Qt::MoveAction);
    }

    void enabledForKey()
    {
        PropertyListModel model;
        model.setItems(rows("a b"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setEnabledForKey(QStringLiteral("b"), true);  // already so
        model.setEnabledForKey(QStringLiteral("B"), false); // keys match exactly
        // A new ratio is not announced through dataChanged either, so the count below covers three
        // calls.
        model.setDevicePixelRatio(2.0);
        QCOMPARE(changed.size(), 0);
        model.setEnabledForKey(QStringLiteral("b"), false);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        // The status text, the accessible description and the opacity depend on the enabled flag,
        // so they are announced with it; a view told only of EnabledRole could keep showing old
        // values. The comparison includes the order of the roles.
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(),
                 (QList<int>{EnabledRole, StatusTextRole, Qt::AccessibleDescriptionRole, OpacityRole}));
        QCOMPARE(model.index(1).data(StatusTextRole).toString(), QStringLiteral("Disabled"));
    }

    void payload()
    {
        PropertyListModel model;
        model.setItems(rows("a b c"));
        QCOMPARE(model.mimeTypes(), QStringList{PropertyListModel::kMimeType});
        // The invalid index is skipped and row 2 comes before row 0, so the payload must name row
        // 2. The caller owns the returned object.
        std::unique_ptr<QMimeData> data(model.mimeData({QModelIndex(), model.index(2), model.index(0)}));
        // The first valid index only, big-endian.
        QCOMPARE(data->data(PropertyListModel::kMimeType), QByteArray::fromHex("00000002"));
        // Without a valid index there is still an object, but its payload is empty; drops() shows
        // that such a payload is refused.
        std::unique_ptr<QMimeData> none(model.mimeData({QModelIndex()}));
        QVERIFY(none->data(PropertyListModel::kMimeType).isEmpty());
    }

    // A drop onto an item has row -1 and that item as parent; one between items has the root as
    // parent and the row it goes in front of; one below the list has -1 and the root. The signal
    // holds the old and new ordinal of the dragged row, the new one counted with the row already
    // taken out.
    void drops_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("parentRow"); // -1: the list's root
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<int>>("signal"); // empty: none

        const QList<int> none;
        // A drop onto an item puts the dragged row directly above it.
        QTest::newRow("a onto c") << "abc" << rowPayload(0) << -1 << 2 << true << "bac" << QList<int>{0, 1};
        QTest::newRow("c onto a") << "abc" << rowPayload(2) << -1 << 0 << true << "cab" << QList<int>{2, 0};
        QTest::newRow("a onto b: no move") << "abc" << rowPayload(0) << -1 << 1 << true << "abc" << none;
        QTest::newRow("a below the list") << "abc" << rowPayload(0) << -1 << -1 << true << "bca" << QList<int>{0, 2};
        // Row 3 is the gap after c. Taking a out first moves that gap up by one, so a ends at 2.
        QTest::newRow("a between c and end") << "abc" << rowPayload(0) << 3 << -1 << true << "bca" << QList<int>{0, 2};
        // The gap in front of c is where b already ends, so b would land on its own place.
        QTest::newRow("b between a and c: no move") << "abc" << rowPayload(1) << 2 << -1 << true << "abc" << none;
        QTest::newRow("c between a and b") << "abc" << rowPayload(2) << 1 << -1 << true << "acb" << QList<int>{2, 1};
        // A place that a retained row keeps: accepted, nothing moves, no signal.
        QTest::newRow("b onto R") << "aRb" << rowPayload(2) << -1 << 1 << true << "aRb" << none;
        // The same gap as in the row above, given as a row and not as a parent. Only a comes
        // before it, which makes ordinal 1, and b has that already.
        QTest::newRow("b between a and R") << "aRb" << rowPayload(2) << 1 << -1 << true << "aRb" << none;
        QTest::newRow("a between R and b") << "aRb" << rowPayload(0) << 2 << -1 << true << "aRb" << none;
        // Ordinals count movable rows only.
        QTest::newRow("c between R and b") << "aRbc" << rowPayload(3) << 2 << -1 << true << "aRcb" << QList<int>{2, 1};
        // Without a, only b is movable before c, so the new ordinal is 1 although a ends at row 2.
        // R moves up to row 0, because a fixed row cannot be dragged but does shift when a row
        // above it leaves.
        QTest::newRow("a onto c past R") << "aRbc" << rowPayload(0) << -1 << 3 << true << "Rbac" << QList<int>{0, 1};
        QTest::newRow("b to the end past R")
            << "bRac" << rowPayload(0) << -1 << -1 << true << "Racb" << QList<int>{0, 2};
        // Outside the span of the movable rows.
        QTest::newRow("onto R above the first") << "Rab" << rowPayload(2) << -1 << 0 << false << "Rab" << none;
        QTest::newRow("between rows above the first") << "Rab" << rowPayload(2) << 0 << -1 << false << "Rab" << none;
        // The last movable row is b at 1 and the target R at 2 lies past it, so the drop is
        // refused even though the place above R directly follows b.
        QTest::newRow("onto R below the last") << "abR" << rowPayload(0) << -1 << 2 << false << "abR" << none;
        QTest::newRow("below R after the last") << "abR" << rowPayload(0) << 3 << -1 << false << "abR" << none;
        // A row beyond the end is refused, not clamped to the last place.
        QTest::newRow("row past the list") << "abc" << rowPayload(0) << 5 << -1 << false << "abc" << none;
        // Sources that are no drag of a movable row.
        QTest::newRow("retained source") << "aRb" << rowPayload(1) << -1 << 0 << false << "aRb" << none;
        QTest::newRow("source past the list") << "abc" << rowPayload(7) << -1 << 0 << false << "abc" << none;
        // The payload has the right length here, so the row number itself must be checked against
        // the lower bound.
        QTest::newRow("negative source") << "abc" << rowPayload(-1) << -1 << 0 << false << "abc" << none;
        QTest::newRow("short payload") << "abc" << QByteArray::fromHex("0002") << -1 << 0 << false << "abc" << none;
        QTest::newRow("empty payload") << "abc" << QByteArray() << -1 << 0 << false << "abc" << none;
        // Eight bytes: a payload with more than one row is refused as a whole, and its first row
        // is not used.
        QTest::newRow("two rows") << "abc" << (rowPayload(2) + rowPayload(0)) << -1 << 0 << false << "abc" << none;
        QTest::newRow("one row and a byte") << "abc" << (rowPayload(2) + "x") << -1 << 0 << false << "abc" << none;
    }
    void drops()
    {
        QFETCH(QString, list);
        QFETCH(QByteArray, payload);
        QFETCH(int, row);
        QFETCH(int, parentRow);
        QFETCH(bool, accepted);
        QFETCH(QString, after);
        QFETCH(QList<int>, signal);

        PropertyListModel model;
        model.setItems(rows(list));
        // The spies are created after setItems(), so they count only what the drop does.
        QSignalSpy reordered(&model, &PropertyListModel::sigPropertiesReordered);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        const QModelIndex parent = parentRow < 0 ? QModelIndex() : model.index(parentRow);
        const std::unique_ptr<QMimeData> data = mime(payload);
        // Asked before the drop, because the drop changes the rows. Both calls must agree, or a
        // view would offer a place that then refuses the row, or the reverse.
        QCOMPARE(model.canDropMimeData(data.get(), Qt::MoveAction, row, 0, parent), accepted);
        QCOMPARE(model.dropMimeData(data.get(), Qt::MoveAction, row, 0, parent), accepted);
        QCOMPARE(order(model), after.remove(QLatin1Char(' ')));
        // An empty signal covers refused drops as well as accepted ones that change nothing; in
        // both cases neither signal may go out.
        if (signal.isEmpty()) {
            QCOMPARE(reordered.size(), 0);
            QCOMPARE(moved.size(), 0);
        } else {
            QCOMPARE(reordered.size(), 1);
            QCOMPARE(reordered.at(0).at(0).toInt(), signal.at(0));
            QCOMPARE(reordered.at(0).at(1).toInt(), signal.at(1));
            // The model reports a real row move, which lets views and persistent indexes follow
            // the dragged row.
            QCOMPARE(moved.size(), 1);
        }
    }

    // Every refusal that does not depend on the rows: another type, a copy, the filter.
    void refusals()
    {
        PropertyListModel model;
        model.setItems(rows("abc"));
        QSignalSpy reordered(&model, &PropertyListModel::sigPropertiesReordered);
        const QModelIndex onC = model.index(2);
        QVERIFY(!model.canDropMimeData(nullptr, Qt::MoveAction, -1, 0, onC));
        // The temporary object lives until the end of the full expression, so the raw pointer
        // stays valid during the call.
        QVERIFY(!model.dropMimeData(mime(rowPayload(0), "text/plain").get(), Qt::MoveAction, -1, 0, onC));
        QVERIFY(!model.dropMimeData(mime(rowPayload(0)).get(), Qt::CopyAction, -1, 0, onC));
        model.setFilterActive(true);
        QVERIFY(!model.dropMimeData(mime(rowPayload(0)).get(), Qt::MoveAction, -1, 0, onC));
        model.setFilterActive(false);
        // The call refused two lines earlier, now accepted, which shows that the filter alone was
        // the reason.
        QVERIFY(model.dropMimeData(mime(rowPayload(0)).get(), Qt::MoveAction, -1, 0, onC));
        QCOMPARE(order(model), QStringLiteral("bac"));
        // One signal in all, from the accepted drop; the refused ones sent none.
        QCOMPARE(reordered.size(), 1);
        // A list of retained rows only has nowhere to drop.
        model.setItems(rows("RS"));
        QVERIFY(!model.canDropMimeData(mime(rowPayload(0)).get(), Qt::MoveAction, -1, 0, QModelIndex()));
    }
};

GLIM_TEST_CLASS(TestPropertyListModel)
#include "tst_propertylistmodel.moc"
