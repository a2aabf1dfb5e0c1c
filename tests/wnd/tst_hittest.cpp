// The borderless frame's hit test: resize band and corners scaled by the ratio, caption widgets, full screen and
// maximised windows, and the host's share (transparent where the frame decides).
#include "support/testsupport.h"
#include "windows/borderless/borderlessclass.h"

#include <QTest>

// Checks the static functions of BorderlessClass with plain values, so no window is created and no
// state passes between slots. Qt Test calls a slot ending in _data first, then runs the slot of
// the same name once for each row it added. The rows hold the cases and the slots only fetch and
// compare, so a new case normally needs just a new row. The edge mapping has no table and compares
// directly.
class TstHitTest : public QObject {
    Q_OBJECT
private slots:
    // Most rows sit on or next to a limit, so a change of one pixel in the band, the corner or an
    // outer edge makes a named row fail.
    void frame_data()
    {
        // Names and types here must match the QFETCH lines in frame(), and the values of a row
        // follow this column order. That is why the hit codes are cast to int and the ratio is
        // written 1.0.
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("onDrag");
        QTest::addColumn<int>("expected");
        // Window at (100, 100), 500 x 400: right edge x 600 (exclusive), bottom y 500 (exclusive).
        QTest::newRow("left band") << QPoint(105, 300) << 1.0 << false << false << false << int(HTLEFT);
        QTest::newRow("left band ends at 8") << QPoint(108, 300) << 1.0 << false << false << false << int(HTCLIENT);
        // 600 - 8 = 592 is the first column of the right band; the last is 599.
        QTest::newRow("right band") << QPoint(592, 300) << 1.0 << false << false << false << int(HTRIGHT);
        QTest::newRow("right edge is outside") << QPoint(600, 300) << 1.0 << false << false << false << int(HTCLIENT);
        QTest::newRow("top band") << QPoint(300, 100) << 1.0 << false << false << false << int(HTTOP);
        QTest::newRow("bottom band") << QPoint(300, 499) << 1.0 << false << false << false << int(HTBOTTOM);
        // 15 pixels in from both sides is past the 8 pixel band, so only the larger corner square
        // can give this result.
        QTest::newRow("corner square is 16") << QPoint(115, 115) << 1.0 << false << false << false << int(HTTOPLEFT);
        QTest::newRow("corner top right") << QPoint(585, 101) << 1.0 << false << false << false << int(HTTOPRIGHT);
        QTest::newRow("corner bottom right")
            << QPoint(599, 499) << 1.0 << false << false << false << int(HTBOTTOMRIGHT);
        // x is 2 pixels in, within the left band, while y is 500 - 488 = 12 from the bottom,
        // within the corner only. Testing the bands first would give HTLEFT.
        QTest::newRow("corner before band") << QPoint(102, 488) << 1.0 << false << false << false << int(HTBOTTOMLEFT);
        // At ratio 1.5 the band is 8 x 1.5 = 12 wide, so 13 pixels is beyond it but still in the
        // corner. The next two rows hold the band's limit between 11 and 13.
        QTest::newRow("1.5: 13 from left and bottom")
            << QPoint(113, 487) << 1.5 << false << false << false << int(HTBOTTOMLEFT);
        QTest::newRow("1.5: 13 from left mid-height")
            << QPoint(113, 300) << 1.5 << false << false << false << int(HTCLIENT);
        QTest::newRow("1.5: 11 from left") << QPoint(111, 300) << 1.5 << false << false << false << int(HTLEFT);
        QTest::newRow("caption widget") << QPoint(300, 120) << 1.0 << false << false << true << int(HTCAPTION);
        QTest::newRow("band beats caption") << QPoint(300, 103) << 1.0 << false << false << true << int(HTTOP);
        QTest::newRow("client") << QPoint(300, 300) << 1.0 << false << false << false << int(HTCLIENT);
        // The point is in a corner and over a caption widget, yet full screen overrides both.
        QTest::newRow("full screen edge") << QPoint(101, 101) << 1.0 << true << false << true << int(HTCLIENT);
        QTest::newRow("maximised edge") << QPoint(101, 300) << 1.0 << false << true << false << int(HTCLIENT);
        // Maximising removes the resize band but keeps the caption.
        QTest::newRow("maximised caption") << QPoint(101, 300) << 1.0 << false << true << true << int(HTCAPTION);
    }
    void frame()
    {
        QFETCH(QPoint, point);
        QFETCH(double, ratio);
        QFETCH(bool, fullScreen);
        QFETCH(bool, maximized);
        QFETCH(bool, onDrag);
        QFETCH(int, expected);
        // QRect::right() is 599 here, one less than the exclusive edge the rows count from.
        const QRect window(100, 100, 500, 400);
        QCOMPARE(BorderlessClass::hitTest(window, point, ratio, fullScreen, maximized, onDrag), expected);
    }

