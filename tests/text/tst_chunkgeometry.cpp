// The chunked view's arithmetic: coarse scrolling past a billion pixels, the minimap window for files of hundreds of
// millions of lines, and the copy of a selection under a byte limit.
#include "support/testsupport.h"
#include "viewers/text/ChunkView/chunklayoutmath.h"
#include "viewers/text/ChunkView/chunktextpos.h"
#include "viewers/text/ChunkView/coarsescroll.h"
#include "viewers/text/ChunkView/minimaplayout.h"
#include "viewers/text/linedecoder.h"

#include <QTest>

using glim_text::CoarseScroll;

// Checks the scrolling, minimap and selection arithmetic of the chunked view with plain numbers,
// without creating a widget. Qt Test runs each private slot as a test; a slot with a `_data`
// partner runs once per row, QFETCH reads the row's columns, and QTEST compares a result with the
// column it names. Column names in a `_data` slot and its test must therefore match exactly. The
// slots share no members, so their order does not matter. Many rows use line numbers or offsets
// beyond 32 bits, so that an intermediate result narrowed to int shows up as a wrong answer.
class TstChunkGeometry : public QObject {
    Q_OBJECT
private slots:
    // Up to 1000000000 px of overflow the bar's maximum is the overflow itself, one step per
    // pixel. Beyond that the maximum is a fixed 100000000 and one step stands for several pixels.
    void scrollBarScale_data()
    {
        QTest::addColumn<qint64>("over");
        QTest::addColumn<int>("maximum");
        QTest::newRow("nothing to scroll") << qint64(0) << 0;
        QTest::newRow("fine scale") << qint64(123456) << 123456;
        QTest::newRow("at the threshold") << qint64(1000000000) << 1000000000;
        // One pixel more than the row before makes the maximum fall to a tenth: this is where the
        // coarse scale starts.
        QTest::newRow("just above") << qint64(1000000001) << 100000000;
        QTest::newRow("10 billion lines of 40 px") << qint64(400000000000) << 100000000;
    }
    void scrollBarScale()
    {
        QFETCH(qint64, over);
        QTEST(CoarseScroll::maximumFor(over), "maximum");
    }

    // Coarse values map to offsets across the whole range without overflow, and back to the same value.
    void coarseMapping_data()
    {
        QTest::addColumn<qint64>("over");
        QTest::newRow("just coarse") << qint64(1000000001);
        QTest::newRow("200 million lines") << qint64(200000000) * 20;
        // 2^50 times a bar value near 100000000 is about 10^23, far beyond qint64, so the mapping
        // cannot multiply in 64 bits.
        QTest::newRow("huge") << (qint64(1) << 50);
    }
    void coarseMapping()
    {
        QFETCH(qint64, over);
        const int max = CoarseScroll::maximumFor(over);
        QCOMPARE(CoarseScroll::offsetForValue(over, 0, max), qint64(0));
        // The last bar value must give exactly the full overflow, or the end of the file could not
        // be reached by dragging.
        QCOMPARE(CoarseScroll::offsetForValue(over, max, max), over);
        // Starts below every valid offset; the sampled values rise, so each offset has to be
        // larger than the one before.
        qint64 previous = -1;
        for (int value : {1, 7, max / 3, max / 2, max - 1}) {
            const qint64 offset = CoarseScroll::offsetForValue(over, value, max);
            QVERIFY(offset > previous && offset <= over);
            // The way back may lose one step, as both divisions round down. With an overflow of
            // 1000000001, value 1 gives offset 10, and 10 * 100000000 / 1000000001 gives 0.
            const int back = CoarseScroll::valueForOffset(offset, over, max);
            QVERIFY2(back == value || back == value - 1, QByteArray::number(back)); // integer division rounds down
            previous = offset;
        }
        // The expected value is computed in 128 bits and truncated, which pins the rounding as
        // well: 1000000001 at half the bar is 500000000, not 500000001.
        QCOMPARE(CoarseScroll::offsetForValue(over, max / 2, max), qint64((__int128(over) * (max / 2)) / max));
    }

