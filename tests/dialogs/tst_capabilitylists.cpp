// The capability lists of the Controls and Properties pages: how the delegate paints header and capability rows
// (through a style that records what it is asked to draw, and in pixels), and the list helpers.
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilityitemdelegate.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "uikit/themes/apptheme.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

namespace {

// Keeps every item-view item that the delegate hands to the style.
class RecordingStyle : public QProxyStyle {
public:
    RecordingStyle() : QProxyStyle(QStringLiteral("Fusion")) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_ItemViewItem)
            items.push_back(*qstyleoption_cast<const QStyleOptionViewItem*>(option));
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable QList<QStyleOptionViewItem> items;
};

struct Row {
    Row(const QString& t, bool sec = false, bool bi = false, bool fix = false, bool on = true, const QVariant& h = {})
        : text(t), section(sec), builtin(bi), fixed(fix), enabled(on), handle(h)
    {
    }
    QString text;
    bool section;
    bool builtin;
    bool fixed;
    bool enabled;
    QVariant handle; // DragHandleRole; invalid: not answered
};

QStandardItem* makeItem(const Row& r)
{
    auto* item = new QStandardItem(r.text);
    item->setData(r.section, CapabilityItemRole::SectionRole);
    item->setData(r.builtin, CapabilityItemRole::BuiltinRole);
    item->setData(r.fixed, CapabilityItemRole::FixedRole);
    item->setData(r.enabled, CapabilityItemRole::EnabledRole);
    if (r.handle.isValid())
        item->setData(r.handle, CapabilityItemRole::DragHandleRole);
    return item;
}

// A list from a pattern, one letter per row: i an item, S a section header, h an item and H a header the filter
// hides. Row i's key (ReferenceIdRole) is "id<i>".
struct PatternList {
    explicit PatternList(const char* pattern)
    {
        for (int i = 0; pattern[i]; ++i) {
            const char c = pattern[i];
            auto* item = makeItem({QStringLiteral("row %1").arg(i), c == 'S' || c == 'H'});
            item->setData(QStringLiteral("id%1").arg(i), CapabilityItemRole::ReferenceIdRole);
            model.appendRow(item);
            if (c == 'h' || c == 'H')
                hiddenRows << i;
        }
        hidden = [this](int row) { return hiddenRows.contains(row); };
    }
    QStandardItemModel model;
    QList<int> hiddenRows;
    CapabilityListHelper::RowHidden hidden;
};

struct Painted {
    QImage image;
    QList<QStyleOptionViewItem> items;
};

// One row painted by the delegate into a white picture of 200 x 30 (at the ratio).
Painted paintRow(const Row& row, double dpr, QStyle::State state = QStyle::State_Enabled)
{
    QStandardItemModel model;
    model.appendRow(makeItem(row));
    QListView view;
    RecordingStyle style;
    view.setStyle(&style);
    CapabilityItemDelegate delegate(&view);
    delegate.setDPR(dpr);
    const QSize size(int(200 * dpr), int(30 * dpr));
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QStyleOptionViewItem opt;
    opt.initFrom(&view);
    opt.rect = QRect(QPoint(0, 0), size);
    opt.state = state;
    opt.widget = &view;
    delegate.paint(&p, opt, model.index(0, 0));
    p.end();
    view.setStyle(nullptr);
    return {img, style.items};
}

// Ink of the handle's colour at a pixel: how far it is from white towards theme colour 4.
bool isDot(const QImage& img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 200;
}

} // namespace

class TestCapabilityItemDelegate : public QObject {
    Q_OBJECT
private slots:
    void init() { app_theme::setCurrentTheme(0); }