    // The first three rows share one point: the band makes it transparent, maximising gives it
    // back to the host, and a caption makes it transparent again.
    void host_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("onDrag");
        QTest::addColumn<int>("expected");
        QTest::newRow("5 inside left edge") << QPoint(105, 300) << false << false << int(HTTRANSPARENT);
        QTest::newRow("same point maximised") << QPoint(105, 300) << true << false << int(HTCLIENT);
        QTest::newRow("maximised caption") << QPoint(105, 300) << true << true << int(HTTRANSPARENT);
        QTest::newRow("caption") << QPoint(300, 300) << false << true << int(HTTRANSPARENT);
        QTest::newRow("client") << QPoint(300, 300) << false << false << int(HTCLIENT);
    }
    void host()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, maximized);
        QFETCH(bool, onDrag);
        QFETCH(int, expected);
        QCOMPARE(BorderlessClass::childHitTest(QRect(100, 100, 500, 400), point, 1.0, maximized, onDrag), expected);
    }

    void edgesDriveTheSystemResize()
    {
        QCOMPARE(BorderlessClass::edgesForHitCode(HTBOTTOMLEFT), Qt::BottomEdge | Qt::LeftEdge);
        QCOMPARE(BorderlessClass::edgesForHitCode(HTTOPRIGHT), Qt::TopEdge | Qt::RightEdge);
        // The single edge is wrapped in Qt::Edges so that both sides of the comparison have the
        // same type.
        QCOMPARE(BorderlessClass::edgesForHitCode(HTRIGHT), Qt::Edges(Qt::RightEdge));
        QCOMPARE(BorderlessClass::edgesForHitCode(HTCAPTION), Qt::Edges());
        QCOMPARE(BorderlessClass::edgesForHitCode(HTCLIENT), Qt::Edges());
    }

    // Parts weigh 10000, 100 and 1, so 4.8.0 gives 4 x 10000 + 8 x 100 + 0 = 40800. A part that is
    // missing, empty or not a number counts as 0 and the later parts keep their places.
    void versionNumber_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("release") << "4.8.0" << qint64(40800);
        QTest::newRow("two parts") << "4.8" << qint64(40800);
        QTest::newRow("letter in the middle") << "4.x.1" << qint64(40001);
        QTest::newRow("empty part") << "4..2" << qint64(40002);
        QTest::newRow("empty") << "" << qint64(0);
    }
    void versionNumber()
    {
        QFETCH(QString, version);
        QFETCH(qint64, expected);
        QCOMPARE(BorderlessClass::versionNumber(version), expected);
    }

    // The whole name must fit: the exact prefix, digits, an underscore, digits, and nothing after
    // them.
    void mappingNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("well formed") << "GlimCurFile_123_456" << true;
        QTest::newRow("second number missing") << "GlimCurFile_123" << false;
        QTest::newRow("empty second number") << "GlimCurFile_123_" << false;
        QTest::newRow("prefix in other case") << "glimcurfile_1_2" << false;
        QTest::newRow("ends in a letter") << "GlimCurFile_1_2a" << false;
        QTest::newRow("path characters") << "GlimCurFile_1_2/../x" << false;
        // The fixed start is 14 characters, so 14 + 36 = 50 is the longest name accepted.
        QTest::newRow("50 code units") << "GlimCurFile_1_" + QString(36, QLatin1Char('9')) << true;
        QTest::newRow("51 code units") << "GlimCurFile_1_" + QString(37, QLatin1Char('9')) << false;
    }
    void mappingNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(BorderlessClass::isValidMappingName(name), valid);
    }
};

GLIM_TEST_CLASS(TstHitTest)
#include "tst_hittest.moc"
