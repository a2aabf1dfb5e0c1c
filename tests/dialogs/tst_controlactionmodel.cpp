// The Controls list model: where a dragged row lands among pinned rows (headers, built-in, retained, the action being
// composed), which payloads and drops it refuses, its flags and roles, and its enabled updates.
#include "support/testsupport.h"

#include "settingsdialog/controls/controlactionlistmodel.h"

#include <QDataStream>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {
using Kind = ControlActionItemKind;

// "S:hdr B:open c:a R:x u:b N:new": kind letter and title per row (S section, B built-in, c plug-in control, R
// retained, u custom action, N the action being composed), flagged as the Controls page fills them.
QList<ControlActionListItem> rowsOf(const QString& layout)
{
    // Tokens are cut at spaces, so a title can't contain one. Empty parts are skipped, which means
    // at(0) below has a character to read.
    QList<ControlActionListItem> rows;
    for (const QString& token : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        ControlActionListItem r;
        // Skips the letter and the colon without checking the colon: "c:a" gives the title "a",
        // which is also the key unless a case below clears it.
        r.title = token.mid(2);
        r.key = r.title;
        switch (token.at(0).toLatin1()) {
        case 'S':
            r.kind = Kind::Section;
            r.section = r.pinned = true;
            r.key.clear();
            break;
        case 'B':
            r.kind = Kind::Builtin;
            r.builtin = r.pinned = true;
            break;
        case 'c':
            r.kind = Kind::Canonical;
            r.showHandle = true;
            break;
        case 'R':
            r.kind = Kind::Retained;
            r.pinned = true;
            break;
        case 'u':
            r.kind = Kind::Custom;
            r.showHandle = true;
            break;
        // The action being composed gets neither pinned nor showHandle here, yet the drop cases
        // expect it to stay put and flagsPerRow expects it not to be draggable. The kind has to be
        // enough for that.
        case 'N':
            r.kind = Kind::NewAction;
            r.key.clear();
            break;
        }
        // Taken from the title after the switch, so headers and the composed action still have a
        // row id although their keys are empty.
        r.rowId = r.title;
        rows << r;
    }
    return rows;
}

// Reduces the model to its order, in the same space-separated form as the expected strings. Two
// rows with equal titles could not be told apart, so the layouts keep titles unique.
QString titles(const ControlActionListModel& m)
{
    QStringList out;
    for (const ControlActionListItem& r : m.items())
        out << r.title;
    return out.join(QLatin1Char(' '));
}

// Puts raw bytes under the model's type without going through mimeData(), which allows payloads of
// a wrong length. The caller owns the result.
QMimeData* payload(const QByteArray& bytes)
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(ControlActionListModel::kMimeType), bytes);
    return mime;
}

// QDataStream writes big-endian by default, so row 3 becomes the four bytes 00 00 00 03. The
// parameter has to stay qint32, because the stream writes as many bytes as the type has.
QByteArray rowBytes(qint32 row)
{
    QByteArray b;
    QDataStream(&b, QIODevice::WriteOnly) << row;
    return b;
}

// Rows 5, 7 and 8 (a, b, c) are the movable ones. Several tests address this layout by fixed row
// numbers, so a token added or removed here shifts their sources, targets and expected flags.
const QString kPage = QStringLiteral("S:hb B:open B:reveal B:nav S:hc c:a R:x u:b u:c N:new");
} // namespace

