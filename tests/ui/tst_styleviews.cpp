#include "support/testsupport.h"
#include "uitestutil.h"

#include "uikit/themes/materialitemviewstyle.h"
#include "uikit/themes/materialpanelstyle.h"
#include "uikit/themes/rowbands.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

using app_theme::getColor;

namespace {
QImage paintScrollBar(QScrollBar* bar, QStyle::State extra = {})
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.rect = QRect(0, 0, 16, 200);
    opt.orientation = Qt::Vertical;
    opt.minimum = 0;
    opt.maximum = 100;
    opt.pageStep = 100;
    opt.sliderPosition = 0;
    opt.subControls = QStyle::SC_ScrollBarGroove | QStyle::SC_ScrollBarSlider;
    opt.state |= extra;
    QImage img(16, 200, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, bar);
    return img;
}
// A white picture of `size` logical pixels at the device pixel ratio.
QImage whiteCanvas(QSize size, qreal ratio)
{
    QImage img((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::white);
    return img;
}
} // namespace

class TstStyleViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { uitest::ensureStyle(); }
    void cleanup()
    {
        uitest::setTheme(MaterialStyle::Light);
        isPreWindows11 = false;
    }

    // Drawn in bands of device rows, a shape has the pixels of one drawing of it clipped to the area's columns (to the
    // area under a rotation): tall and short, translucent and antialiased, at whole and fractional positions and
    // ratios, translated, scaled and rotated.
    void rowBandsSamePixels_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<bool>("rounded");
        QTest::newRow("tall fill") << QRectF(3, 2, 20, 180) << qreal(1) << QTransform() << false;
        QTest::newRow("short fill") << QRectF(3, 2, 20, 10) << qreal(1) << QTransform() << false;
        QTest::newRow("fractional, ratio 1.25") << QRectF(2.5, 3.3, 17.2, 150.7) << qreal(1.25) << QTransform() << true;
        QTest::newRow("ratio 2, translated")
            << QRectF(4, 5, 12, 140) << qreal(2) << QTransform::fromTranslate(1.5, 7.25) << true;
        QTest::newRow("scaled down") << QRectF(4, 5, 30, 190) << qreal(1) << QTransform::fromScale(0.7, 0.55) << true;
        QTest::newRow("rotated") << QRectF(20, 10, 40, 120) << qreal(1) << QTransform().rotate(12) << true;
    }
    void rowBandsSamePixels()
    {
        QFETCH(QRectF, area);
        QFETCH(qreal, ratio);
        QFETCH(QTransform, transform);
        QFETCH(bool, rounded);
        const auto canvas = [&] { return whiteCanvas(QSize(80, 200), ratio); };
        const auto draw = [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(20, 90, 200, 140));
            if (rounded)
                p.drawRoundedRect(area, 5, 5);
            else
                p.fillRect(area, QColor(20, 90, 200, 140));
        };
        QImage banded = canvas();
        int bands = 0;
        {
            QPainter p(&banded);
            p.setTransform(transform);
            paintInRowBands(&p, area, [&] {
                ++bands;
                draw(p);
            });
        }
        QImage expected = canvas();
        {
            QPainter p(&expected);
            p.setTransform(transform);
            // Under a rotation there are no device rows to follow: the area itself is the clip.
            p.setClipRect(transform.isRotating() ? area : QRectF(area.left(), -1000, area.width(), 3000));
            draw(p);
        }
        QVERIFY(banded != canvas());
        QCOMPARE(banded, expected);
        const bool tall = !transform.isRotating() && area.height() * transform.m22() * ratio > 30;
        QVERIFY2(tall ? bands > 1 : bands == 1, qPrintable(QString::number(bands)));
    }

    // A slider long enough to be filled in bands has exactly the pixels of one fill, on a plain and on a
    // high-density image, in both looks.
    void longSliderSamePixels_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("preWindows11");
        QTest::newRow("ratio 1") << qreal(1) << false;
        QTest::newRow("ratio 2") << qreal(2) << false;
        QTest::newRow("ratio 1.5") << qreal(1.5) << false;
        QTest::newRow("square, ratio 1") << qreal(1) << true;
    }
    void longSliderSamePixels()
    {
        QFETCH(qreal, ratio);
        QFETCH(bool, preWindows11);
        isPreWindows11 = preWindows11;
        QScrollBar bar(Qt::Vertical);
        QStyleOptionSlider opt;
        opt.initFrom(&bar);
        opt.rect = QRect(0, 0, 16, 203);
        opt.orientation = Qt::Vertical;
        opt.minimum = 0;
        opt.maximum = 10;
        opt.pageStep = 100;
        opt.sliderPosition = 4;
        opt.subControls = QStyle::SC_ScrollBarSlider;
        QStyle* style = bar.style();
        QRect slider = style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &bar);
        QVERIFY2(slider.height() > 100, "the slider must be long enough to be filled in bands");
        const double dpr = app_theme::getWidgetDpr(&bar);
        slider.adjust(int(dpr), 0, -int(dpr), 0);
        const auto canvas = [&] { return whiteCanvas(opt.rect.size(), ratio); };
        QImage ours = canvas();
        {
            QPainter p(&ours);
            style->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, &bar);
        }
        QImage expected = canvas();
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(app_theme::getColorForTheme(45, app_theme::currentTheme()));
            if (preWindows11)
                p.drawRect(slider);
            else
                p.drawRoundedRect(QRectF(slider), 4 * dpr, 4 * dpr);
        }
        QVERIFY(ours != canvas()); // something was drawn
        QCOMPARE(ours, expected);
    }

    // Without a background only the slider is drawn; a dark background colour selects the dark theme's slider
    // colours even in the light theme.
    // The scroll bars' corner of an item view: without a frame, over an opaque viewport, only the corner between the
    // bars is painted (the viewport and the bars cover the rest, and a fill as tall as the view would be split over
    // the pool threads at every paint); with a frame the whole view as before. Both scroll bars, as the corner needs.
    void scrollAreaCornerPaintsTheCornerOnly_data()
    {
        QTest::addColumn<bool>("framed");
        QTest::addColumn<bool>("translucentViewport");
        QTest::addColumn<bool>("cornerOnly");
        QTest::newRow("frameless") << false << false << true;
        QTest::newRow("framed") << true << false << false;
        QTest::newRow("translucent viewport") << false << true << false;
    }
    void scrollAreaCornerPaintsTheCornerOnly()
    {
        QFETCH(bool, framed);
        QFETCH(bool, translucentViewport);
        QFETCH(bool, cornerOnly);
        QTreeView view;
        view.setFrameStyle(framed ? int(QFrame::StyledPanel) : 0);
        if (translucentViewport) {
            QPalette pal = view.viewport()->palette();
            pal.setColor(view.viewport()->backgroundRole(), QColor(255, 255, 255, 128));
            view.viewport()->setPalette(pal);
        }
        view.resize(300, 400);
        const QRect corner(284, 384, 16, 16);
        QStyleOption opt;
        opt.initFrom(&view);
        opt.rect = corner;
        QImage img(view.size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        view.style()->drawPrimitive(QStyle::PE_PanelScrollAreaCorner, &opt, &p, &view);
        p.end();
        QCOMPARE(img.pixelColor(corner.center()), getColor(57));
        QCOMPARE(img.pixelColor(QPoint(150, 200)), cornerOnly ? QColor(Qt::white) : getColor(57));
        QCOMPARE(img.pixelColor(QPoint(290, 100)) != getColor(57), cornerOnly);
    }

    void scrollBarColours()
    {
        QScrollBar bar(Qt::Vertical);
        QImage img = paintScrollBar(&bar);
        QCOMPARE(img.pixelColor(8, 150), QColor(Qt::white)); // no groove
        QVERIFY(uitest::near(img.pixelColor(8, 50), uitest::over(app_theme::getColorForTheme(45, 0), Qt::white)));
        QCOMPARE(img.pixelColor(0, 50), QColor(Qt::white)); // inset by 1 across its thickness

        bar.setProperty("theme_background_color", QColor(20, 20, 20));
        img = paintScrollBar(&bar, QStyle::State_MouseOver);
        QCOMPARE(img.pixelColor(8, 150), QColor(20, 20, 20));
        QVERIFY(
            uitest::near(img.pixelColor(8, 50), uitest::over(app_theme::getColorForTheme(46, 1), QColor(20, 20, 20))));
    }

    void comboBoxColours()
    {
        QComboBox combo;
        combo.addItem(QStringLiteral("x"));
        combo.resize(120, 24);
        combo.setEnabled(false);
        const QImage img = uitest::grab(&combo, Qt::black);
        QCOMPARE(img.pixelColor(60, 12).rgb(), getColor(18).rgb());
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::black)); // rounded corner

        QComboBox editable;
        editable.setPlaceholderText(QStringLiteral("type"));
        editable.setEditable(true);
        editable.ensurePolished();
        editable.lineEdit()->ensurePolished();
        QVERIFY(!editable.lineEdit()->hasFrame());
        QCOMPARE(editable.lineEdit()->textMargins().right(), 4);
        QCOMPARE(editable.lineEdit()->placeholderText(), QStringLiteral("type"));
        QVERIFY(!editable.lineEdit()->testAttribute(Qt::WA_Hover));
    }

    void lineEditsInsideOtherControls()
    {
        QSpinBox spin;
        QLineEdit* inner = spin.findChild<QLineEdit*>();
        QVERIFY(inner);
        QStyleOption opt;
        opt.initFrom(inner);
        QImage img(40, 20, QImage::Format_ARGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        spin.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, inner);
        p.end();
        QCOMPARE(uitest::countColor(img, Qt::black, 0), 40 * 20); // no panel at all

        QComboBox combo;
        combo.setEditable(true);
        QStyleOption o2;
        o2.rect = QRect(3, 4, 50, 20);
        QCOMPARE(combo.style()->subElementRect(QStyle::SE_LineEditContents, &o2, combo.lineEdit()), o2.rect);
    }

    void clearIcon()
    {
        QLineEdit edit;
        const QIcon icon = edit.style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, &edit);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(QIcon::Normal).value(0), QSize(16, 16));
        QVERIFY(!icon.pixmap(QSize(16, 16), QIcon::Disabled).isNull());
        const QPixmap big = MaterialPanelStyle::clearGlyphPixmap(QSize(24, 24), 1.5, Qt::red);
        QCOMPARE(big.size(), QSize(36, 36));
        QCOMPARE(big.devicePixelRatio(), 1.5);
    }

    // Item rows: translucent selection tint in an active window, the model's background colour even when selected,
    // and the opacity role on the text only.
    void itemRows()
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("plain")));
        auto* coloured = new QStandardItem(QStringLiteral("coloured"));
        coloured->setData(QColor(Qt::green), Qt::BackgroundRole);
        model.appendRow(coloured);
        auto* faded = new QStandardItem(QStringLiteral("faded"));
        faded->setData(0.0, Qt::UserRole + 5000);
        model.appendRow(faded);

        QListView view;
        view.setModel(&model);
        QStyleOptionViewItem opt;
        opt.initFrom(&view);
        opt.rect = QRect(0, 0, 120, 24);
        opt.font = view.font();
        opt.state |= QStyle::State_Selected | QStyle::State_Active;
        auto paint = [&](int row) {
            opt.index = model.index(row, 0);
            opt.text = opt.index.data().toString();
            QImage img(120, 24, QImage::Format_ARGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            view.style()->drawControl(QStyle::CE_ItemViewItem, &opt, &p, &view);
            return img;
        };
        QImage img = paint(0);
        QVERIFY(uitest::near(img.pixelColor(118, 2), uitest::over(getColor(54), Qt::white)));
        img = paint(1);
        QCOMPARE(img.pixelColor(118, 2), QColor(Qt::green));
        opt.state &= ~QStyle::State_Selected;
        img = paint(2);
        QCOMPARE(uitest::countColor(img, Qt::white, 0), 120 * 24); // opacity 0: no text, background white (52)

        const QStyleOptionViewItem& o = opt;
        QCOMPARE(itemOpacity(o), 0.0f);
        opt.index = model.index(0, 0);
        QCOMPARE(itemOpacity(opt), 1.0f);
    }

    void roundedCornerPaths()
    {
        QVERIFY(roundedCornerPath(QRectF(), true, true, true, true, 4).isEmpty());
        const QPainterPath plain = roundedCornerPath(QRectF(0, 0, 40, 20), false, false, false, false, 4);
        QVERIFY(plain.contains(QPointF(0.2, 0.2)));
        const QPainterPath rounded = roundedCornerPath(QRectF(0, 0, 40, 20), true, false, false, false, 8);
        QVERIFY(!rounded.contains(QPointF(0.5, 0.5)));
        QVERIFY(rounded.contains(QPointF(39.5, 0.5))); // only the top-left corner is rounded
        QCOMPARE(rounded.boundingRect(), QRectF(0, 0, 40, 20));
    }

    // A view in a styled-panel frame gets a rounded mask on its viewport; the mask is rebuilt only when the size
    // or the corners change; inside the pre-Windows-11 look it is cleared.
    void itemViewMasks()
    {
        QFrame frame;
        frame.setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(1, 1, 1, 1);
        auto* tree = new QTreeView;
        tree->setFrameShape(QFrame::NoFrame);
        tree->setHeaderHidden(true);
        layout->addWidget(tree);
        frame.resize(300, 200);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        updateItemViewMask(tree->viewport());
        QWidget* vp = tree->viewport();
        const QString key = vp->property("_glim_item_view_mask").toString();
        QCOMPARE(key, QStringLiteral("1,1,1,1,8,%1x%2").arg(vp->width()).arg(vp->height()));
        QVERIFY(!vp->mask().isEmpty());
        QVERIFY(!vp->mask().contains(QPoint(0, 0)));

        const QSize before = vp->size();
        frame.resize(320, 220);
        QTRY_VERIFY_WITH_TIMEOUT(vp->size() != before, 10000);
        updateItemViewMask(vp);
        QVERIFY(vp->property("_glim_item_view_mask").toString() != key);

        isPreWindows11 = true;
        updateItemViewMask(vp);
        QVERIFY(!vp->property("_glim_item_view_mask").isValid());
        QVERIFY(vp->mask().isEmpty());
    }

    // A frame counts as rounded by its shape, or by both theme colours set on it as dynamic properties; a view inset
    // from the frame's corners keeps a key but no mask. A view that leaves such a frame loses both.
    void itemViewMaskFrames_data()
    {
        QTest::addColumn<bool>("styled");
        QTest::addColumn<QStringList>("colours");
        QTest::addColumn<int>("inset");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<bool>("keyed");
        const QStringList both{QStringLiteral("theme_background_color"), QStringLiteral("theme_border_color")};
        QTest::newRow("styled panel") << true << QStringList() << 0 << true << true;
        QTest::newRow("styled panel, view inset") << true << QStringList() << 20 << false << true;
        QTest::newRow("box with both colours") << false << both << 0 << true << true;
        QTest::newRow("box with the background only") << false << QStringList{both.first()} << 0 << false << false;
        QTest::newRow("box with the border only") << false << QStringList{both.last()} << 0 << false << false;
        QTest::newRow("plain box") << false << QStringList() << 0 << false << false;
    }
    void itemViewMaskFrames()
    {
        QFETCH(bool, styled);
        QFETCH(QStringList, colours);
        QFETCH(int, inset);
        QFETCH(bool, masked);
        QFETCH(bool, keyed);
        QWidget window;
        auto* outer = new QVBoxLayout(&window);
        auto* frame = new QFrame;
        frame->setFrameStyle(styled ? int(QFrame::StyledPanel) : QFrame::Box | QFrame::Plain);
        for (const QString& name : std::as_const(colours))
            frame->setProperty(name.toLatin1().constData(), QColor(Qt::gray));
        auto* layout = new QVBoxLayout(frame);
        const int margin = frame->frameWidth() + inset;
        layout->setContentsMargins(margin, margin, margin, margin);
        auto* list = new QListView;
        list->setFrameShape(QFrame::NoFrame);
        layout->addWidget(list);
        outer->addWidget(frame);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* vp = list->viewport();
        updateItemViewMask(vp);
        QCOMPARE(!vp->mask().isEmpty(), masked);
        QCOMPARE(vp->property("_glim_item_view_mask").isValid(), keyed);

        // Out of the frame: whatever it had is cleared, and asking again changes nothing.
        layout->removeWidget(list);
        outer->addWidget(list);
        QTRY_VERIFY_WITH_TIMEOUT(list->parentWidget() == &window && list->isVisible(), 10000);
        for (int i = 0; i < 2; ++i) {
            updateItemViewMask(vp);
            QVERIFY(vp->mask().isEmpty());
            QVERIFY(!vp->dynamicPropertyNames().contains("_glim_item_view_mask"));
        }
    }

    // Items in a combo box's popup take the popup's colours: the popup is told apart from any other view, however
    // deep the widget asking sits.
    void comboPopupFound()
    {
        QComboBox combo;
        combo.addItems({QStringLiteral("one"), QStringLiteral("two")});
        QAbstractItemView* popupView = combo.view();
        auto* nested = new QWidget(popupView->viewport());
        QListView plain;
        QWidget host;
        auto* inHost = new QListView(new QWidget(&host));
        QVERIFY(app_theme::isInComboPopup(popupView));
        QVERIFY(app_theme::isInComboPopup(popupView->viewport()));
        QVERIFY(app_theme::isInComboPopup(nested));
        QVERIFY(!app_theme::isInComboPopup(&combo));
        QVERIFY(!app_theme::isInComboPopup(plain.viewport()));
        QVERIFY(!app_theme::isInComboPopup(inHost->viewport()));
        QVERIFY(!app_theme::isInComboPopup(nullptr));
    }

    // Header sections: the single section of a one-column tree has both top corners rounded.
    void headerSection()
    {
        QStandardItemModel model(2, 1);
        model.setHorizontalHeaderLabels({QStringLiteral("Name")});
        QTreeView tree;
        tree.setModel(&model);
        tree.resize(200, 100);
        QHeaderView* header = tree.header();
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.rect = QRect(0, 0, 200, 30);
        opt.position = QStyleOptionHeader::OnlyOneSection;
        opt.orientation = Qt::Horizontal;
        opt.text = QStringLiteral("Name");
        QImage img(200, 30, QImage::Format_ARGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        header->style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, header);
        p.end();
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(img.pixelColor(199, 0), QColor(Qt::black));
        QCOMPARE(img.pixelColor(100, 2).rgb(), getColor(52).rgb());
        QCOMPARE(img.pixelColor(0, 28).rgb(), getColor(52).rgb()); // square bottom corners
    }
};

GLIM_TEST_CLASS(TstStyleViews)
#include "tst_styleviews.moc"