    // A small step in coarse mode moves the pixel offset although the bar value stays; steps clamp at both ends.
    void coarseSteps()
    {
        const qint64 over = qint64(5000000000);
        const int max = CoarseScroll::maximumFor(over);
        const qint64 middle = over / 2;
        // A negative delta scrolls down, towards larger offsets. The 20 px are less than one bar
        // step, so only the offset can record them; a position derived from the bar value alone
        // would never move.
        const auto down = CoarseScroll::scrollBy(middle, -20, over, max);
        QCOMPARE(down.offset, middle + 20);
        QCOMPARE(down.value, CoarseScroll::valueForOffset(middle, over, max)); // 50 px per bar step: same value
        // 15 px up from offset 10 would be -5, which clamps to 0.
        const auto up = CoarseScroll::scrollBy(10, 15, over, max);
        QCOMPARE(up.offset, qint64(0));
        QCOMPARE(up.value, 0);
        const auto end = CoarseScroll::scrollBy(over - 5, -100, over, max);
        QCOMPARE(end.offset, over);
        QCOMPARE(end.value, max);
        // A delta of 2^40 px does not fit an int; it has to arrive whole and then clamp to the
        // end.
        const auto pageDown = CoarseScroll::scrollBy(0, -qint64(1) << 40, over, max);
        QCOMPARE(pageDown.offset, over);
    }

    // The preferred height is the lines plus four spare ones, capped at 1000000000 px: 3 lines of
    // 17 px give 7 * 17 = 119, no lines at 20 px still give 80, and a billion lines hit the cap.
    void preferredHeight_data()
    {
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<int>("lineHeight");
        QTest::addColumn<qint64>("height");
        QTest::newRow("3 lines") << qint64(3) << 17 << qint64(7 * 17);
        QTest::newRow("a billion lines") << qint64(1000000000) << 17 << qint64(1000000000);
        QTest::newRow("no lines") << qint64(0) << 20 << qint64(80);
    }
    void preferredHeight()
    {
        QFETCH(qint64, lines);
        QFETCH(int, lineHeight);
        QTEST(CoarseScroll::preferredHeight(lines, lineHeight), "height");
    }

    // The window of lines the minimap draws, for line counts well above what int arithmetic survives.
    void minimapWindow_data()
    {
        QTest::addColumn<qint64>("lineCount");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<qint64>("firstVisible");
        QTest::addColumn<double>("bandTop");
        QTest::addColumn<qint64>("firstLine");
        QTest::newRow("fits: band moves over all lines") << qint64(80) << 0.5 << qint64(20) << 100.0 << qint64(0);
        QTest::newRow("300 million lines, top") << qint64(300000000) << 0.0 << qint64(0) << 0.0 << qint64(0);
        QTest::newRow("300 million lines, middle")
            << qint64(300000000) << 0.5 << qint64(149999980) << 150.0 << qint64(149999950);
        // At the end the band has moved its full 500 - 200 = 300 px, which is 60 rows of 5 px. The
        // window starts 60 lines above the first visible one, at 299999900, and its 100 rows end
        // with the last line.
        QTest::newRow("300 million lines, end")
            << qint64(300000000) << 1.0 << qint64(299999960) << 300.0 << qint64(299999900);
        QTest::newRow("5 billion lines, middle")
            << qint64(5000000000) << 0.5 << qint64(2499999980) << 150.0 << qint64(2499999950);
    }
    void minimapWindow()
    {
        QFETCH(qint64, lineCount);
        QFETCH(double, fraction);
        QFETCH(qint64, firstVisible);
        glim_text::MinimapInput in;
        in.lineCount = lineCount;
        in.stripHeight = 500;
        in.cellHeight = 3.5;
        // The strip of 500 px holds 100 rows at this pitch. The 80-line row needs only 400 px, so
        // its band travels 400 - 200 = 200 px and stands at 100 for a fraction of 0.5.
        in.lineGap = 1.5; // pitch 5
        in.viewportHeight = 800;
        in.lineHeight = 20; // 40 visible lines, a band of 200 px
        in.scrollFraction = fraction;
        in.firstVisibleLine = firstVisible;
        const auto layout = glim_text::minimapLayout(in);
        QCOMPARE(layout.geometry.pitch, 5.0);
        QCOMPARE(layout.geometry.visibleLines, 40.0);
        QTEST(layout.geometry.bandTop, "bandTop");
        QTEST(layout.firstLine, "firstLine");
        // The first visible line lands at the top of the band.
        if (lineCount * 5 > 500 && firstVisible > 0)
            QCOMPARE(layout.firstY + double(firstVisible - layout.firstLine) * 5.0, layout.geometry.bandTop);
    }

