// The featured minimap on a real display: where the miniature starts, its cells, folded and wrapped lines in rows,
// the visible-lines box and the caret bar, the width rule, click/drag/wheel scrolling, the hover fade and the
// cached picture.
#include "featuredfixture.h"
#include "support/testsupport.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

QString numberedLines(int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("line number %1 of the text\n").arg(i);
    return text;
}

QColor blend(const QColor& over, double alpha, const QColor& under)
{
    return QColor(int(std::lround(over.red() * alpha + under.red() * (1 - alpha))),
                  int(std::lround(over.green() * alpha + under.green() * (1 - alpha))),
                  int(std::lround(over.blue() * alpha + under.blue() * (1 - alpha))));
}

// Tabbed and non-ASCII lines among plain ones, and on the first page lines that wrap (laid out by the editor's first
// frame, so that laying out the rest doesn't change the scroll range).
QString mixedLines(int n)
{
    QString text;
    for (int i = 0; i < n; ++i) {
        if (i < 8 && i % 4 == 2) {
            text += QString(130, QLatin1Char('w')) + QStringLiteral(" wraps %1\n").arg(i);
            continue;
        }
        switch (i % 3) {
        case 0:
            text += QStringLiteral("plain line %1\n").arg(i);
            break;
        case 1:
            text += QStringLiteral("\tindented\tline %1\n").arg(i);
            break;
        default:
            text += QStringLiteral("caf\u00e9 na\u00efve %1\n").arg(i);
            break;
        }
    }
    return text;
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

class TstFeaturedMinimap : public QObject {
    Q_OBJECT

    std::unique_ptr<featured::Panel> makePanel(const QString& text, const QString& name, int height = 400)
    {
        auto p = featured::showPanel(text, name, QSize(800, height), true);
        if (!p)
            return nullptr;
        // The width follows 60 ms after the first refresh.
        if (!QTest::qWaitFor([&] { return p->minimap->width() > 0; }, 2000))
            return nullptr;
        return p;
    }

    // A fresh picture, drawn the way the widget redraws it: the refresh timer's repaint.
    [[nodiscard]] static bool redraw(FeaturedMinimapWidget* m)
    {
        m->scheduleRefresh();
        return QTest::qWaitFor([m] { return !m->isDirty(); }, 3000);
    }

private slots:
    void startsWithTheFirstVisibleBlockAtTheTop()
    {
        auto p = makePanel(numberedLines(300), QStringLiteral("n.zzq"));
        QVERIFY(p);
        FeaturedMinimapWidget* m = p->minimap;
        QVERIFY(redraw(m));
        QCOMPARE(m->paintData().firstBlock, p->view->firstVisibleBlock());
        QCOMPARE(m->paintData().startY, 0.0);
        QCOMPARE(m->visibleBoxRect().top(), 0.0);
        QCOMPARE(m->paintData().linePitch, m->cellHeight() * (5.0 / 3.5));
        QVERIFY(m->paintData().endBlock.isValid()); // 300 rows do not fit
    }

    // Scrolled into the text, the box sits where the scroll ratio puts it, and the rows under it are the lines the
    // editor shows.
    void boxFollowsTheScrollRatio_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("ratio");
        QTest::newRow("long text, middle") << 600 << 0.5;
        QTest::newRow("long text, near the end") << 600 << 0.9;
        QTest::newRow("few blocks above the box") << 60 << 1.0;
    }
    void boxFollowsTheScrollRatio()
    {
        QFETCH(int, lines);
        QFETCH(double, ratio);
        auto p = makePanel(numberedLines(lines), QStringLiteral("n.zzq"));
        QVERIFY(p);
        FeaturedMinimapWidget* m = p->minimap;
        QScrollBar* bar = p->view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(int(bar->maximum() * ratio));
        QVERIFY(redraw(m));
        const auto& d = m->paintData();
        const double pitch = d.linePitch;
        const double room = m->height() - d.visibleLines * pitch;
        const double offset = double(bar->value()) / bar->maximum() * room;
        const int firstShown = p->view->firstVisibleBlock().blockNumber();
        const double rowsAbove = firstShown * pitch;
        const QRectF box = m->visibleBoxRect();
        QCOMPARE(box.height(), d.visibleLines * pitch);
        // The box's top row is the editor's first visible line.
        QCOMPARE(box.top(), d.startY + (firstShown - d.firstBlock.blockNumber()) * pitch);
        if (rowsAbove >= offset) {
            QVERIFY(std::abs(box.top() - offset) < pitch);
            QVERIFY(d.startY <= 0 && d.startY > -pitch);
        } else { // not enough rows above: the miniature starts at the document's start
            QCOMPARE(d.firstBlock.blockNumber(), 0);
            QCOMPARE(d.startY, 0.0);
            QCOMPARE(box.top(), rowsAbove);
        }
    }

    // Blocks the editor has not laid out are drawn from their text where that gives the same rows; they stay without a
    // layout, and the picture, the box and the caret bar are what they are once every block is laid out.
    void unlaidBlocksDrawAsLaidOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("wrap");
        QTest::addColumn<bool>("plain"); // every line short ASCII: none but the editor's page gets laid out
        const int wrapped = int(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QString cpp;
        for (int i = 0; i < 40; ++i)
            cpp += featured::cppSnippet() + QLatin1Char('\n');
        QTest::newRow("short lines, wrapped") << numberedLines(400) << QStringLiteral("n.zzq") << wrapped << true;
        QTest::newRow("short lines, not wrapped")
            << numberedLines(400) << QStringLiteral("n.zzq") << int(QTextOption::NoWrap) << true;
        QTest::newRow("tabs, long and non-ASCII lines")
            << mixedLines(400) << QStringLiteral("m.zzq") << wrapped << false;
        QTest::newRow("highlighted") << cpp << QStringLiteral("main.cpp") << wrapped << false;
    }
    void unlaidBlocksDrawAsLaidOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(int, wrap);
        QFETCH(bool, plain);
        auto p = makePanel(text, name);
        QVERIFY(p);
        FeaturedMinimapWidget* m = p->minimap;
        p->view->setWordWrap(QTextOption::WrapMode(wrap));
        p->view->verticalScrollBar()->setValue(30);
        QVERIFY(redraw(m));
        const auto draw = [m](FeaturedMinimapWidget::PaintEventData& d) {
            QImage img(m->size(), QImage::Format_RGB32);
            img.fill(Qt::white);
            d.linePitch = m->paintData().linePitch;
            d.wrap = m->paintData().wrap;
            QPainter painter(&img);
            m->paintEvent4Doc(painter, d);
            return img;
        };
        FeaturedMinimapWidget::PaintEventData fromText;
        const QImage before = draw(fromText);
        const QRectF boxBefore = m->visibleBoxRect();
        const QRectF caretBefore = m->caretBarRect();
        const int last = fromText.endBlock.isValid() ? fromText.endBlock.blockNumber() : p->view->blockCount() - 1;
        const QTextBlock pageEnd = p->view->cursorForPosition(QPoint(0, p->view->viewport()->height() - 1)).block();
        QVERIFY(last > pageEnd.blockNumber() + 10); // the miniature reaches well below the page
        if (plain) {
            for (QTextBlock b = pageEnd.next().next(); b.isValid() && b.blockNumber() <= last; b = b.next())
                QCOMPARE(b.layout()->lineCount(), 0);
        }
        auto* layout = qobject_cast<QPlainTextDocumentLayout*>(p->view->document()->documentLayout());
        QVERIFY(layout);
        for (QTextBlock b = p->view->document()->firstBlock(); b.isValid(); b = b.next())
            layout->blockBoundingRect(b);
        FeaturedMinimapWidget::PaintEventData laidOut;
        QCOMPARE(draw(laidOut), before);
        QCOMPARE(laidOut.firstBlock, fromText.firstBlock);
        QCOMPARE(laidOut.startY, fromText.startY);
        QCOMPARE(laidOut.endBlock, fromText.endBlock);
        QCOMPARE(m->visibleBoxRect(), boxBefore);
        QCOMPARE(m->caretBarRect(), caretBefore);
    }

    // Blanks and tabs take room but no cell; cells of highlighted text take its colour at 60 %.
    void cellsAndColours()
    {
        auto p = makePanel(QStringLiteral("a b\tc\nreturn x;"), QStringLiteral("c.cpp"));
        QVERIFY(p);
        FeaturedMinimapWidget* m = p->minimap;
        const QColor background(Qt::white);
        QImage img(m->size(), QImage::Format_RGB32);
        img.fill(background);
        FeaturedMinimapWidget::PaintEventData d;
        d.linePitch = m->cellHeight() + 1.5;
        {
            QPainter painter(&img);
            m->paintEvent4Doc(painter, d);
        }
        const double cw = m->cellWidth();
        const auto cellAt = [&](int row, int column) {
            return img.pixelColor(int(column * cw + cw / 2), int(row * d.linePitch + 1));
        };
        QVERIFY(cellAt(0, 0) != background);
        QVERIFY(cellAt(0, 1) == background);
        QVERIFY(cellAt(0, 2) != background);
        QVERIFY(cellAt(0, 3) == background);
        QVERIFY(cellAt(0, 4) != background);
        QVERIFY(cellAt(0, 5) == background);
        QCOMPARE(d.firstBlock.blockNumber(), 0);
        QVERIFY(!d.endBlock.isValid()); // everything fit
        // "return" is a keyword: its cells have the keyword's colour.
        QColor keyword;
        for (const QTextLayout::FormatRange& r : p->block(1).layout()->formats()) {
            if (r.start == 0)
                keyword = r.format.foreground().color();
        }
        QVERIFY(keyword.isValid());
        QVERIFY2(near(cellAt(1, 2), blend(keyword, 0.6, background)), qPrintable(cellAt(1, 2).name()));
    }

    // Folded blocks take no rows; the caret bar follows the rows and is absent while the caret is folded away.
    void foldsAndCaretBar()
    {
        auto p = makePanel(featured::cppSnippet(), QStringLiteral("main.cpp"));
        QVERIFY(p);
        FeaturedMinimapWidget* m = p->minimap;
        p->view->toggleFold(p->block(3)); // rows: 0 1 2 3 12
        QTextCursor c = p->view->textCursor();
        c.setPosition(p->block(12).position() + 2);
        p->view->setTextCursor(c);
        QVERIFY(redraw(m));
        const double pitch = m->paintData().linePitch;
        QCOMPARE(m->caretBarRect(), QRectF(0, 4 * pitch, m->width(), m->cellHeight()));
        const QImage img = m->grab().toImage();
        const int rowOf12 = int(4 * pitch + 1);
        bool drawn = false;
        for (int x = 0; x < 20 && !drawn; ++x)
            drawn = img.pixelColor(x, rowOf12) != img.pixelColor(m->width() - 1, rowOf12);
        QVERIFY(drawn);                        // "// the end" shows right below the folded function
        c.setPosition(p->block(6).position()); // inside the fold
        p->view->setTextCursor(c);
        QVERIFY(!p->block(6).isVisible());
        QVERIFY(m->caretBarRect().isNull());
    }

    // With wrap on, a long line takes one row per visual line in the miniature, the box and the caret bar.
    void wrappedLinesTakeRows()
    {
        auto p = makePanel(QString(500, QLatin1Char('w')) + QStringLiteral("\nafter"), QStringLiteral("w.zzq"));
        QVERIFY(p);
        FeaturedMinimapWidget* m = p->minimap;
        p->view->setWordWrap(QTextOption::WrapAnywhere);
        QTRY_VERIFY(p->block(0).layout()->lineCount() > 2);
        QTextCursor c = p->view->textCursor();
        c.setPosition(p->block(1).position());
        p->view->setTextCursor(c);
        QVERIFY(redraw(m));
        const int rows = p->block(0).layout()->lineCount();
        QVERIFY(rows > 2);
        QVERIFY(m->paintData().wrap);
        QCOMPARE(m->caretBarRect().top(), rows * m->paintData().linePitch);
        p->view->setWordWrap(QTextOption::NoWrap);
        QTRY_COMPARE(p->block(0).layout()->lineCount(), 1);
        QVERIFY(redraw(m));
        QVERIFY(!m->paintData().wrap);
        QCOMPARE(m->caretBarRect().top(), m->paintData().linePitch);
    }

    void widthIsBounded_data()
    {
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow: 30 columns") << 150 << 30;
        QTest::newRow("wide: 100 columns") << 4000 << 100;
    }
    void widthIsBounded()
    {
        QFETCH(int, panelWidth);
        QFETCH(int, columns);
        auto p = makePanel(numberedLines(10), QStringLiteral("n.zzq"));
        QVERIFY(p);
        FeaturedMinimapWidget* m = p->minimap;
        p->setMinimumWidth(0);
        p->resize(panelWidth, 300);
        m->updateWidth(1.0);
        QCOMPARE(m->width(), int(std::floor(columns * m->cellWidth())));
    }

    // The strip has its width when the window paints its first frame, not a refresh later (the window widened by
    // it after the first frame); the width then stays.
    void hasItsWidthAtTheFirstFrame()
    {
        auto p = std::make_unique<featured::Panel>();
        p->resize(800, 400);
        p->show(numberedLines(300), QStringLiteral("n.zzq"));
        FeaturedMinimapWidget* m = p->addMinimap();
        int atFirstPaint = -1;
        int panelWidthAtFirstPaint = -1;
        struct FirstPaint : QObject {
            std::function<void()> seen;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && seen) {
                    seen();
                    seen = nullptr;
                }
                return false;
            }
        } first;
        first.seen = [&] {
            atFirstPaint = m->width();
            panelWidthAtFirstPaint = p->width();
        };
        p->installEventFilter(&first);
        p->QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        QTRY_VERIFY(atFirstPaint >= 0);
        auto* refresh = m->findChild<QTimer*>(QStringLiteral("_minimap_refresh"));
        QVERIFY(refresh);
        QTRY_VERIFY(!refresh->isActive());
        QVERIFY(m->width() > 0);
        QCOMPARE(p->width(), panelWidthAtFirstPaint);
        QCOMPARE(atFirstPaint, m->width());
        p->removeEventFilter(&first);
    }

    // Click and drag scroll proportionally; the very top gives 0 and the very bottom the maximum; no scroll bar,
    // no scrolling. The wheel scrolls the text.
    void clickDragAndWheel()
    {
        auto p = makePanel(numberedLines(500), QStringLiteral("n.zzq"));
        QVERIFY(p);
        FeaturedMinimapWidget* m = p->minimap;
        QScrollBar* bar = p->view->verticalScrollBar();
        QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(5, m->height() - 1));
        QCOMPARE(bar->value(), int(bar->maximum() * (double(m->height() - 1) / m->height())));
        QTest::mousePress(m, Qt::LeftButton, {}, QPoint(5, 0));
        QCOMPARE(bar->value(), 0);
        QMouseEvent drag(QEvent::MouseMove, QPointF(5, m->height() / 2.0),
                         m->mapToGlobal(QPointF(5, m->height() / 2.0)), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m, &drag);
        QCOMPARE(bar->value(), bar->maximum() / 2);
        QMouseEvent beyond(QEvent::MouseMove, QPointF(5, m->height() + 50.0),
                           m->mapToGlobal(QPointF(5, m->height() + 50.0)), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m, &beyond);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::mouseRelease(m, Qt::LeftButton, {}, QPoint(5, 0));
        QMouseEvent hoverOnly(QEvent::MouseMove, QPointF(5, 0), m->mapToGlobal(QPointF(5, 0)), Qt::NoButton,
                              Qt::NoButton, {});
        QCoreApplication::sendEvent(m, &hoverOnly);
        QCOMPARE(bar->value(), bar->maximum()); // moving without the button does not scroll

        bar->setValue(0);
        QWheelEvent down(QPointF(5, 5), m->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton, {},
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m, &down);
        QVERIFY(bar->value() > 0);

        auto small = makePanel(numberedLines(3), QStringLiteral("n.zzq"));
        QVERIFY(small);
        QTRY_VERIFY(!small->view->verticalScrollBar()->isVisible());
        QSignalSpy moved(small->view->verticalScrollBar(), &QScrollBar::valueChanged);
        QTest::mouseClick(small->minimap, Qt::LeftButton, {}, QPoint(5, small->minimap->height() - 1));
        QCOMPARE(moved.count(), 0);
        QVERIFY(small->minimap->visibleBoxRect().isNull()); // no box without a scroll bar
    }

    void hoverFade()
    {
        auto p = makePanel(numberedLines(500), QStringLiteral("n.zzq"));
        QVERIFY(p);
        FeaturedMinimapWidget* m = p->minimap;
        QCOMPARE(m->overlayAlpha(), 38);
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), m->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(m, &enter);
        QTRY_VERIFY(m->hoverOpacity() > 0 && m->hoverOpacity() < 1); // in steps, not at once
        QTRY_COMPARE(m->hoverOpacity(), 1.0);
        QCOMPARE(m->overlayAlpha(), 77);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m, &leave);
        QTRY_COMPARE(m->hoverOpacity(), 0.0);
        QCOMPARE(m->overlayAlpha(), 38);
    }

    // Text changes mark the picture dirty and redraw it once 60 ms later; scrolling redraws at once.
    void cachedPicture()
    {
        auto p = makePanel(numberedLines(500), QStringLiteral("n.zzq"));
        QVERIFY(p);
        FeaturedMinimapWidget* m = p->minimap;
        QTRY_VERIFY(!m->isDirty());
        p->view->verticalScrollBar()->setValue(40);
        QVERIFY(!m->isDirty());
        QCOMPARE(m->paintData().firstBlock.isValid(), true);
        p->view->appendPlainText(QStringLiteral("more"));
        QVERIFY(m->isDirty());
        QTRY_VERIFY(!m->isDirty());
    }

    // The first paint draws the miniature straight into the widget, later ones copy the kept picture: the same
    // pixels either way, band and caret bar included.
    void firstPaintMatchesThePicture_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("scroll");
        QString cpp;
        for (int i = 0; i < 30; ++i)
            cpp += featured::cppSnippet() + QLatin1Char('\n');
        QTest::newRow("plain, light, at the top") << numberedLines(300) << QStringLiteral("n.zzq") << false << 0;
        QTest::newRow("wrapped and tabbed, dark, scrolled") << mixedLines(300) << QStringLiteral("m.zzq") << true << 40;
        QTest::newRow("highlighted, light, scrolled") << cpp << QStringLiteral("main.cpp") << false << 25;
    }
    void firstPaintMatchesThePicture()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, scroll);
        auto p = makePanel(text, name);
        QVERIFY(p);
        p->view->verticalScrollBar()->setValue(scroll);
        FeaturedMinimapWidget fresh(p->view, 1.0, 1.0, nullptr);
        // Pen and font of the widget's own painter differ from a picture's: the direct paint must not use them.
        QPalette palette = fresh.palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        fresh.setPalette(palette);
        fresh.setFont(QFont(QStringLiteral("Serif"), 31, QFont::Bold));
        fresh.setAppearance(40, 1.0, dark, dark ? QColor(Qt::white) : QColor(Qt::black),
                            dark ? QColor(30, 30, 30) : QColor(250, 250, 250), QColor(200, 120, 0));
        fresh.setFixedSize(p->minimap->width(), 300);
        const QImage direct = fresh.grab().toImage();
        QVERIFY(fresh.isDirty()); // no picture kept yet: drawn straight into the widget
        const QImage copied = fresh.grab().toImage();
        QVERIFY(!fresh.isDirty());
        QCOMPARE(direct.size(), copied.size());
        QCOMPARE(direct.convertToFormat(QImage::Format_RGB32), copied.convertToFormat(QImage::Format_RGB32));
        // Something was drawn besides the background.
        bool drawn = false;
        const QColor background = copied.pixelColor(copied.width() - 1, copied.height() - 1);
        for (int y = 0; y < 40 && !drawn; ++y)
            for (int x = 0; x < copied.width() && !drawn; ++x)
                drawn = copied.pixelColor(x, y) != background;
        QVERIFY(drawn);
    }

    // Over a plain editor (not the featured one) the miniature stays empty.
    void plainEditorDrawsNothing()
    {
        QPlainTextEdit plain(QStringLiteral("text here"));
        FeaturedMinimapWidget m(&plain, 1.0, 1.0, nullptr);
        m.resize(60, 60);
        QImage img(60, 60, QImage::Format_RGB32);
        img.fill(Qt::white);
        FeaturedMinimapWidget::PaintEventData d;
        d.linePitch = 5;
        QPainter painter(&img);
        m.paintEvent4Doc(painter, d);
        painter.end();
        QCOMPARE(img.pixelColor(1, 1), QColor(Qt::white));
        QVERIFY(!d.firstBlock.isValid());
    }
};

GLIM_TEST_CLASS(TstFeaturedMinimap)
#include "tst_featuredminimap.moc"