    // Which rows get a handle and where their content starts: built-in rows at the edge, others 20 x ratio in.
    void capabilityRows_data()
    {
        QTest::addColumn<bool>("builtin");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QVariant>("handleRole");
        QTest::addColumn<bool>("handle");
        QTest::newRow("ordinary") << false << false << QVariant() << true;
        QTest::newRow("built-in") << true << false << QVariant() << false;
        QTest::newRow("fixed") << false << true << QVariant() << false;
        QTest::newRow("built-in, handle asked") << true << false << QVariant(true) << true;
        QTest::newRow("fixed, handle asked") << false << true << QVariant(true) << true;
        QTest::newRow("ordinary, handle refused") << false << false << QVariant(false) << false;
    }
    void capabilityRows()
    {
        QFETCH(bool, builtin);
        QFETCH(bool, fixed);
        QFETCH(QVariant, handleRole);
        QFETCH(bool, handle);
        for (double dpr : {1.0, 1.5}) {
            const Painted out = paintRow({QStringLiteral("Row"), false, builtin, fixed, true, handleRole}, dpr);
            // Two passes: the bare background over the whole row, then icon and text narrowed, transparent.
            QCOMPARE(out.items.size(), 2);
            const QStyleOptionViewItem& bg = out.items[0];
            const QStyleOptionViewItem& content = out.items[1];
            QVERIFY(bg.text.isEmpty());
            QVERIFY(!(bg.features & QStyleOptionViewItem::HasDisplay));
            QVERIFY(!(bg.features & QStyleOptionViewItem::HasDecoration));
            QCOMPARE(bg.rect, QRect(0, 0, int(200 * dpr), int(30 * dpr)));
            QCOMPARE(content.text, QStringLiteral("Row"));
            QVERIFY(!(content.features & QStyleOptionViewItem::HasDecoration)); // no icon
            QCOMPARE(content.rect.left(), builtin ? 0 : int(20 * dpr));
            QCOMPARE(content.rect.right(), int(200 * dpr) - 1 - int(8 * dpr));
            QCOMPARE(content.backgroundBrush.color(), QColor(Qt::transparent));
            // The first and the last dot of the handle, and a spot between the columns.
            const int x0 = int(7 * dpr), y0 = int(15 * dpr) - int(6 * dpr);
            QCOMPARE(isDot(out.image, x0, y0), handle);
            QCOMPARE(isDot(out.image, x0 + int(5 * dpr), y0 + 2 * int(6 * dpr)), handle);
            QVERIFY(!isDot(out.image, x0 + int(5 * dpr) / 2 + 1, y0 + int(3 * dpr)));
        }
    }

    // Dots: 2 px at ratio 1 (never less), steps 5 and 6 x ratio; a disabled row's handle at half opacity.
    void handleGeometryAndOpacity()
    {
        const Painted on = paintRow({QStringLiteral("x")}, 1.0);
        const Painted off = paintRow({QStringLiteral("x"), false, false, false, false}, 1.0);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                QVERIFY(isDot(on.image, 7 + col * 5, 9 + row * 6));
        QVERIFY(qGray(off.image.pixel(7, 9)) > qGray(on.image.pixel(7, 9)));
        QVERIFY(isDot(off.image, 7, 9) || qGray(off.image.pixel(7, 9)) < 250);
        // At 0.5 the dots keep their 2 px: the pixel at the first centre is inked as at ratio 1.
        const Painted half = paintRow({QStringLiteral("x")}, 0.5);
        QVERIFY(isDot(half.image, 3, 7 - 3));
    }

    // A header: its title in colour 4 inset 8 x ratio, a line in colour 26 along the bottom, nothing from the style
    // even when selected.
    void sectionRow()
    {
        for (int theme : {0, 1}) {
            app_theme::setCurrentTheme(theme);
            const Painted out = paintRow({QStringLiteral("Built-in"), true}, 1.0,
                                         QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_MouseOver);
            QVERIFY(out.items.isEmpty());
            const QColor line = app_theme::getColorForTheme(26, theme);
            // The line's colour is translucent: compare with it blended over white.
            const QColor expected = QColor::fromRgbF(line.redF() * line.alphaF() + (1 - line.alphaF()),
                                                     line.greenF() * line.alphaF() + (1 - line.alphaF()),
                                                     line.blueF() * line.alphaF() + (1 - line.alphaF()));
            const QColor atLine = out.image.pixelColor(100, 29);
            QVERIFY(qAbs(atLine.red() - expected.red()) <= 1);
            QCOMPARE(out.image.pixelColor(3, 29), QColor(Qt::white)); // inset
            QCOMPARE(out.image.pixelColor(197, 29), QColor(Qt::white));
            QCOMPARE(out.image.pixelColor(150, 5), QColor(Qt::white)); // no selection fill
            // Title ink starts after the inset.
            bool ink = false;
            for (int y = 0; y < 28; ++y) {
                QCOMPARE(out.image.pixelColor(7, y), QColor(Qt::white));
                for (int x = 8; x < 60; ++x)
                    ink = ink || out.image.pixelColor(x, y) != QColor(Qt::white);
            }
            QVERIFY(ink);
        }
    }

