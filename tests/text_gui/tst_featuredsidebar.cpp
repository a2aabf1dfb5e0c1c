// The featured sidebar on a real display: its width rule, which clicks become line or fold requests, the colours of
// the numbers, markers that show only while hovered unless closed, and numbers level with a wrapped line's first row.
#include "featuredfixture.h"
#include "support/testsupport.h"
#include "viewers/text/linenumberpainter.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// Whether any pixel in the rectangle is close to the colour (text is antialiased, so only its core matches).
bool hasColour(const QImage& img, const QRect& area, const QColor& colour, int tolerance = 40)
{
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                tolerance)
                return true;
        }
    }
    return false;
}

bool hasBlueTint(const QImage& img, const QRect& area)
{
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.blue() - c.red() > 80)
                return true;
        }
    }
    return false;
}

bool differsFrom(const QImage& img, const QRect& area, const QColor& background)
{
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (img.pixelColor(x, y).rgb() != background.rgb())
                return true;
        }
    }
    return false;
}

} // namespace

class TstFeaturedSidebar : public QObject {
    Q_OBJECT

    std::unique_ptr<featured::Panel> makePanel(const QString& name = QStringLiteral("main.cpp"),
                                               const QString& text = featured::cppSnippet())
    {
        return featured::showPanel(text, name, QSize(600, 400));
    }

    // The snippet's sidebar in black on white, with the fold of block 5 closed (block 4 starts an open one).
    std::unique_ptr<featured::Panel> makeFoldedPanel()
    {
        auto p = makePanel();
        if (!p)
            return p;
        p->sidebar->setColors(Qt::black, Qt::black, Qt::white);
        p->view->toggleFold(p->block(5));
        p->feedSidebar();
        return p;
    }

