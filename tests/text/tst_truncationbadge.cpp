/*
 * Checks the marker shown behind a cut line: its text, tooltip, font, place and painting. The
 * geometry cases recompute the expected size from the badge's own font and text functions, so they
 * do not depend on the metrics of one font, while the margins are written out as numbers that grow
 * with the scale. The painting cases draw into an image and use the returned rectangle to find the
 * pixels to read back.
 */
#include "support/testsupport.h"

#include "viewers/text/truncationbadge.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTest>

using namespace glim_text;

class TstTruncationBadge : public QObject {
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << qint64(1) << QStringLiteral("\u2026 1 B");
        // 1023 is the last size shown in bytes. From 1024 on the value is divided by 1024 and
        // given one decimal, so 1536 reads 1.5.
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("\u2026 1023 B");
        QTest::newRow("1024") << qint64(1024) << QStringLiteral("\u2026 1.0 KB");
        QTest::newRow("1536") << qint64(1536) << QStringLiteral("\u2026 1.5 KB");
        // No unit above KB is used: 5 GiB divided by 1024 is 5242880. The byte count also exceeds
        // 32 bits.
        QTest::newRow("beyond 4 GiB") << qint64(5) * 1024 * 1024 * 1024 << QStringLiteral("\u2026 5242880.0 KB");
    }
    void text()
    {
        QFETCH(qint64, bytes);
        QTEST(truncationBadgeText(bytes), "text");
    }

    void tooltip_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("singular") << quint64(1) << "Line truncated (1 byte omitted)";
        QTest::newRow("plural, grouped") << quint64(12345) << "Line truncated (12,345 bytes omitted)";
        QTest::newRow("beyond 32 bits") << quint64(6000000000ULL) << "Line truncated (6,000,000,000 bytes omitted)";
    }
    void tooltip()
    {
        QFETCH(quint64, bytes);
        const QLocale previous;
        // The grouping commas depend on the default locale, so US English is set while both texts
        // are made.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString text = truncationTooltipText(bytes);
        const QString chunked = truncationToolTip(qint64(bytes));
        // The locale is set back before the comparisons, because a failing one leaves the function
        // at once.
        QLocale::setDefault(previous);
        QTEST(text, "text");
        QCOMPARE(chunked, text);
    }

    void font_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<double>("pointSize");
        QTest::addColumn<int>("expectedPixel");
        QTest::addColumn<double>("expectedPoint");
        // The badge font has 0.85 of the given size: 20 gives 17, and 13 gives 11.05, rounded to
        // 11. A size of 1 would fall to 0.85 and is held at 1.
        QTest::newRow("pixel 1 stays 1") << 1 << 0.0 << 1 << 0.0;
        QTest::newRow("pixel 20") << 20 << 0.0 << 17 << 0.0;
        QTest::newRow("pixel 13 rounds") << 13 << 0.0 << 11 << 0.0;
        // Point sizes stay fractional, and pixelSize() reports -1 for a font sized in points.
        QTest::newRow("point 10") << 0 << 10.0 << -1 << 8.5;
        QTest::newRow("point 1 stays 1") << 0 << 1.0 << -1 << 1.0;
    }
    void font()
    {
        QFETCH(int, pixelSize);
        QFETCH(double, pointSize);
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        if (pixelSize > 0)
            f.setPixelSize(pixelSize);
        else
            f.setPointSizeF(pointSize);
        const QFont badge = truncationBadgeFont(f);
        QTEST(badge.pixelSize(), "expectedPixel");
        if (pixelSize <= 0)
            QTEST(badge.pointSizeF(), "expectedPoint");
        QCOMPARE(badge.family(), f.family());
    }

    void reserve()
    {
        QFont f;
        f.setPixelSize(14);
        const double advance = QFontMetricsF(truncationBadgeFont(f)).horizontalAdvance(truncationBadgeText(2048));
        // The margins add up to 18 times the scale: a gap of 6 before the badge and 12 inside its
        // width, as in rect(). The text advance is not multiplied, since the scale is expected to
        // be in the font already.
        QCOMPARE(truncationBadgeReserve(2048, 2.0, f), advance + 36.0);
        QCOMPARE(truncationBadgeWidth(2048, 1.0, f), advance + 18.0);
    }

    void rect_data()
    {
        QTest::addColumn<double>("textEndX");
        QTest::addColumn<double>("lineHeight");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("viewportWidth");
        QTest::addColumn<int>("placement"); // 0 null, 1 behind the text, 2 pulled back to the right edge
        // A viewport width of 0 switches the right limit off, so even a text ending at 5000 gets
        // its badge.
        QTest::newRow("no limit") << 5000.0 << 20.0 << 1.0 << 0.0 << 1;
        QTest::newRow("room enough") << 100.0 << 20.0 << 1.0 << 800.0 << 1;
        // 803 against a width of 800 gives no badge, while 802 in the next row is still tolerated
        // and pulled back.
        QTest::newRow("ends beyond the viewport") << 803.0 << 20.0 << 1.0 << 800.0 << 0;
        QTest::newRow("ends just inside the tolerance") << 802.0 << 20.0 << 1.0 << 800.0 << 2;
        // Behind the text the badge would start at 790 + 12 = 802, past the edge, so it is moved
        // until its right side lies at 800 - 8 = 792.
        QTest::newRow("near the edge at scale 2") << 790.0 << 40.0 << 2.0 << 800.0 << 2;
    }
    void rect()
    {
        QFETCH(double, textEndX);
        QFETCH(double, lineHeight);
        QFETCH(double, scale);
        QFETCH(double, viewportWidth);
        QFETCH(int, placement);
        QFont f;
        f.setPixelSize(int(13 * scale));
        const QFontMetricsF fm(truncationBadgeFont(f));
        const QPointF end(textEndX, 40.0);
        const QRectF r = truncationBadgeRect(end, lineHeight, scale, f, 3000, viewportWidth);
        if (placement == 0) {
            QVERIFY(r.isNull());
            return;
        }
        const double width = fm.horizontalAdvance(truncationBadgeText(3000)) + 12.0 * scale;
        // On a low line the line height less 2 x scale sets the limit; on a higher one the font
        // decides. The badge is then centred in the line.
        const double height = std::min(lineHeight - 2.0 * scale, fm.height() + 2.0 * scale);
        QCOMPARE(r.width(), width);
        QCOMPARE(r.height(), height);
        QCOMPARE(r.top(), 40.0 + (lineHeight - height) / 2.0);
        if (placement == 1)
            QCOMPARE(r.left(), textEndX + 6.0 * scale);
        else
            QCOMPARE(r.right(), viewportWidth - 4.0 * scale);
    }

    void paint_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("fill");
        // Dark: toward white by 32/255; light: toward black by 24/255; each channel rounded.
        QTest::newRow("dark") << QColor(20, 30, 40) << QColor(49, 58, 67);
        // Traced for the red channel: 250 - 250 * 24 / 255 = 226.47, rounded to 226. In the dark
        // row, 20 + 235 * 32 / 255 = 49.49 gives 49.
        QTest::newRow("light") << QColor(250, 240, 230) << QColor(226, 217, 208);
    }
    void paint()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, fill);
        QImage image(400, 60, QImage::Format_ARGB32);
        image.fill(background);
        QPainter painter(&image);
        QFont f;
        f.setPixelSize(20);
        painter.setFont(f);
        const QRectF r =
            paintTruncationBadge(&painter, QPointF(100, 10), 40, 1.0, background, Qt::red, 512, image.width());
        const QFont afterFont = painter.font();
        painter.end();
        QVERIFY(r.isValid());
        QCOMPARE(afterFont.pixelSize(), 20); // the painter's state is restored
        // Inside the left inset the fill shows without text or rounded corner.
        QCOMPARE(image.pixelColor(int(r.left()) + 3, int(r.center().y())), fill);
        QCOMPARE(image.pixelColor(int(r.left()) - 2, int(r.center().y())), background);
        // The text is drawn in the foreground colour (alpha 180 over the fill).
        bool reddish = false;
        // Where glyphs fall depends on the font, so the area between the insets is searched until
        // one pixel matches.
        for (int x = int(r.left()) + 6; x < int(r.right()) - 6 && !reddish; ++x) {
            for (int y = int(r.top()) + 1; y < int(r.bottom()) - 1 && !reddish; ++y) {
                const QColor c = image.pixelColor(x, y);
                // Red and green differ by 9 in both fills, so a gap above 60 can only come from
                // the red text.
                reddish = c.red() - c.green() > 60;
            }
        }
        QVERIFY(reddish);
        QCOMPARE(drawTruncationBadge(nullptr, QPointF(0, 0), 20, 1.0, background, Qt::red, 512, 0), QRectF());
    }

    // A line no higher than 2 x scale, or ending beyond the viewport, gets no marker and nothing is painted.
    void paintNothing_data()
    {
        QTest::addColumn<double>("lineHeight");
        QTest::addColumn<double>("textEndX");
        // At scale 1 the height left for a badge is 2 - 2 = 0.
        QTest::newRow("line too low") << 2.0 << 10.0;
        QTest::newRow("text ends beyond the viewport") << 30.0 << 203.0;
    }
    void paintNothing()
    {
        QFETCH(double, lineHeight);
        QFETCH(double, textEndX);
        QImage image(200, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        const QImage before = image.copy();
        QPainter painter(&image);
        const QRectF r = paintTruncationBadge(&painter, QPointF(textEndX, 0), lineHeight, 1.0, Qt::white, Qt::black,
                                              100, image.width());
        painter.end();
        QVERIFY(!r.isValid());
        QCOMPARE(image, before);
    }
};

GLIM_TEST_CLASS(TstTruncationBadge)
#include "tst_truncationbadge.moc"