    // Selected rows are drawn active; others keep their state.
    void selectedRowsLookActive()
    {
        const Painted selected = paintRow({QStringLiteral("x")}, 1.0, QStyle::State_Enabled | QStyle::State_Selected);
        for (const QStyleOptionViewItem& item : selected.items)
            QVERIFY(item.state & QStyle::State_Active);
        const Painted plain = paintRow({QStringLiteral("x")}, 1.0, QStyle::State_Enabled);
        for (const QStyleOptionViewItem& item : plain.items)
            QVERIFY(!(item.state & QStyle::State_Active));
    }

    // The theme given to the delegate alone changes nothing: colours follow the application's theme.
    void coloursFollowTheApplication()
    {
        const Painted light = paintRow({QStringLiteral("Section"), true}, 1.0);
        QStandardItemModel model;
        model.appendRow(makeItem({QStringLiteral("Section"), true}));
        CapabilityItemDelegate delegate;
        delegate.setTheme(1);
        QCOMPARE(delegate.theme(), 1);
        QImage img(200, 30, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        QStyleOptionViewItem opt;
        opt.rect = QRect(0, 0, 200, 30);
        delegate.paint(&p, opt, model.index(0, 0));
        p.end();
        QCOMPARE(img, light.image);
        QCOMPARE(int(CapabilityItemRole::OpacityRole), 5256);
        QCOMPARE(int(CapabilityItemRole::DragHandleRole), 267);
    }
};

class TestCapabilityListHelper : public QObject {
    Q_OBJECT
private slots:
    // Nearest after a removal: forward from the removed row, then backward; never a header or a hidden row.
    void nearestSelectableRow_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("expected");
        QTest::newRow("last of three removed") << "ii" << 2 << 1;
        QTest::newRow("middle removed") << "iii" << 1 << 1;
        QTest::newRow("above a header") << "iSi" << 1 << 2;
        QTest::newRow("header then nothing below") << "iiS" << 2 << 1;
        QTest::newRow("hidden below") << "ihh" << 1 << 0;
        QTest::newRow("only headers") << "SS" << 0 << -1;
        QTest::newRow("all hidden") << "hh" << 0 << -1;
        QTest::newRow("empty") << "" << 0 << -1;
        QTest::newRow("negative row") << "Si" << -3 << 1;
        QTest::newRow("beyond the end") << "iSh" << 9 << 0;
    }
    void nearestSelectableRow()
    {
        QFETCH(QString, pattern);
        QFETCH(int, row);
        QFETCH(int, expected);
        PatternList list(pattern.toLatin1().constData());
        QCOMPARE(CapabilityListHelper::nearestSelectableRow(&list.model, list.hidden, row), expected);
        QCOMPARE(CapabilityListHelper::nearestSelectableRow(nullptr, list.hidden, row), -1);
    }