// Each slot fills its own model, so no order between tests matters. Qt Test runs a slot ending in
// _data first and then calls its partner once per row of that table.
class TestControlActionModel : public QObject {
    Q_OBJECT
private slots:
    // Rows of kPage: 0 hb, 1 open, 2 reveal, 3 nav, 4 hc, 5 a, 6 x, 7 b, 8 c, 9 new.
    void dropArithmetic_data()
    {
        // Row and parent follow Qt's drop convention: a row with the root as parent is a gap
        // between rows, -1 with a valid parent is a drop onto that row, and -1 with the root is
        // the empty area. Numbers refer to the list before the move.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("row");    // the row dropped before, -1 for none
        QTest::addColumn<int>("parent"); // the row dropped onto, -1 for the list's root
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("order");

        const QString abc = QStringLiteral("S:h c:a u:b u:c");
        // Dropped onto a row, the dragged one ends at that row's index. Taking a from 1 leaves "h
        // b c", and putting it back at 3 gives "h b c a".
        QTest::newRow("a onto c") << abc << 1 << -1 << 3 << true << "h b c a";
        QTest::newRow("c onto a") << abc << 3 << -1 << 1 << true << "h c a b";
        QTest::newRow("a onto b") << abc << 1 << -1 << 2 << true << "h b a c";
        // A gap is counted before the dragged row is taken out, so moving down loses one: gap 3
        // becomes index 2 and gives "h b a c". Moving up, as in the next case, the gap is the
        // index.
        QTest::newRow("a between b and c") << abc << 1 << 3 << -1 << true << "h b a c";
        QTest::newRow("c before a") << abc << 3 << 1 << -1 << true << "h c a b";
        // These three drops are accepted but change nothing. For a at row 1, gap 2 becomes index 1
        // again; for b at row 2, gap 2 is already its own index.
        QTest::newRow("a onto itself") << abc << 1 << -1 << 1 << true << "h a b c";
        QTest::newRow("a just below itself") << abc << 1 << 2 << -1 << true << "h a b c";
        QTest::newRow("b just above itself") << abc << 2 << 2 << -1 << true << "h a b c";
        // The empty area stands for the last movable place, here row 3.
        QTest::newRow("empty area") << abc << 1 << -1 << -1 << true << "h b c a";
        // A header has no movable row above it to go on to, so a drop onto it, or into gap 0 over
        // it, is refused.
        QTest::newRow("onto the header") << abc << 2 << -1 << 0 << false << "h a b c";
        QTest::newRow("above the first movable") << abc << 2 << 0 << -1 << false << "h a b c";
        // Gap 1 is the counterpart of the refused gap 0 above: one step lower, the drop is taken.
        QTest::newRow("at the first movable") << abc << 3 << 1 << -1 << true << "h c a b";

        // A pinned row among the movable ones keeps its place; the dragged row passes it.
        const QString axb = QStringLiteral("c:a R:X u:b");
        // Gap 2 becomes index 1 once a is taken out, and that is the row of X. The expected order
        // has a going on in the same direction to the next movable row, 2, so the result is "X b
        // a" and not "X a b".
        QTest::newRow("a between X and b") << axb << 0 << 2 << -1 << true << "X b a";
        // The same rule upwards: gap 1 is the row of X, so b goes on to row 0 and ends above a.
        QTest::newRow("b between a and X") << axb << 2 << 1 << -1 << true << "b a X";
        QTest::newRow("a onto X") << axb << 0 << -1 << 1 << true << "X b a";
        QTest::newRow("b onto X") << axb << 2 << -1 << 1 << true << "b a X";
        QTest::newRow("a onto b") << axb << 0 << -1 << 2 << true << "X b a";

        // The whole page: headers, built-in rows, a retained row and the action being composed stay put.
        QTest::newRow("page: c to the top") << kPage << 8 << 5 << -1 << true << "hb open reveal nav hc c a x b new";
        // The last movable place is row 8, so a stops before the composed action at row 9.
        QTest::newRow("page: a to the end") << kPage << 5 << -1 << -1 << true << "hb open reveal nav hc x b c a new";
        // Gap 7 becomes index 6, the retained x, so a goes on to row 7 and passes b as well.
        QTest::newRow("page: a past x") << kPage << 5 << 7 << -1 << true << "hb open reveal nav hc x b a c new";
        // Gap 10 becomes index 9, the composed action, with no movable row beyond it. This is
        // refused, whereas the empty area above is accepted.
        QTest::newRow("page: a below the new action")
            << kPage << 5 << 10 << -1 << false << "hb open reveal nav hc a x b c new";
        QTest::newRow("page: onto a built-in row")
            << kPage << 7 << -1 << 2 << false << "hb open reveal nav hc a x b c new";
        QTest::newRow("page: between the built-in rows")
            << kPage << 7 << 2 << -1 << false << "hb open reveal nav hc a x b c new";
        // From here on the dragged row itself is the reason for the refusal. Gap 5, for instance,
        // is accepted when c is dragged there.
        QTest::newRow("page: the retained row")
            << kPage << 6 << 5 << -1 << false << "hb open reveal nav hc a x b c new";
        QTest::newRow("page: a built-in row") << kPage << 1 << 8 << -1 << false << "hb open reveal nav hc a x b c new";
        QTest::newRow("page: the new action") << kPage << 9 << 5 << -1 << false << "hb open reveal nav hc a x b c new";
        QTest::newRow("page: a header") << kPage << 4 << 8 << -1 << false << "hb open reveal nav hc a x b c new";
        // With no movable row in the list there is neither a valid source nor a place to land.
        QTest::newRow("nothing movable") << QStringLiteral("S:h B:o R:x N:n") << 1 << 3 << -1 << false << "h o x n";
    }
    void dropArithmetic()
    {
        QFETCH(QString, layout);
        QFETCH(int, source);
        QFETCH(int, row);
        QFETCH(int, parent);
        QFETCH(bool, accepted);
        QFETCH(QString, order);
        ControlActionListModel m;
        m.setItems(rowsOf(layout));
        const QString before = titles(m);
        // Both spies are created after setItems(), so signals from filling the model are not
        // counted.
        QSignalSpy reordered(&m, &ControlActionListModel::sigActionsReordered);
        QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
        // mimeData() hands over a new object that the caller has to delete, hence the unique_ptr.
        std::unique_ptr<QMimeData> mime(m.mimeData({m.index(source)}));
        const QModelIndex target = parent < 0 ? QModelIndex() : m.index(parent);
        // Asked before the drop, since the drop changes the rows that the answer depends on. The
        // signal counts below cover both calls, so the question itself must not move or announce
        // anything.
        QCOMPARE(m.canDropMimeData(mime.get(), Qt::MoveAction, row, 0, target), accepted);
        QCOMPARE(m.dropMimeData(mime.get(), Qt::MoveAction, row, 0, target), accepted);
        QCOMPARE(titles(m), order);
        // Derived from the order and not from accepted: "a onto itself" is accepted but must stay
        // silent.
        const int expectedSignals = titles(m) == before ? 0 : 1;
        QCOMPARE(reordered.size(), expectedSignals);
        // Requires a real row move rather than a model reset, so that persistent indexes, and a
        // view's selection with them, follow the row.
        QCOMPARE(moved.size(), expectedSignals);
    }