    void firstLine_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<int>("top");
        QTest::newRow("top") << qint64(0) << qint64(0) << 0;
        QTest::newRow("exact multiple") << qint64(17 * 40) << qint64(40) << 0;
        QTest::newRow("five pixels in") << qint64(17 * 40 + 5) << qint64(40) << -5;
        QTest::newRow("past four billion lines") << qint64(17) * 5000000000 + 16 << qint64(5000000000) << -16;
    }
    void firstLine()
    {
        QFETCH(qint64, offset);
        const auto first = glim_text::firstLineAt(offset, 17);
        QTEST(first.line, "line");
        QTEST(first.top, "top");
    }

    void catchUp_data()
    {
        QTest::addColumn<qint64>("firstLine");
        QTest::addColumn<qint64>("cacheLine");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<bool>("fromCache");
        QTest::newRow("no cache") << qint64(100) << qint64(-1) << qint64(68) << false;
        QTest::newRow("near the top") << qint64(10) << qint64(-1) << qint64(0) << false;
        QTest::newRow("scrolled forward a little") << qint64(100) << qint64(90) << qint64(90) << true;
        QTest::newRow("same line") << qint64(100) << qint64(100) << qint64(100) << true;
        QTest::newRow("exactly 32 above") << qint64(100) << qint64(68) << qint64(68) << true;
        QTest::newRow("33 above: fresh state") << qint64(100) << qint64(67) << qint64(68) << false;
        QTest::newRow("scrolled back: fresh state") << qint64(100) << qint64(101) << qint64(68) << false;
        QTest::newRow("deep in a huge file") << qint64(4000000000) << qint64(3999999990) << qint64(3999999990) << true;
    }
    void catchUp()
    {
        QFETCH(qint64, firstLine);
        QFETCH(qint64, cacheLine);
        const auto c = glim_text::catchUpStart(firstLine, cacheLine);
        QTEST(c.start, "start");
        QTEST(c.fromCache, "fromCache");
    }

    void matchesOfLine()
    {
        const QList<ChunkTextMatch> matches{{2, 0, 1}, {2, 5, 1}, {7, 1, 1}, {3000000000, 0, 1}};
        QCOMPARE(glim_text::firstMatchAtOrAfter(matches, 0), 0);
        QCOMPARE(glim_text::firstMatchAtOrAfter(matches, 2), 0);
        QCOMPARE(glim_text::firstMatchAtOrAfter(matches, 3), 2);
        QCOMPARE(glim_text::firstMatchAtOrAfter(matches, 2999999999), 3);
        QCOMPARE(glim_text::firstMatchAtOrAfter(matches, 3000000001), 4);
        QCOMPARE(glim_text::firstMatchAtOrAfter({}, 5), 0);
    }

    // Trailing CR and LF characters go in any number and order, while a break followed by other
    // text stays.
    void lineBreaksChopped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chopped");
        QTest::newRow("lf") << "ab\n"
                            << "ab";
        QTest::newRow("crlf") << "ab\r\n"
                              << "ab";
        QTest::newRow("any order") << "ab\n\r\r\n"
                                   << "ab";
        QTest::newRow("inner breaks stay") << "a\rb\n"
                                           << "a\rb";
        QTest::newRow("only breaks") << "\r\n"
                                     << "";
    }
    void lineBreaksChopped()
    {
        QFETCH(QString, text);
        // QTEST needs both sides to have the same type, hence the conversion to QString.
        QTEST(glim_text::chopLineBreaks(text).toString(), "chopped");
    }

    // The click's share of the strip height is applied to the bar's maximum, so 250 of 500 px
    // gives 50000000. A position outside the strip, as in a drag that leaves it, clamps to 0 or
    // the maximum.
    void minimapClick_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("value");
        QTest::newRow("top") << 0.0 << 0;
        QTest::newRow("middle") << 250.0 << 50000000;
        QTest::newRow("below the strip") << 900.0 << 100000000;
        QTest::newRow("above the strip") << -10.0 << 0;
    }
    void minimapClick()
    {
        QFETCH(double, y);
        QTEST(glim_text::minimapScrollValue(y, 500.0, 100000000), "value");
    }

    // The end column is exclusive and both ends are clamped to the line's length: the start line
    // of 10 gives columns 2 to 9, a count of 8. A from of -1 marks rows that expect no range.
    void selectedColumns_data()
    {
        QTest::addColumn<qint64>("line");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("count");
        // Selection from (3000000000, 2) to (3000000002, 4).
        QTest::newRow("start line") << qint64(3000000000) << 10 << 2 << 8;
        QTest::newRow("middle line") << qint64(3000000001) << 6 << 0 << 6;
        QTest::newRow("end line") << qint64(3000000002) << 10 << 0 << 4;
        QTest::newRow("end column past the line") << qint64(3000000002) << 3 << 0 << 3;
        QTest::newRow("outside") << qint64(3000000003) << 10 << -1 << 0;
        // The line has 2 characters and the selection starts at column 2, so nothing is left and
        // no range is returned, rather than one with a count of 0.
        QTest::newRow("start column past the line") << qint64(3000000000) << 2 << -1 << 0;
    }
    void selectedColumns()
    {
        QFETCH(qint64, line);
        QFETCH(int, length);
        QFETCH(int, from);
        QFETCH(int, count);
        const auto range = glim_text::selectedColumnsInLine(line, length, {3000000000, 2}, {3000000002, 4});
        if (from < 0) {
            QVERIFY(!range);
            return;
        }
        QVERIFY(range);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(*range, (glim_text::ColumnRange{from, count}));
    }

    // The limit counts UTF-8 bytes, and a character that does not fit whole is left out. Running
    // totals are 2 after "é", 5 after "éllo", 6 with the break, 10 with the emoji and 11 with "x".
    // A limit of 9 thus stops after the break, since the emoji needs 4 bytes and 3 remain. CRLF is
    // copied as a single LF.
    void copyLimit_data()
    {
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("expected");
        // Lines: "héllo\n", "😀x\r\n", "end"; selection (0,1) .. (2,2).
        QTest::newRow("unlimited") << qint64(1000) << QString::fromUtf8("éllo\n😀x\nen");
        QTest::newRow("cut inside the first line") << qint64(3) << QString::fromUtf8("él");
        QTest::newRow("newline does not fit") << qint64(5) << QString::fromUtf8("éllo");
        QTest::newRow("surrogate pair kept whole") << qint64(9) << QString::fromUtf8("éllo\n");
        QTest::newRow("pair fits") << qint64(10) << QString::fromUtf8("éllo\n😀");
        QTest::newRow("second line whole") << qint64(11) << QString::fromUtf8("éllo\n😀x");
        QTest::newRow("zero") << qint64(0) << QString();
    }
    void copyLimit()
    {
        QFETCH(qint64, maxBytes);
        const QStringList lines{QString::fromUtf8("héllo\n"), QString::fromUtf8("😀x\r\n"), "end"};
        // The reader fills the text and returns true, or returns false for a line that does not
        // exist.
        const auto reader = [&lines](qint64 line, QString& text) {
            if (line < 0 || line >= lines.size())
                return false;
            text = lines[line];
            return true;
        };
        QTEST(glim_text::gatherSelectedText({0, 1}, {2, 2}, maxBytes, reader), "expected");
    }

    // Copying a selection over a billion lines reads only as many lines as the limit lets through.
    void copyStopsAtLimitAndUnreadableLine()
    {
        qint64 reads = 0;
        const auto everyLine = [&reads](qint64, QString& text) {
            ++reads;
            text = QStringLiteral("0123456789\n");
            return true;
        };
        const QString text = glim_text::gatherSelectedText({0, 0}, {1000000000, 5}, 10485760, everyLine);
        // Each line takes 11 bytes; 953250 whole lines make 10485750, and the ten digits of the
        // next fill the limit exactly. The text is ASCII, so its size equals its bytes.
        QCOMPARE(text.size(), 10485760);
        // 953251 reads are needed; the bound of 953252 leaves room for one more.
        QVERIFY(reads <= 10485760 / 11 + 2);

        const auto fewLines = [](qint64 line, QString& text) {
            text = QStringLiteral("ab\n");
            return line < 2;
        };
        QCOMPARE(glim_text::gatherSelectedText({0, 1}, {5, 1}, 100, fewLines), QStringLiteral("b\nab\n"));
        // A selection that starts and ends at the same place yields an empty string.
        QCOMPARE(glim_text::gatherSelectedText({0, 1}, {0, 1}, 100, fewLines), QString());
    }
};

GLIM_TEST_CLASS(TstChunkGeometry)
#include "tst_chunkgeometry.moc"
