// The quick picture preview of the folder views: every way by suffix, the size limit, no enlargement of icons,
// interruption and corrupt files.

#include "support/testsupport.h"
#include "viewers/picture/picquickpreviewloader.h"

#include "picturefixtures.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using PicQuickPreviewLoader::loadQuickPreview;

namespace {

// Writes small generated pictures into a temporary folder and checks the image loadQuickPreview
// returns for them: one of an exact size, or a null one when loading is refused or fails. Its
// arguments are the path, the box to fit, a limit on the file's bytes and the extra suffixes to
// read as camera raw. A slot ending in _data supplies rows, and QtTest runs the slot named without
// that ending once for each row. The tests share only the folder, so their order does not matter.
QByteArray svgOf(int w, int h)
{
    // Each arg() call replaces every occurrence of the lowest numbered marker left, so the width
    // reaches both the svg and the rect before the height does.
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                          "<rect width='%1' height='%2' fill='#00ff00'/></svg>")
        .arg(w)
        .arg(h)
        .toUtf8();
}

} // namespace

// Every row and test writes under a file name of its own in m_dir, so none can read what another
// left there. Keep new names distinct.
class QuickPreviewTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir{glimtest::privateRoot() + QStringLiteral("/quickXXXXXX")};

private slots:
    void sizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("expected");
        // Two entries of different sizes let the expected size tell which one was used: 48x48
        // without a box means the larger.
        const QByteArray ico = picfix::makeIco(
            {{picfix::solid(QSize(16, 16), Qt::red), 16, 16}, {picfix::solid(QSize(48, 48), Qt::blue), 48, 48}});
        const QByteArray png = picfix::encode(picfix::solid(QSize(400, 200), Qt::red), "png");
        // SVG is the one type here that grows to fill its box, as it has no pixels to blur.
        QTest::newRow("small svg enlarged") << "small.svg" << svgOf(24, 24) << QSize(256, 256) << QSize(256, 256);
        QTest::newRow("wide svg") << "wide.svg" << svgOf(1000, 500) << QSize(256, 256) << QSize(256, 128);
        // A default QSize is invalid and stands for no box, so the picture keeps its own size.
        QTest::newRow("svg, no box") << "nobox.svg" << svgOf(30, 20) << QSize() << QSize(30, 20);
        QTest::newRow("ico not enlarged") << "a.ico" << ico << QSize(256, 256) << QSize(48, 48);
        // No entry is 32 pixels wide, and the 16 pixel one could only get there by enlargement, so
        // the 48 pixel one has to shrink.
        QTest::newRow("ico reduced") << "b.ico" << ico << QSize(32, 32) << QSize(32, 32);
        QTest::newRow("ico, no box") << "c.ico" << ico << QSize() << QSize(48, 48);
        // The tighter side sets the scale: 40/100 is 0.4, which gives 40x20.
        QTest::newRow("gif reduced") << "a.gif" << picfix::makeSimpleGif(100, 50, 3, 10, 0) << QSize(40, 40)
                                     << QSize(40, 20);
        QTest::newRow("gif own size") << "b.gif" << picfix::makeSimpleGif(10, 8, 2, 10, 0) << QSize(40, 40)
                                      << QSize(10, 8);
        QTest::newRow("png reduced") << "a.png" << png << QSize(100, 100) << QSize(100, 50);
        QTest::newRow("png own size") << "b.png" << png << QSize(1000, 1000) << QSize(400, 200);
        // PNG bytes named .jpg must load just as in the reduced PNG row, so a misleading suffix
        // alone is no failure.
        QTest::newRow("wrong suffix") << "photo.jpg" << png << QSize(100, 100) << QSize(100, 50);
    }
    void sizes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, target);
        QFETCH(QSize, expected);
        const QString path = picfix::writeFile(m_dir.path(), name, bytes);
        const QImage img = loadQuickPreview(path, target, 157286400, {});
        QVERIFY(!img.isNull());
        QCOMPARE(img.size(), expected);
    }

    void gifFirstFrame()
    {
        // Frame 0 is red (palette 1), the next ones green and blue.
        const QString path = picfix::writeFile(m_dir.path(), "frames.gif", picfix::makeSimpleGif(8, 8, 3, 10, 0));
        // The box is larger than the 8x8 frame, which is not enlarged, so (4, 4) is a pixel of the
        // frame itself.
        const QImage img = loadQuickPreview(path, QSize(64, 64), 0, {});
        QCOMPARE(QColor(img.pixel(4, 4)), QColor(Qt::red));
    }

    void sizeLimit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ico") << "limit.ico" << picfix::makeIco({{picfix::solid(QSize(32, 32), Qt::red), 32, 32}});
        QTest::newRow("gif") << "limit.gif" << picfix::makeSimpleGif(32, 32, 2, 10, 0);
    }
    void sizeLimit()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = picfix::writeFile(m_dir.path(), name, bytes);
        // The limit is inclusive: a file of 500 bytes is refused at 499 and loaded at 500, while 0
        // switches the limit off.
        QVERIFY(loadQuickPreview(path, QSize(64, 64), int(bytes.size()) - 1, {}).isNull());
        QVERIFY(!loadQuickPreview(path, QSize(64, 64), int(bytes.size()), {}).isNull());
        QVERIFY(!loadQuickPreview(path, QSize(64, 64), 0, {}).isNull());
    }

    void extraRawSuffix()
    {
        // A PNG under a suffix the caller declares camera raw goes the raw way, which cannot read it.
        const QString path =
            picfix::writeFile(m_dir.path(), "shot.MyRaw", picfix::encode(picfix::solid(QSize(20, 20), Qt::red), "png"));
        // The same file loads while its suffix is undeclared, which proves that the null image
        // below comes from the raw way and not from the bytes.
        QVERIFY(!loadQuickPreview(path, QSize(64, 64), 0, {}).isNull());
        // The declared suffix differs from the file's in case on purpose, as the match must ignore
        // case.
        QVERIFY(loadQuickPreview(path, QSize(64, 64), 0, {QStringLiteral("myRAW")}).isNull());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray png = picfix::encode(picfix::solid(QSize(50, 50), Qt::red), "png");
        // A PNG signature and header take 33 bytes, so 40 keep the size readable but cut off the
        // pixel data.
        QTest::newRow("corrupt png") << "bad.png" << png.left(40);
        QTest::newRow("empty png") << "empty.png" << QByteArray();
        QTest::newRow("broken svg") << "bad.svg" << QByteArray("<svg");
        QTest::newRow("svg without size") << "nosize.svg" << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>");
        QTest::newRow("text as ico") << "bad.ico" << QByteArray("hello world");
        QTest::newRow("text as gif") << "bad.gif" << QByteArray("hello world");
        // The empty name tells failures() to write nothing and use a path that no row creates.
        QTest::newRow("missing") << "" << QByteArray();
    }
    void failures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path =
            name.isEmpty() ? m_dir.filePath("missing.png") : picfix::writeFile(m_dir.path(), name, bytes);
        QVERIFY(loadQuickPreview(path, QSize(64, 64), 0, {}).isNull());
    }

    void corruptPngLogsReaderError()
    {
        const QString path = picfix::writeFile(m_dir.path(), "cut.png",
                                               picfix::encode(picfix::solid(QSize(50, 50), Qt::red), "png").left(60));
        // This must be set before the load. It also makes the test fail if no such warning
        // arrives, so the message is required and not merely silenced.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ERROR .*picquickpreviewloader.*"));
        QVERIFY(loadQuickPreview(path, QSize(64, 64), 0, {}).isNull());
    }

    void interruptedThread()
    {
        const QString path =
            picfix::writeFile(m_dir.path(), "stop.png", picfix::encode(picfix::solid(QSize(20, 20), Qt::red), "png"));
        QImage onThread;
        bool ran = false;
        QThread* t = QThread::create([&] {
            // The request is made inside the thread because QThread ignores it for one that is not
            // running yet.
            QThread::currentThread()->requestInterruption();
            onThread = loadQuickPreview(path, QSize(64, 64), 0, {});
            ran = true;
        });
        t->start();
        // Waiting comes first, since both results are written by the other thread and a running
        // QThread must not be deleted.
        QVERIFY(t->wait(30000));
        delete t;
        // Without this check a null image could also mean that the lambda never got to its end.
        QVERIFY(ran);
        QVERIFY(onThread.isNull());
    }
};

GLIM_TEST_CLASS(QuickPreviewTest)
#include "tst_quickpreview.moc"