    static QRect foldMarkerSquare(featured::Panel& p, int n)
    {
        const FeaturedSidebar* s = p.sidebar;
        const QRectF r = s->geometries().value(p.block(n));
        const double size = p.block(n).layout()->lineAt(0).height();
        return QRectF(s->width() - s->marginWidth() - s->foldMarkerWidth(), r.top(), size, size).toRect();
    }

private slots:
    // Numbers drawn from the digits' glyphs: the pixels of drawText's right-aligned, vertically centred text, for
    // fonts and sizes the sidebar meets, numbers of one to seven digits, rows of whole and fractional heights.
    void numbersMatchDrawText_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QSizeF>("row");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<double>("ratio");
        const auto pixels = [](const QString& family, int px, int weight = QFont::Normal) {
            QFont f(family);
            f.setPixelSize(px);
            f.setWeight(QFont::Weight(weight));
            return f;
        };
        QFont points(QStringLiteral("DejaVu Sans"));
        points.setPointSizeF(8.25);
        QTest::newRow("11 px, the sidebar's usual")
            << pixels("Segoe UI", 11) << QSizeF(52.5, 17) << QPointF(0, 0) << 1.0;
        QTest::newRow("11 px, odd row offset")
            << pixels("DejaVu Sans", 11) << QSizeF(49.25, 17) << QPointF(0, 33) << 1.0;
        QTest::newRow("13 px, fractional row")
            << pixels("DejaVu Sans", 13) << QSizeF(60.75, 19.5) << QPointF(0, 7.5) << 1.0;
        QTest::newRow("monospace 22 px") << pixels("DejaVu Sans Mono", 22) << QSizeF(120, 30) << QPointF(0, 0) << 1.0;
        QTest::newRow("bold 9 px") << pixels("DejaVu Sans", 9, QFont::Bold) << QSizeF(40.5, 13) << QPointF(0, 3) << 1.0;
        QTest::newRow("point size") << points << QSizeF(50, 16) << QPointF(0, 16) << 1.0;
        QTest::newRow("22 px at ratio 2") << pixels("DejaVu Sans", 22) << QSizeF(104.5, 34) << QPointF(0, 17) << 2.0;
        QTest::newRow("14 px at ratio 1.5") << pixels("DejaVu Sans", 14) << QSizeF(66.25, 21) << QPointF(0, 5) << 1.5;
    }
    void numbersMatchDrawText()
    {
        QFETCH(QFont, font);
        QFETCH(QSizeF, row);
        QFETCH(QPointF, at);
        QFETCH(double, ratio);
        const glim_text::LineNumberPainter numbers(font);
        QVERIFY(numbers.usesGlyphRuns()); // else both ways below are drawText and nothing is compared
        const QRectF rect(at, row);
        for (const qint64 n : {0ll, 1ll, 7ll, 10ll, 11ll, 99ll, 675ll, 1234ll, 90817ll, 4444444ll}) {
            const auto draw = [&](bool runs) {
                QImage img(int((row.width() + 8) * ratio), int((at.y() + row.height() + 8) * ratio),
                           QImage::Format_RGB32);
                img.setDevicePixelRatio(ratio);
                img.fill(QColor(250, 250, 250));
                QPainter painter(&img);
                painter.setPen(QColor(110, 119, 129));
                if (runs) {
                    numbers.draw(painter, rect, n);
                } else {
                    painter.setFont(font);
                    painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, QString::number(n));
                }
                return img;
            };
            const QImage expected = draw(false);
            const QImage got = draw(true);
            QVERIFY2(got == expected, qPrintable(QString::number(n)));
            QImage blank(expected.size(), expected.format());
            blank.setDevicePixelRatio(ratio);
            blank.fill(QColor(250, 250, 250));
            QVERIFY(expected != blank); // something was drawn
        }
    }

    void width_data()
    {
        QTest::addColumn<bool>("numbers");
        QTest::addColumn<bool>("folding");
        QTest::newRow("numbers, folds") << true << true;
        QTest::newRow("numbers only") << true << false;
        QTest::newRow("folds only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void width()
    {
        QFETCH(bool, numbers);
        QFETCH(bool, folding);
        auto p = makePanel(folding ? QStringLiteral("main.cpp") : QStringLiteral("main.zzq"));
        QVERIFY(p);
        p->setLineNumVisible(numbers);
        p->sidebar->updateWidth();
        FeaturedSidebar* s = p->sidebar;
        QCOMPARE(s->foldEnabled(), folding);
        const double margin = QFontMetricsF(s->numberFont()).horizontalAdvance(QLatin1Char('9')) / 2.0;
        QCOMPARE(s->marginWidth(), margin);
        QCOMPARE(s->foldMarkerWidth(), s->lineHeight());
        double expected =
            numbers ? 2 * margin + QFontMetricsF(s->numberFont()).horizontalAdvance(QStringLiteral("130")) : margin;
        if (folding)
            expected += s->lineHeight() + margin;
        QCOMPARE(s->sidebarWidth(), expected);
        QCOMPARE(s->width(), int(expected));
    }

    // Clicks by zone: with the fold column off every click on a row asks for the line; with it on, the marker zone
    // asks for the fold of a block that starts one and does nothing on other rows; below the last row nothing.
    void clicks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("block");
        QTest::addColumn<bool>("inMarkerZone");
        QTest::addColumn<int>("lineClicks");
        QTest::addColumn<int>("markerClicks");
        QTest::newRow("no folds, right edge") << QStringLiteral("m.zzq") << 4 << true << 1 << 0;
        QTest::newRow("no folds, number") << QStringLiteral("m.zzq") << 4 << false << 1 << 0;
        QTest::newRow("marker of a region") << QStringLiteral("m.cpp") << 4 << true << 0 << 1;
        QTest::newRow("marker zone, no region") << QStringLiteral("m.cpp") << 6 << true << 0 << 0;
        QTest::newRow("number of a region's line") << QStringLiteral("m.cpp") << 4 << false << 1 << 0;
        QTest::newRow("below the last row") << QStringLiteral("m.cpp") << -1 << false << 0 << 0;
    }
    void clicks()
    {
        QFETCH(QString, file);
        QFETCH(int, block);
        QFETCH(bool, inMarkerZone);
        QFETCH(int, lineClicks);
        QFETCH(int, markerClicks);
        auto p = makePanel(file);
        QVERIFY(p);
        FeaturedSidebar* s = p->sidebar;
        // Only the signals: the viewport must not react and change the rows.
        disconnect(s, nullptr, p->view, nullptr);
        QSignalSpy lines(s, &FeaturedSidebar::sigLnClicked);
        QSignalSpy markers(s, &FeaturedSidebar::sigMarkerClicked);
        QTRY_VERIFY(!s->geometries().isEmpty());
        const int y = block >= 0 ? int(s->geometries().value(p->block(block)).center().y())
                                 : int(s->geometries().last().bottom()) + 5;
        const int x = inMarkerZone ? s->width() - 2 : 2;
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(lines.count(), lineClicks);
        QCOMPARE(markers.count(), markerClicks);
        if (lineClicks)
            QCOMPARE(lines.first().first().value<QTextBlock>().blockNumber(), block);
        if (markerClicks)
            QCOMPARE(markers.first().first().value<QTextBlock>().blockNumber(), block);
    }

    // The caret's number in the current-number colour, the others in the number colour.
    void numberColours()
    {
        auto p = makePanel(QStringLiteral("n.zzq"), QStringLiteral("a\nb\nc\nd\n"));
        QVERIFY(p);
        FeaturedSidebar* s = p->sidebar;
        const QColor current(230, 0, 0), other(0, 0, 230), background(Qt::white);
        s->setColors(current, other, background);
        QTextCursor c = p->view->textCursor();
        c.setPosition(p->block(2).position());
        p->view->setTextCursor(c);
        p->feedSidebar();
        QCOMPARE(s->currentBlockNumber(), 2);
        const QImage img = s->grab().toImage();
        for (int n = 0; n < 4; ++n) {
            const QRect row = s->geometries().value(p->block(n)).toRect().adjusted(0, 1, 0, -1);
            const QRect band(0, row.top(), s->width(), row.height());
            QCOMPARE(hasColour(img, band, current), n == 2);
            QCOMPARE(hasColour(img, band, other), n != 2);
        }
    }

    // Open folds show their marker only while the mouse is over the sidebar; closed folds always.
    void markersFollowHover()
    {
        auto p = makeFoldedPanel();
        QVERIFY(p);
        FeaturedSidebar* s = p->sidebar;
        const auto markerSquare = [&](int n) { return foldMarkerSquare(*p, n); };
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(s, &leave);
        QVERIFY(!s->isHovered());
        QImage img = s->grab().toImage();
        QVERIFY(!differsFrom(img, markerSquare(4), Qt::white)); // open: hidden
        QVERIFY(differsFrom(img, markerSquare(5), Qt::white));  // closed: shown
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), s->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(s, &enter);
        QVERIFY(s->isHovered());
        img = s->grab().toImage();
        QVERIFY(differsFrom(img, markerSquare(4), Qt::white));
        QVERIFY(differsFrom(img, markerSquare(5), Qt::white));
    }

    // The marker under the mouse takes the accent colour; the mouse is where the sidebar's mouse events put it,
    // wherever the system's pointer sits.
    void markerUnderTheMouseIsAccented()
    {
        auto p = makeFoldedPanel();
        QVERIFY(p);
        FeaturedSidebar* s = p->sidebar;
        const auto markerSquare = [&](int n) { return foldMarkerSquare(*p, n); };
        // The glyph is a thin antialiased chevron: the accent shows as a blue tint, the other colour as grey.
        QVERIFY(app_theme::getColor(1).blue() - app_theme::getColor(1).red() > 150);
        QCOMPARE(app_theme::getColor(4).blue(), app_theme::getColor(4).red());
        QCursor::setPos(s->mapToGlobal(markerSquare(5).center()));
        const QPointF over4 = markerSquare(4).center();
        QEnterEvent enter(over4, over4, s->mapToGlobal(over4));
        QCoreApplication::sendEvent(s, &enter);
        QImage img = s->grab().toImage();
        QVERIFY(hasBlueTint(img, markerSquare(4)));
        QVERIFY(!hasBlueTint(img, markerSquare(5)));
        QVERIFY(differsFrom(img, markerSquare(5), Qt::white));

        const QPointF over5 = markerSquare(5).center();
        QMouseEvent move(QEvent::MouseMove, over5, over5, s->mapToGlobal(over5), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCursor::setPos(s->mapToGlobal(markerSquare(4).center()));
        QCoreApplication::sendEvent(s, &move);
        img = s->grab().toImage();
        QVERIFY(hasBlueTint(img, markerSquare(5)));
        QVERIFY(!hasBlueTint(img, markerSquare(4)));
    }

    // A wrapped line's number sits on its first visual row only.
    void wrappedLineNumberOnFirstRow()
    {
        auto p = makePanel(QStringLiteral("n.zzq"), QString(300, QLatin1Char('w')) + QStringLiteral("\nnext"));
        QVERIFY(p);
        p->view->setWordWrap(QTextOption::WrapAnywhere);
        QTRY_VERIFY(p->block(0).layout()->lineCount() >= 3);
        p->feedSidebar();
        FeaturedSidebar* s = p->sidebar;
        s->setColors(Qt::black, Qt::black, Qt::white);
        const QImage img = s->grab().toImage();
        const QRectF block = s->geometries().value(p->block(0));
        const int first = int(p->block(0).layout()->lineAt(0).height());
        QVERIFY(differsFrom(img, QRect(0, int(block.top()), s->width(), first), Qt::white));
        QVERIFY(!differsFrom(img, QRect(0, int(block.top()) + first + 1, s->width(), int(block.height()) - first - 2),
                             Qt::white));
    }

    void wheelScrollsTheText()
    {
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("row %1\n").arg(i);
        auto p = makePanel(QStringLiteral("n.zzq"), text);
        QVERIFY(p);
        QScrollBar* bar = p->view->verticalScrollBar();
        QWheelEvent down(QPointF(2, 2), p->sidebar->mapToGlobal(QPointF(2, 2)), {}, QPoint(0, -240), Qt::NoButton, {},
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(p->sidebar, &down);
        QCOMPARE(bar->value(), 2 * bar->singleStep());
    }
};

GLIM_TEST_CLASS(TstFeaturedSidebar)
#include "tst_featuredsidebar.moc"