    // First selectable row, row of an id and the two presence flags, from one table.
    void listQueries_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("first");
        QTest::addColumn<bool>("hasItems");
        QTest::addColumn<bool>("hasVisible");
        QTest::newRow("items") << "Sii" << 1 << true << true;
        QTest::newRow("headers only") << "SS" << -1 << false << false;
        QTest::newRow("filtered out") << "Shh" << -1 << true << false;
        QTest::newRow("hidden header") << "Hhi" << 2 << true << true;
        QTest::newRow("empty") << "" << -1 << false << false;
    }
    void listQueries()
    {
        QFETCH(QString, pattern);
        QFETCH(int, first);
        QFETCH(bool, hasItems);
        QFETCH(bool, hasVisible);
        PatternList list(pattern.toLatin1().constData());
        QCOMPARE(CapabilityListHelper::firstSelectableRow(&list.model, list.hidden), first);
        const auto presence = CapabilityListHelper::listPresence(&list.model, list.hidden);
        QCOMPARE(presence.hasItems, hasItems);
        QCOMPARE(presence.hasVisibleItems, hasVisible);
        // Without a filter every item row counts as visible.
        QCOMPARE(CapabilityListHelper::listPresence(&list.model, {}).hasVisibleItems, hasItems);
        QCOMPARE(CapabilityListHelper::firstSelectableRow(nullptr, list.hidden), -1);
        const auto none = CapabilityListHelper::listPresence(nullptr, list.hidden);
        QVERIFY(!none.hasItems && !none.hasVisibleItems);
    }

    // An id is found ignoring case, never in a hidden row; headers are compared like other rows.
    void rowOf()
    {
        PatternList list("iShi");
        const int key = CapabilityItemRole::ReferenceIdRole;
        QCOMPARE(CapabilityListHelper::rowOf(&list.model, QStringLiteral("ID3"), key, list.hidden), 3);
        QCOMPARE(CapabilityListHelper::rowOf(&list.model, QStringLiteral("id1"), key, list.hidden), 1);
        QCOMPARE(CapabilityListHelper::rowOf(&list.model, QStringLiteral("id2"), key, list.hidden), -1);
        QCOMPARE(CapabilityListHelper::rowOf(&list.model, QStringLiteral("id2"), key, {}), 2);
        QCOMPARE(CapabilityListHelper::rowOf(&list.model, QStringLiteral("ROW 0"), Qt::DisplayRole, {}), 0);
        // An empty id finds nothing, even a row whose value is empty.
        QCOMPARE(CapabilityListHelper::rowOf(&list.model, QString(), Qt::UserRole + 77, {}), -1);
        QCOMPARE(CapabilityListHelper::rowOf(nullptr, QStringLiteral("id0"), key, {}), -1);
    }

    // After a removal the view's current row moves without a signal, and the callbacks say where it went.
    void selectAfterRemoval_data()
    {
        QTest::addColumn<QString>("pattern"); // after the removal
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("expected");
        QTest::newRow("last removed") << "ii" << 2 << 1;
        QTest::newRow("above a header") << "iSi" << 1 << 2;
        QTest::newRow("filtered below") << "iSh" << 1 << 0;
        QTest::newRow("only row removed") << "" << 0 << -1;
        QTest::newRow("headers left") << "SS" << 0 << -1;
    }
    void selectAfterRemoval()
    {
        QFETCH(QString, pattern);
        QFETCH(int, row);
        QFETCH(int, expected);
        PatternList list(pattern.toLatin1().constData());
        QListView view;
        view.setModel(&list.model);
        for (int r : std::as_const(list.hiddenRows))
            view.setRowHidden(r, true);
        if (list.model.rowCount())
            view.setCurrentIndex(list.model.index(0, 0));
        QSignalSpy changed(view.selectionModel(), &QItemSelectionModel::currentChanged);
        int selected = -2;
        bool empty = false;
        bool blockedDuringCallback = false;
        CapabilityListHelper::selectAfterRemoval(
            &view, &list.model, row,
            [&](const QModelIndex& index) {
                selected = index.row();
                blockedDuringCallback = view.selectionModel()->signalsBlocked();
            },
            [&] {
                empty = true;
                blockedDuringCallback = view.selectionModel()->signalsBlocked();
            });
        QCOMPARE(changed.size(), 0);
        QVERIFY(blockedDuringCallback);
        QVERIFY(!view.selectionModel()->signalsBlocked());
        if (expected >= 0) {
            QCOMPARE(selected, expected);
            QVERIFY(!empty);
            QCOMPARE(view.currentIndex().row(), expected);
        } else {
            QCOMPARE(selected, -2);
            QVERIFY(empty);
            QVERIFY(!view.currentIndex().isValid());
        }
    }

    // No view or no model: onEmpty only; empty callbacks are fine.
    void selectAfterRemovalWithoutView()
    {
        PatternList list("ii");
        int empties = 0;
        CapabilityListHelper::selectAfterRemoval(
            nullptr, &list.model, 0, [](const QModelIndex&) { QFAIL("selected"); }, [&] { ++empties; });
        QListView view;
        CapabilityListHelper::selectAfterRemoval(&view, nullptr, 0, {}, [&] { ++empties; });
        QCOMPARE(empties, 2);
        view.setModel(&list.model);
        CapabilityListHelper::selectAfterRemoval(&view, &list.model, 0, {}, {});
        QCOMPARE(view.currentIndex().row(), 0);
    }

    void stateText()
    {
        QCOMPARE(CapabilityListHelper::stateText(false, true), QStringLiteral("Unavailable"));
        QCOMPARE(CapabilityListHelper::stateText(false, false), QStringLiteral("Unavailable"));
        QCOMPARE(CapabilityListHelper::stateText(true, true), QStringLiteral("Enabled"));
        QCOMPARE(CapabilityListHelper::stateText(true, false), QStringLiteral("Disabled"));
    }
};

GLIM_TEST_CLASS(TestCapabilityItemDelegate)
GLIM_TEST_CLASS(TestCapabilityListHelper)
#include "tst_capabilitylists.moc"
