// The item text painting keeps its font and skips measuring what surely fits; it must give the same pixels as the
// plain way (a font and metrics per cell, always elided, the format path), here written out as the reference.
#include "support/testsupport.h"
#include "uitestutil.h"
#include "utilities/dpihelper.h"

#include <QFontMetricsF>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Paints a cell from nothing each time: font, metrics and elided text are built here, so no
// earlier call can influence the pixels. The ratio r scales only the font; left and rightMargin
// are used as given, so callers pass them already scaled. save() and restore() keep pen, font and
// opacity out of the caller's painter.
void referenceItemText(QPainter* painter, const QStyleOptionViewItem& option, double r, double left,
                       double rightMargin, const QList<app_theme::TextRange>& ranges)
{
    painter->save();
    // The role has to be the one under which samePixelsAsPlainPath() stores the value. An unset
    // role gives an invalid QVariant and leaves the painter's opacity as it was.
    const QVariant opacity = option.index.data(Qt::UserRole + 5000);
    bool ok = false;
    const double op = opacity.toDouble(&ok);
    if (opacity.isValid() && ok)
        painter->setOpacity(op);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setPen(app_theme::itemTextColor(option));
    QFont font = option.font;
    // Rounded to whole pixels: a ratio of 1.5 gives 18, and 1.3 gives 15.6 and so 16. The floor of
    // 1 is there because QFont rejects a pixel size of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(12 * r))));
    painter->setFont(font);
    const QFontMetricsF fm(font);
    // QRect::right() is the last column inside the rectangle, so one pixel is lost here: a cell of
    // 400 at x 0 with 12 on both sides leaves 399 - 12 - 12 = 375. A cell narrower than its
    // margins gives 0, not a negative width.
    const double width = std::max(0.0, double(option.rect.right()) - left - rightMargin);
    QString text = option.text;
    bool elided = false;
    if (option.textElideMode != Qt::ElideNone) {
        const QString e = fm.elidedText(option.text, option.textElideMode, int(width));
        elided = e != option.text;
        text = e;
    }
    const QRectF textRect(left, option.rect.y(), width, option.rect.height());
    if (!ranges.isEmpty() && !text.isEmpty()) {
        // Ranges count characters of the full text. After eliding on the right, only the part
        // before the closing ellipsis still stands at its old index, so the limit is the elided
        // length less one. The other modes move characters, and a limit of 0 drops every range.
        qsizetype limit = option.text.size();
        if (elided)
            limit = option.textElideMode == Qt::ElideRight ? std::max<qsizetype>(0, text.size() - 1) : 0;
        const double lineHeight = fm.height();
        for (const app_theme::TextRange& range : ranges) {
            if (range.start < 0 || range.length <= 0 || qsizetype(range.start) + range.length > limit)
                continue;
            // Measuring the prefix gives the start of the highlight: for the range {10, 4} in the
            // test name that is the advance of "report of ", and the box is as wide as "the ".
            const double x = textRect.left() + fm.horizontalAdvance(option.text.left(range.start));
            const double w2 = fm.horizontalAdvance(option.text.mid(range.start, range.length));
            const double top = textRect.center().y() - lineHeight / 2;
            painter->fillRect(QRectF(x, top, w2, lineHeight), app_theme::highlightColor());
        }
    }
    // The text comes after the fills, which would otherwise cover it. Qt::TextSingleLine makes
    // drawText() treat a newline as a space, which matters for the two-line text in
    // repeatedTextsInOtherCells().
    painter->drawText(textRect, int(option.displayAlignment) | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

// White canvas of the logical size at the ratio, painted by `paint`.
QImage rendered(QSize size, const std::function<void(QPainter*)>& paint,
                Qt::LayoutDirection direction = Qt::LeftToRight, int ratio = 1)
{
    // Logical size times ratio gives the real pixels: 160 x 22 at 2 becomes 320 x 44. The ratio
    // must be set before the painter starts, since the painter takes its scaling from the device,
    // and the callbacks can go on using logical coordinates.
    QImage img(size * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setLayoutDirection(direction);
    paint(&p);
    p.end();
    return img;
}

} // namespace

// Each test describes a cell in a QStyleOptionViewItem, has rendered() paint it with
// referenceItemText() and with app_theme::drawItemText(), and compares whole images, so a shift of
// a single pixel fails.
class TstItemTextPaint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { uitest::ensureStyle(); }

    void samePixelsAsPlainPath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("elide");
        QTest::addColumn<int>("cellWidth");
        QTest::addColumn<QList<app_theme::TextRange>>("ranges");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<bool>("boldBase");

        const QString name = QStringLiteral("report of the year 2026 (final).txt");
        const QString wide = QStringLiteral("WWWWWWWWWWMMMMMMMMMM");
        const QList<app_theme::TextRange> none;
        const QList<app_theme::TextRange> runs{{0, 6}, {10, 4}};
        for (int ratio : {1, 2}) {
            const QByteArray r = "@" + QByteArray::number(ratio);
            // Widths are given for ratio 1 and scaled here, and the values must be streamed in the
            // order of the columns above. An opacity of -1 stands for an item without one.
            auto row = [&](const char* tag, const QString& text, int align, int elide, int width,
                           const QList<app_theme::TextRange>& ranges, bool selected, double opacity, bool bold) {
                QTest::newRow(QByteArray(tag) + r) << text << align << elide << width * ratio << ranges << selected
                                                 << opacity << ratio << bold;
            };
            row("left fits", name, Qt::AlignLeft, Qt::ElideRight, 400, none, false, -1, false);
            row("right fits", QStringLiteral("12.4 KiB"), Qt::AlignRight, Qt::ElideRight, 120, none, false, -1, false);
            row("centre fits", QStringLiteral("Folder"), Qt::AlignHCenter, Qt::ElideRight, 120, none, false, -1, false);
            row("left elided", name, Qt::AlignLeft, Qt::ElideRight, 120, none, false, -1, false);
            row("right elided", name, Qt::AlignRight, Qt::ElideRight, 120, none, false, -1, false);
            row("middle elided", name, Qt::AlignLeft, Qt::ElideMiddle, 120, none, false, -1, false);
            row("left elide mode", name, Qt::AlignLeft, Qt::ElideLeft, 120, none, false, -1, false);
            row("no elide mode", name, Qt::AlignLeft, Qt::ElideNone, 120, none, false, -1, false);
            row("widest letters", wide, Qt::AlignLeft, Qt::ElideRight, 12 * wide.size(), none, false, -1, false);
            // A width of 0 stays 0 after the scaling and tells the test to work out the width from
            // the text itself.
            row("just fits", name, Qt::AlignLeft, Qt::ElideRight, 0, none, false, -1, false);
            row("ranges", name, Qt::AlignLeft, Qt::ElideRight, 400, runs, false, -1, false);
            row("ranges elided", name, Qt::AlignLeft, Qt::ElideRight, 110, runs, false, -1, false);
            row("selected", name, Qt::AlignLeft, Qt::ElideRight, 400, none, true, -1, false);
            row("opacity", name, Qt::AlignLeft, Qt::ElideRight, 400, none, false, 0.45, false);
            row("non-ASCII", QStringLiteral("Überschrift – Ελληνικά 東京.md"), Qt::AlignLeft, Qt::ElideRight, 150,
                none, false, -1, false);
            row("bold base font", name, Qt::AlignRight, Qt::ElideRight, 400, none, false, -1, true);
            row("empty", QString(), Qt::AlignLeft, Qt::ElideRight, 100, none, false, -1, false);
        }
    }

    void samePixelsAsPlainPath()
    {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        QFETCH(int, elide);
        QFETCH(int, cellWidth);
        QFETCH(QList<app_theme::TextRange>, ranges);
        QFETCH(bool, selected);
        QFETCH(double, opacity);
        QFETCH(int, ratio);
        QFETCH(bool, boldBase);

        // The source fakes a screen of 96 or 192 dpi. The cache has to be cleared after each
        // change, or a ratio found for an earlier row could be used again.
        DpiHelper::setDpiSource([ratio](QScreen*) { return 96.0 * ratio; });
        DpiHelper::instance()->clearCache();
        // A guard, because a failing QCOMPARE returns from the middle of the function and later
        // tests would inherit the faked ratio.
        const auto restore = qScopeGuard([] {
            DpiHelper::setDpiSource({});
            DpiHelper::instance()->clearCache();
        });

        QStandardItemModel model(1, 1);
        auto* item = new QStandardItem(text);
        if (opacity >= 0)
            item->setData(opacity, Qt::UserRole + 5000);
        model.setItem(0, 0, item);
        QTreeView view;
        view.setModel(&model);

        const double left = 12 * ratio;
        const double margin = 12 * ratio;
        QFont base = view.font();
        base.setBold(boldBase);
        if (cellWidth == 0) {
            // The text's own advance rounded up, as the size hint makes the cell: the closest case to eliding.
            QFont f = base;
            f.setPixelSize(12 * ratio);
            // The last 1 makes up for QRect::right(): an advance of 200.3 plus 24 rounds up to
            // 225, the cell becomes 226, its right() is 225, and 201 pixels remain for the text.
            cellWidth = int(std::ceil(QFontMetricsF(f).horizontalAdvance(text) + left + margin)) + 1;
        }
        QStyleOptionViewItem opt;
        opt.initFrom(&view);
        opt.font = base;
        opt.index = model.index(0, 0);
        opt.text = text;
        opt.rect = QRect(0, 0, cellWidth, 22 * ratio);
        opt.displayAlignment = Qt::Alignment(alignment);
        opt.textElideMode = Qt::TextElideMode(elide);
        opt.state = QStyle::State_Enabled | QStyle::State_Active;
        if (selected)
            opt.state |= QStyle::State_Selected;

        auto render = [&](const std::function<void(QPainter*)>& paint) { return rendered(opt.rect.size(), paint); };
        const QImage expected =
            render([&](QPainter* p) { referenceItemText(p, opt, ratio, left, margin, ranges); });
        // Two blank images would also be equal, so a reference that draws nothing is ruled out
        // first; only the empty text may leave the canvas white.
        QVERIFY(!text.isEmpty() ? expected != render([](QPainter*) {}) : true);
        // Twice each: the first paint makes the kept font, the second uses it.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(render([&](QPainter* p) { app_theme::drawItemText(p, opt, &view, left, margin, ranges); }),
                     expected);
            const app_theme::ItemTextContext context{false, double(ratio), item->data(Qt::UserRole + 5000)};
            QCOMPARE(render([&](QPainter* p) {
                         app_theme::drawItemText(p, opt, &view, left, margin, ranges, context);
                     }),
                     expected);
        }
    }

    // Strings rich in kerning pairs and ligatures, at widths around their own advance: where skipping the elide is
    // closest to wrong.
    void kerningAndLigaturesAtTheEdge()
    {
        QStandardItemModel model(1, 1);
        model.setItem(0, 0, new QStandardItem);
        QTreeView view;
        view.setModel(&model);
        const QStringList pieces{"AV", "AW", "To", "Te", "Yo", "LT", "f)", "ffi", "fl", "r.", "y,", "P.", "VA", "11",
                                 "WA", "rn", "  ", "Ty", "(j", "gj", "--", "[f]", "ij", "Fa", "\"A"};
        QFont font = view.font();
        font.setPixelSize(12);
        const QFontMetricsF fm(font);
        int compared = 0;
        for (int i = 0; i < 200; ++i) {
            QString text;
            // Strings of 3 to 11 pieces, picked by a fixed rule so that each run compares the same
            // ones: i = 0 takes pieces 0, 13 and 26 % 25 = 1, giving "AV11AW".
            for (int k = 0; k < 3 + i % 9; ++k)
                text += pieces[(i * 7 + k * 13) % pieces.size()];
            const int advance = int(std::ceil(fm.horizontalAdvance(text)));
            for (int delta : {-2, -1, 0, 1, 2}) {
                QStyleOptionViewItem opt;
                opt.initFrom(&view);
                opt.index = model.index(0, 0);
                opt.text = text;
                // With no margins the usable width is right(), which is advance + delta, so the
                // added 1 makes delta count exactly from the rounded-up advance: at -2 the cell is
                // two pixels short of it, at 0 it is just enough.
                opt.rect = QRect(0, 0, advance + delta + 1, 22);
                opt.displayAlignment = Qt::AlignRight;
                opt.textElideMode = Qt::ElideRight;
                auto render = [&](const std::function<void(QPainter*)>& paint) {
                    return rendered(opt.rect.size(), paint);
                };
                const double r = app_theme::getWidgetDpr(&view);
                const QImage expected = render([&](QPainter* p) { referenceItemText(p, opt, r, 0, 0, {}); });
                const QImage actual = render([&](QPainter* p) { app_theme::drawItemText(p, opt, &view, 0, 0, {}); });
                QVERIFY2(actual == expected, qPrintable(text + QStringLiteral(" at ") + QString::number(delta)));
                ++compared;
            }
        }
        QCOMPARE(compared, 1000);
    }

    // A text laid out once is drawn again in other cells (a listing's sizes, types and dates repeat down the rows):
    // each cell must be what the plain path draws there, whatever its place, width, alignment and the painter's
    // direction, and texts that the format path treats apart (tabs, line breaks, white space at the ends, variants,
    // other directions) as well.
    void repeatedTextsInOtherCells()
    {
        QStandardItemModel model(1, 1);
        model.setItem(0, 0, new QStandardItem);
        QTreeView view;
        view.setModel(&model);
        // The '&' must be drawn as it is, since no mnemonic flag is set. U+009C separates variants
        // of a text, among which Qt's elidedText() chooses by width. The last text has a combining
        // accent and a character of two UTF-16 units.
        const QStringList texts{QStringLiteral("12.4 KiB"),
                                QStringLiteral("Plain text document"),
                                QStringLiteral("Rock & Roll.mp3"),
                                QStringLiteral("a\tb.txt"),
                                QStringLiteral("two\nlines"),
                                QString::fromUtf8("one\u2028two"),
                                QStringLiteral(" leading"),
                                QStringLiteral("trailing "),
                                QString::fromUtf8("short\u009clonger variant"),
                                QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd.txt"),
                                QString::fromUtf8("caf\u0065\u0301 \U0001F4C4 notes")};
        const QList<int> alignments{Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
        int compared = 0;
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            for (const QString& text : texts) {
                // Six cells go through each pairing of width and alignment once, as cell % 2 and
                // cell % 3 repeat together only after 6: cell 4 is wide and right-aligned, cell 5
                // narrow and centred.
                for (int cell = 0; cell < 6; ++cell) {
                    QStyleOptionViewItem opt;
                    opt.initFrom(&view);
                    opt.index = model.index(0, 0);
                    opt.text = text;
                    // Wide and narrow cells (the narrow ones clip the unelided text), at other places.
                    opt.rect = QRect(3 * cell, 1 + cell, cell % 2 ? 40 : 260, 22);
                    opt.displayAlignment = Qt::Alignment(alignments[cell % 3]);
                    opt.textElideMode = cell % 2 ? Qt::ElideNone : Qt::ElideRight;
                    // The half pixel puts the text off the pixel grid: cell 2 starts at 6 + 4.5 +
                    // 2 = 12.5, so a text kept from another cell has to be placed at a fraction.
                    const double left = opt.rect.x() + 4.5 + cell;
                    auto render = [&](const std::function<void(QPainter*)>& paint) {
                        // The canvas is larger than the cells, which end at x 271 and y 27 at the
                        // most, so paint that spills out of a cell shows up too.
                        return rendered(QSize(300, 30), paint, direction);
                    };
                    const double r = app_theme::getWidgetDpr(&view);
                    const QImage expected = render([&](QPainter* p) { referenceItemText(p, opt, r, left, 2, {}); });
                    const QImage actual =
                        render([&](QPainter* p) { app_theme::drawItemText(p, opt, &view, left, 2, {}); });
                    QVERIFY2(
                        actual == expected,
                        qPrintable(
                            QStringLiteral("%1 in cell %2, direction %3").arg(text).arg(cell).arg(int(direction))));
                    ++compared;
                }
            }
        }
        QCOMPARE(compared, 2 * 11 * 6);
    }

    // The same through the style at a device ratio of 2: the cells the view paints match the plain path's.
    void styleCellAtDeviceRatio()
    {
        QStandardItemModel model(1, 1);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("a rather long file name that is cut.txt")));
        QTreeView view;
        view.setModel(&model);
        QStyleOptionViewItem opt;
        opt.initFrom(&view);
        opt.index = model.index(0, 0);
        opt.text = model.item(0, 0)->text();
        opt.rect = QRect(0, 0, 160, 22);
        opt.displayAlignment = Qt::AlignLeft;
        opt.textElideMode = Qt::ElideRight;
        auto render = [&](const std::function<void(QPainter*)>& paint) {
            // Here the image has a ratio of 2 and the painter scales, whereas
            // samePixelsAsPlainPath() keeps the image at 1 and enlarges font and cell. The ratio
            // asked of the widget feeds only the font size and the margins.
            return rendered(opt.rect.size(), paint, Qt::LeftToRight, 2);
        };
        const double ratio = app_theme::getWidgetDpr(&view);
        const QImage expected = render([&](QPainter* p) { referenceItemText(p, opt, ratio, 12 * ratio, 12 * ratio, {}); });
        QCOMPARE(render([&](QPainter* p) { app_theme::drawItemText(p, opt, &view, 12 * ratio, 12 * ratio, {}); }),
                 expected);
    }
};

GLIM_TEST_CLASS(TstItemTextPaint)
#include "tst_itemtextpaint.moc"