    // Only one whole 32-bit row of the model's type, moved, while no search runs, is taken.
    void refusedDrops_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("filter");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one row") << rowBytes(3) << int(Qt::MoveAction) << false << true;
        QTest::newRow("empty payload") << QByteArray() << int(Qt::MoveAction) << false << false;
        QTest::newRow("three bytes") << QByteArray::fromHex("000000") << int(Qt::MoveAction) << false << false;
        // Read as a 16-bit number these bytes would name the valid row 3, so the refusal rests on
        // the length.
        QTest::newRow("two bytes naming row 3") << QByteArray::fromHex("0003") << int(Qt::MoveAction) << false << false;
        // The first four bytes alone are a valid row 3. A reader that took them and ignored the
        // rest would wrongly accept this payload.
        QTest::newRow("eight bytes") << rowBytes(3) + rowBytes(1) << int(Qt::MoveAction) << false << false;
        QTest::newRow("negative row") << rowBytes(-1) << int(Qt::MoveAction) << false << false;
        // The list below has four rows, so 40 is well formed but names no row.
        QTest::newRow("row past the end") << rowBytes(40) << int(Qt::MoveAction) << false << false;
        QTest::newRow("copy") << rowBytes(3) << int(Qt::CopyAction) << false << false;
        QTest::newRow("while searching") << rowBytes(3) << int(Qt::MoveAction) << true << false;
    }
    void refusedDrops()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, action);
        QFETCH(bool, filter);
        QFETCH(bool, accepted);
        ControlActionListModel m;
        m.setItems(rowsOf(QStringLiteral("S:h c:a u:b u:c")));
        m.setFilterActive(filter);
        std::unique_ptr<QMimeData> mime(payload(bytes));
        QSignalSpy reordered(&m, &ControlActionListModel::sigActionsReordered);
        // Gap 1 is a valid place for row 3, as "c before a" shows in dropArithmetic. A refusal
        // therefore comes from the payload, the action or the filter and not from the target.
        QCOMPARE(m.canDropMimeData(mime.get(), Qt::DropAction(action), 1, 0, {}), accepted);
        QCOMPARE(m.dropMimeData(mime.get(), Qt::DropAction(action), 1, 0, {}), accepted);
        QCOMPARE(titles(m), accepted ? QStringLiteral("h c a b") : QStringLiteral("h a b c"));
        QCOMPARE(reordered.size(), accepted ? 1 : 0);

        // Another type of data is never taken.
        QMimeData other;
        other.setText(QStringLiteral("3"));
        // The text "3" looks like a row number but lacks the model's own type. A null pointer must
        // be answered with a refusal too, not dereferenced.
        QVERIFY(!m.canDropMimeData(&other, Qt::MoveAction, 1, 0, {}));
        QVERIFY(!m.canDropMimeData(nullptr, Qt::MoveAction, 1, 0, {}));
    }

    void payloadOfADrag()
    {
        ControlActionListModel m;
        m.setItems(rowsOf(kPage));
        // Spelled out instead of using kMimeType, so a change to the constant is noticed here.
        QCOMPARE(m.mimeTypes(), QStringList{QStringLiteral("application/x-glim-control-action-row")});
        // The invalid index is skipped and the first valid one counts: row 7 is written, row 8 is
        // not.
        std::unique_ptr<QMimeData> mime(m.mimeData({QModelIndex(), m.index(7), m.index(8)}));
        QCOMPARE(mime->data(QStringLiteral("application/x-glim-control-action-row")), QByteArray::fromHex("00000007"));
        // Without a valid index there is still an object to return, just with no row data in it.
        std::unique_ptr<QMimeData> none(m.mimeData({QModelIndex()}));
        QVERIFY(none->data(QStringLiteral("application/x-glim-control-action-row")).isEmpty());
        QCOMPARE(m.supportedDropActions(), Qt::DropActions(Qt::MoveAction));
        QCOMPARE(m.supportedDragActions(), Qt::DropActions(Qt::MoveAction));
    }

    void flagsPerRow()
    {
        ControlActionListModel m;
        m.setItems(rowsOf(kPage));
        const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        const Qt::ItemFlags drag = plain | Qt::ItemIsDragEnabled;
        // One entry per row of kPage: the headers at 0 and 4 have no flags, and rows 5, 7 and 8
        // can be dragged. The retained row 6 and the composed action at 9 can be selected but not
        // dragged.
        const QList<Qt::ItemFlags> expected{Qt::NoItemFlags, plain, plain, plain, Qt::NoItemFlags, drag,
                                            plain,           drag,  drag,  plain};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(m.flags(m.index(i)), expected.at(i));
        // The root carries the drop flag and the rows above do not, so a view offers the gaps
        // between rows and the empty area as targets.
        QCOMPARE(m.flags(QModelIndex()), Qt::ItemFlags(Qt::ItemIsDropEnabled));
        // A search takes away both ends of a drag: the root loses its drop flag and row 5 its drag
        // flag.
        m.setFilterActive(true);
        QCOMPARE(m.flags(QModelIndex()), Qt::ItemFlags(Qt::NoItemFlags));
        QCOMPARE(m.flags(m.index(5)), plain);
        QCOMPARE(m.flags(m.index(40)), Qt::ItemFlags(Qt::NoItemFlags));
    }

    void rolesPerRow()
    {
        ControlActionListModel m;
        QList<ControlActionListItem> rows = rowsOf(QStringLiteral("S:hc B:open c:a c:off R:x u:b N:new"));
        // The indices follow the layout string: 3 is "off" and 5 is the custom action b. The icon
        // set below only has to be non-null, because the loop checks that it is present and not
        // how it looks.
        rows[3].enabled = false;
        rows[5].description = QStringLiteral("note");
        rows[5].icon = QIcon(QPixmap(4, 4));
        m.setItems(rows);
        // Texts in row order. Headers, built-in rows and the composed action have none, and a
        // custom action reads "Custom" where a plug-in control shows its enabled state.
        const QStringList states{"", "", "Enabled", "Disabled", "Unavailable", "Custom", ""};
        for (int i = 0; i < rows.size(); ++i) {
            const QModelIndex ix = m.index(i);
            QCOMPARE(ix.data(Qt::UserRole + 5).toString(), states.at(i));
            QCOMPARE(ix.data(Qt::AccessibleDescriptionRole).toString(), states.at(i));
            QCOMPARE(ix.data(Qt::DisplayRole).toString(), rows.at(i).title);
            QCOMPARE(ix.data(Qt::UserRole).toString(), rows.at(i).rowId);
            QCOMPARE(ix.data(Qt::UserRole + 1).toString(), rows.at(i).key);
            QCOMPARE(ix.data(Qt::UserRole + 6).toBool(), rows.at(i).builtin);
            QCOMPARE(ix.data(Qt::UserRole + 7).toBool(), rows.at(i).pinned);
            QCOMPARE(ix.data(Qt::UserRole + 8).toBool(), rows.at(i).section);
            QCOMPARE(ix.data(Qt::UserRole + 9).toBool(), rows.at(i).enabled);
            QCOMPARE(ix.data(Qt::UserRole + 11).toBool(), rows.at(i).showHandle);
            // This role has a value for disabled rows alone; the check after the loop expects 0.5
            // for row 3.
            QCOMPARE(ix.data(Qt::UserRole + 5000).isValid(), !rows.at(i).enabled);
            QCOMPARE(ix.data(Qt::DecorationRole).isValid(), i == 5);
            // 30 applies before a pixel ratio is set. The ratio 1.5 set below turns it into 45.
            QCOMPARE(ix.data(Qt::SizeHintRole).toSize(), QSize(0, 30));
            for (const int other : {Qt::UserRole + 3, Qt::UserRole + 4, Qt::UserRole + 10})
                QVERIFY(!ix.data(other).isValid());
        }
        QCOMPARE(m.index(3).data(Qt::UserRole + 5000), QVariant(0.5f));
        QCOMPARE(m.index(5).data(Qt::UserRole + 2).toString(), QStringLiteral("note"));
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        m.setDevicePixelRatio(1.5);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{Qt::SizeHintRole});
        QCOMPARE(m.index(0).data(Qt::SizeHintRole).toSize(), QSize(0, 45));
        // With no rows there is no range to report, so a new ratio must not emit dataChanged.
        ControlActionListModel empty;
        QSignalSpy none(&empty, &QAbstractItemModel::dataChanged);
        empty.setDevicePixelRatio(2.0);
        QCOMPARE(none.size(), 0);
    }

    void enabledForKey()
    {
        ControlActionListModel m;
        QList<ControlActionListItem> rows = rowsOf(QStringLiteral("S:h c:a u:b"));
        rows << rows.at(2); // a second row with the key "b"
        m.setItems(rows);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        // rowsOf() leaves enabled at its default, and this call counts as unchanged because that
        // default is true.
        m.setEnabledForKey(QStringLiteral("b"), true);  // unchanged
        m.setEnabledForKey(QStringLiteral("B"), false); // keys compare exactly
        QCOMPARE(changed.size(), 0);
        m.setEnabledForKey(QStringLiteral("b"), false);
        QCOMPARE(changed.size(), 1);
        // Two rows have the key "b"; the first, row 2, is the one that changes, and its copy at
        // row 3 stays enabled.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
        // Lists compare in order, so the roles must be emitted in this sequence. The outer
        // parentheses keep the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(changed.first().at(2).value<QList<int>>(),
                 (QList<int>{Qt::UserRole + 9, Qt::UserRole + 5, Qt::AccessibleDescriptionRole, Qt::UserRole + 5000}));
        QVERIFY(!m.items().at(2).enabled);
        QVERIFY(m.items().at(3).enabled);
    }

    void moveRowTo()
    {
        ControlActionListModel m;
        m.setItems(rowsOf(kPage));
        QVERIFY(!m.moveRowTo(5, 5));
        // The target here is a final index, and a pinned one is refused instead of passed. A drag
        // of the same row past x goes on to row 7.
        QVERIFY(!m.moveRowTo(5, 6)); // onto the retained row
        QVERIFY(!m.moveRowTo(1, 7)); // a built-in row
        QVERIFY(!m.moveRowTo(-1, 7));
        QSignalSpy reordered(&m, &ControlActionListModel::sigActionsReordered);
        QVERIFY(m.moveRowTo(8, 5));
        QCOMPARE(titles(m), QStringLiteral("hb open reveal nav hc c a x b new"));
        QCOMPARE(reordered.size(), 1);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
GLIM_TEST_CLASS(TestControlActionModel)
#include "tst_controlactionmodel.moc"
