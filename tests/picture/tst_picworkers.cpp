// The picture workers: container codes, size limits and results of the animated, raster and SVG workers.

#include "animfixtures.h"
#include "picturefixtures.h"
#include "support/testsupport.h"
#include "utilities/glimthread.h"
#include "viewers/picture/gif/picworkeranimated.h"
#include "viewers/picture/raster/imgreader.h"
#include "viewers/picture/raster/picworkerraster.h"
#include "viewers/picture/svg/picworkersvg.h"
#include "viewers/picture/svg/svgrenderwire.h"

#include <QColorSpace>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>

#include <zlib.h>

using namespace picfix;

namespace {

// Runs the animated, raster and SVG picture workers on small files built in a temporary directory
// and checks the results they emit. Most tests go through a helper that runs a worker on the
// calling thread, collects its signals in a list and sends the worker's deferred deletion by hand.
// Two raster tests instead move the worker to its own thread and wire it so that the worker's end
// stops the thread, whose object then deletes itself. Data slots supply the rows for the test of
// the same name. The files share one directory, so a name used twice refers to the same path.
template <typename W>
QList<PicLoadResult> runWorker(const QString& path, const PicWorkerConfig& config,
                               QList<QPair<QImage, RasterFullState>>* fulls = nullptr)
{
    // The worker is created on the heap with no owner, because a run is expected to end with the
    // worker scheduling its own deletion. A worker on the stack would be destroyed twice.
    auto* worker = new W;
    worker->setPath(path);
    worker->setConfig(config);
    QList<PicLoadResult> results;
    // With no context object the lambda runs directly on the emitting thread, here the caller's.
    // Capturing the local list by reference works because run() has returned before the list goes
    // out of scope.
    QObject::connect(worker, &PicWorker::sigLoadFinished, [&](PicLoadResult r) { results << r; });
    // The full-image signal belongs to the raster worker alone, so the connection is compiled only
    // for it. A plain if would still have to compile for the other workers and would not.
    if constexpr (std::is_same_v<W, PicWorkerRaster>) {
        if (fulls)
            QObject::connect(worker, &PicWorkerRaster::sigLoadFinished4RasterFull,
                             [fulls](QImage img, RasterFullState s) {
                                 fulls->append({img, s});
                             });
    }
    // Taken before the run, as the raw pointer may dangle afterwards; QPointer turns null when the
    // object is destroyed.
    QPointer<W> guard(worker);
    worker->run();
    // No event loop runs between run() and the return, so a posted deleteLater() would stay
    // pending. Naming the DeferredDelete type delivers such events now, for all receivers of this
    // thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A worker that is still alive gives a warning only; its results are returned and checked as
    // usual.
    if (!guard.isNull())
        qWarning("worker was not deleted after its run");
    return results;
}

} // namespace

// The directory lives as long as the test object. Rows of one test reuse a name, as cut.jpg does,
// so they depend on writeFile replacing the earlier contents.
class PicWorkersTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
private slots:
    void containerCodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::newRow("gif") << QByteArray("GIF89a.....") << 1;
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n....", 12) << 2;
        // The explicit length is needed because the RIFF size field is four NUL bytes: without it
        // the array would end after "RIFF". The form type sits in bytes 8 to 11.
        QTest::newRow("webp") << QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16) << 3;
        // Eleven bytes stop one short of the complete "WEBP" tag, so a RIFF start alone gives no
        // container code.
        QTest::newRow("short riff") << QByteArray("RIFF\0\0\0\0WEB", 11) << 0;
        QTest::newRow("other") << QByteArray("BM......") << 0;
    }
    void containerCodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        QCOMPARE(glim_image::animatedContainerCode(bytes), code);
    }
    void webpCanvasFromVp8x()
    {
        QByteArray b("RIFF\0\0\0\0WEBPVP8X", 16);
        // These eight bytes fill the chunk's length field and its flags, which puts the canvas
        // size at byte 24.
        b += QByteArray(8, '\0');
        // Width and height are stored less one, as 24-bit little-endian numbers: 1f 03 00 is 0x31f
        // = 799, so 800, and 57 02 00 is 0x257 = 599, so 600.
        b += QByteArray("\x1f\x03\x00\x57\x02\x00", 6); // 800 x 600
        QCOMPARE(glim_image::webpCanvasSize(b), QSize(800, 600));
        // The header is 16 + 8 + 6 = 30 bytes. Dropping the last one must give an invalid size,
        // even though that byte is zero and would not change the height.
        QVERIFY(!glim_image::webpCanvasSize(b.left(29)).isValid());
    }
    void animatedSizeLimit()
    {
        const QByteArray gif = makeSimpleGif(6, 5, 2, 10, 0);
        const QString path = writeFile(m_dir.path(), "anim.gif", gif);
        PicWorkerConfig c;
        // The limit includes its own value: a file of exactly maxReadSize bytes is read, and the
        // same file with a limit one byte lower is refused.
        c.maxReadSize = gif.size();
        QList<PicLoadResult> r = runWorker<PicWorkerAnimated>(path, c);
        QCOMPARE(r.size(), 1);
        QVERIFY(r[0].ok);
        QCOMPARE(r[0].imageSize, QSize(6, 5));
        QCOMPARE(r[0].viewerSize, QSize(6, 5));
        const QVariantMap m = r[0].source.toMap();
        QCOMPARE(m.value("container").toInt(), 1);
        QCOMPARE(m.value("data").toByteArray(), gif);
        QCOMPARE(m.value("path").toString(), path);

        c.maxReadSize = gif.size() - 1;
        r = runWorker<PicWorkerAnimated>(path, c);
        QCOMPARE(r.size(), 1);
        QVERIFY(!r[0].ok);
        // A refused file still produces one result, but with no source in it, so a receiver has to
        // look at ok first.
        QVERIFY(r[0].source.isNull());
        // Zero is a limit like the others and refuses the file; it does not mean unlimited.
        c.maxReadSize = 0;
        QVERIFY(!runWorker<PicWorkerAnimated>(path, c)[0].ok);
        // 64-bit limits: a limit beyond 4 GiB is taken as it is.
        c.maxReadSize = 8ll * 1024 * 1024 * 1024;
        // 8 GiB is 2^33, whose low 32 bits are all zero. A limit cut to 32 bits would become 0 and
        // refuse the file, as in the case before.
        QVERIFY(runWorker<PicWorkerAnimated>(path, c)[0].ok);
    }
    // A GIF or WebP canvas past the players' bound is refused by the worker, with its size, as refused for its size
    // (the window then offers the file to no other viewer and no thumbnailer).
    void animatedCanvasPastTheBound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<bool>("refused");
        // The sides differ, so a width and height read in the wrong order would fail the size
        // comparison.
        QTest::newRow("gif 11000 x 12000")
            << "s.gif" << animfix::hugeScreenGif(11000, 12000, 3) << QSize(11000, 12000) << true;
        QTest::newRow("webp 10999 x 10999")
            << "c.webp" << animfix::tinyFramesWebp(10999, 10999, 2) << QSize(10999, 10999) << true;
        // The accepted side of the limit: 4096 x 4096 is 16,777,216 pixels, 64 MiB at 4 bytes
        // each, against 120,978,001 pixels in the refused row above.
        QTest::newRow("webp 4096 x 4096, at the bound")
            << "b.webp" << animfix::tinyFramesWebp(4096, 4096, 2) << QSize(4096, 4096) << false;
    }
    void animatedCanvasPastTheBound()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QSize, canvas);
        QFETCH(bool, refused);
        // Has to be set before the worker runs. It also acts as a check, since Qt Test fails a
        // test whose announced message does not arrive.
        if (refused)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too large")));
        const QList<PicLoadResult> r =
            runWorker<PicWorkerAnimated>(writeFile(m_dir.path(), name, data), PicWorkerConfig());
        QCOMPARE(r[0].ok, !refused);
        // The canvas size is reported for refused files too, so a receiver can name it although
        // there is nothing to show.
        QCOMPARE(r[0].imageSize, canvas);
        QCOMPARE(r[0].refusedForSize, refused);
        QCOMPARE(r[0].reason, refused ? ImgReader::tooLargeText(canvas) : QString());
    }
    void animatedContainersAndFailures()
    {
        PicWorkerConfig c;
        // A PNG named .gif goes to the PNG player.
        const QByteArray apng =
            makeApng(QSize(3, 2), {{solid(QSize(3, 2), Qt::red)}, {solid(QSize(3, 2), Qt::blue)}}, 0);
        QList<PicLoadResult> r = runWorker<PicWorkerAnimated>(writeFile(m_dir.path(), "named.gif", apng), c);
        QVERIFY(r[0].ok);
        QCOMPARE(r[0].source.toMap().value("container").toInt(), 2);
        QCOMPARE(r[0].imageSize, QSize(3, 2));
        const QByteArray webp = makeAnimatedWebp(7, 9, 2, {100}, 0);
        r = runWorker<PicWorkerAnimated>(writeFile(m_dir.path(), "a.webp", webp), c);
        QVERIFY(r[0].ok);
        QCOMPARE(r[0].imageSize, QSize(7, 9));
        QCOMPARE(r[0].source.toMap().value("container").toInt(), 3);
        // A GIF whose logical screen is 0 wide and which no reader can read fails.
        QByteArray bad = QByteArray("GIF89a") + QByteArray(10, '\0');
        // This file has a GIF signature and so gets past the container check; the next has no
        // known signature, and the last does not exist. Indexing the first result relies on the
        // worker emitting one in each of these cases.
        QVERIFY(!runWorker<PicWorkerAnimated>(writeFile(m_dir.path(), "zero.gif", bad), c)[0].ok);
        QVERIFY(!runWorker<PicWorkerAnimated>(writeFile(m_dir.path(), "x.gif", "not a picture"), c)[0].ok);
        QVERIFY(!runWorker<PicWorkerAnimated>(m_dir.filePath("missing.gif"), c)[0].ok);
        // An APNG canvas whose default image can't be read within the player's bound even reduced (16 bits a
        // channel are decoded whole) is refused here, with its size in words.
        QByteArray deep("\x89PNG\r\n\x1a\n", 8);
        // After the two sides come bit depth 16 and colour type 6 (RGBA), hence 8 bytes a pixel:
        // 9000 x 9000 x 8 = 648,000,000 bytes for the whole picture.
        deep += pngChunk("IHDR", be32(9000) + be32(9000) + QByteArray("\x10\x06\0\0\0", 5));
        deep += pngChunk("acTL", be32(2) + be32(0));
        // A hundred zero bytes are not a valid deflate stream, so the size named in the expected
        // reason has to come from the header and not from decoded pixels.
        deep += pngChunk("IDAT", QByteArray(100, '\0'));
        deep += pngChunk("IEND", QByteArray());
        r = runWorker<PicWorkerAnimated>(writeFile(m_dir.path(), "deep.png", deep), c);
        QVERIFY(!r[0].ok);
        QCOMPARE(r[0].reason, ImgReader::tooLargeText(QSize(9000, 9000)));
        QVERIFY(r[0].refusedForSize); // the window offers it to no other viewer
    }
    void fullStates_data()
    {
        QTest::addColumn<int>("fullKind");
        QTest::addColumn<bool>("downscaled");
        QTest::addColumn<int>("state");
        // fullKind: 0 null, 1 own size, 2 the preview itself (smaller than own size), 3 another smaller picture
        QTest::newRow("null") << 0 << false << int(RasterFullState::Failed);
        QTest::newRow("downscaled") << 3 << true << int(RasterFullState::Downscaled);
        QTest::newRow("own size") << 1 << false << int(RasterFullState::FullLoaded);
        QTest::newRow("same as preview") << 2 << false << int(RasterFullState::SameAsPreview);
        // Same picture as in the downscaled row but without the flag: being smaller than the
        // picture's own size, and not the preview, is enough for the Downscaled state.
        QTest::newRow("other") << 3 << false << int(RasterFullState::Downscaled);
    }
    void fullStates()
    {
        QFETCH(int, fullKind);
        QFETCH(bool, downscaled);
        QFETCH(int, state);
        const QSize own(100, 80);
        QImage preview(50, 40, QImage::Format_RGB32);
        QImage full;
        // Kind 2 shares the preview's pixel data through QImage's implicit sharing. Kind 3 has the
        // same size and format but a buffer of its own, so size alone cannot tell the two apart.
        if (fullKind == 1)
            full = QImage(own, QImage::Format_RGB32);
        else if (fullKind == 2)
            full = preview;
        else if (fullKind == 3)
            full = QImage(50, 40, QImage::Format_RGB32);
        QCOMPARE(int(PicWorkerRaster::fullState(full, downscaled, own, QVariant(preview))), state);
    }
    void rasterPreviewThenFull()
    {
        QImage img(1600, 1200, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = writeFile(m_dir.path(), "r.png", encode(img, "png"));
        PicWorkerConfig c;
        // Both sides of 1600 x 1200 halve to exactly this box, so the expected preview size
        // involves no rounding.
        c.maxViewerSize = QSize(800, 600);
        QList<QPair<QImage, RasterFullState>> fulls;
        const QList<PicLoadResult> r = runWorker<PicWorkerRaster>(path, c, &fulls);
        QCOMPARE(r.size(), 1);
        QVERIFY(r[0].ok);
        QCOMPARE(r[0].imageSize, QSize(1600, 1200));
        QCOMPARE(r[0].viewerSize, QSize(800, 600));
        QCOMPARE(r[0].source.value<QImage>().size(), QSize(800, 600));
        QCOMPARE(fulls.size(), 1);
        QCOMPARE(fulls[0].second, RasterFullState::FullLoaded);

        const QList<PicLoadResult> bad = runWorker<PicWorkerRaster>(writeFile(m_dir.path(), "bad.png", "xx"), c);
        QCOMPARE(bad.size(), 1);
        QVERIFY(!bad[0].ok);
    }
    // A JPEG cut short ("head -c 3000") shows the rows it holds, with a notice that says so; whole ones have none.
    void cutJpegShownWithANotice_data()
    {
        // A positive number is the count of bytes kept; -1 leaves the file whole and -2 keeps half
        // of it.
        QTest::addColumn<int>("keep");
        QTest::addColumn<QSize>("viewer");
        QTest::newRow("whole") << -1 << QSize();
        QTest::newRow("3000 bytes") << 3000 << QSize();
        // With a smaller preview the result must still report the file's own 640 x 480 and carry
        // the notice.
        QTest::newRow("3000 bytes, preview smaller") << 3000 << QSize(300, 200);
        QTest::newRow("half") << -2 << QSize();
    }
    void cutJpegShownWithANotice()
    {
        QFETCH(int, keep);
        QFETCH(QSize, viewer);
        QImage img(640, 480, QImage::Format_RGB32);
        // The pattern changes from pixel to pixel to keep the JPEG large, so that 3000 bytes end
        // within its rows. A flat fill compresses far better, and truncate() leaves data shorter
        // than the given length as it is.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x * y) & 255));
        QByteArray jpeg = encode(img, "jpg", 90);
        if (keep == -2)
            jpeg.truncate(jpeg.size() / 2);
        else if (keep > 0)
            jpeg.truncate(keep);
        PicWorkerConfig c;
        c.maxViewerSize = viewer;
        const QList<PicLoadResult> r = runWorker<PicWorkerRaster>(writeFile(m_dir.path(), "cut.jpg", jpeg), c);
        QCOMPARE(r.size(), 1);
        QVERIFY(r[0].ok);
        QCOMPARE(r[0].imageSize, QSize(640, 480));
        // A reason does not imply failure: a cut file is ok and has one, and a whole file has an
        // empty one.
        QCOMPARE(r[0].reason, keep == -1 ? QString()
                                         : QStringLiteral("The file is cut short: only the part that was read is "
                                                          "shown."));
    }
    // A 16-bit PNG past the bound is read row by row to 8 bits a channel: neither pass holds 8 bytes a pixel (an
    // 8192 x 8192 one took 1.07 GB through Qt's reader). Smaller ones still go through Qt's reader.
    void deepPngWithinTheBudget_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("fullDepth");
        // At 16 bits a channel this picture takes 3000 x 3000 x 8 = 72,000,000 bytes, and half of
        // that at the expected depth of 32 bits a pixel. The small one needs 32,768 bytes and
        // keeps its 64 bits.
        QTest::newRow("past the bound") << 3000 << 32;
        QTest::newRow("small") << 64 << 64;
    }
    void deepPngWithinTheBudget()
    {
        QFETCH(int, side);
        QFETCH(int, fullDepth);
        // RGBA at 16 bits a channel, every row a mid grey, deflated a row at a time.
        QByteArray row(1 + qsizetype(side) * 8, char(0x80));
        // Each PNG row begins with a filter type, and 0 means unfiltered; the fill value 0x80
        // would be no valid type. A row for side 64 is 1 + 64 x 8 = 513 bytes.
        row[0] = 0;
        // Zeroed because deflateInit reads the allocator fields; null there selects zlib's own
        // allocators.
        z_stream z{};
        QVERIFY(deflateInit(&z, 1) == Z_OK);
        QByteArray idat;
        char out[65536];
        // One pass more than there are rows: the last has no input and uses Z_FINISH to flush what
        // zlib still holds and to end the stream.
        for (int y = 0; y <= side; ++y) {
            // deflate() advances next_in and lowers avail_in, so both are set again for each row
            // although the same buffer is reused.
            z.next_in = reinterpret_cast<Bytef*>(row.data());
            z.avail_in = y < side ? uInt(row.size()) : 0;
            const int flush = y < side ? Z_NO_FLUSH : Z_FINISH;
            // A completely filled output buffer may mean that more is waiting, so the call repeats
            // until some room is left. Only then is the row consumed and its input free to be
            // replaced.
            do {
                z.next_out = reinterpret_cast<Bytef*>(out);
                z.avail_out = sizeof out;
                deflate(&z, flush);
                idat.append(out, qsizetype(sizeof out - z.avail_out));
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png += pngChunk("IHDR", be32(quint32(side)) + be32(quint32(side)) + QByteArray("\x10\x06\0\0\0", 5));
        png += pngChunk("IDAT", idat);
        png += pngChunk("IEND", QByteArray());
        PicWorkerConfig c;
        c.maxViewerSize = QSize(800, 600);
        QList<QPair<QImage, RasterFullState>> fulls;
        const QList<PicLoadResult> r = runWorker<PicWorkerRaster>(writeFile(m_dir.path(), "deep.png", png), c, &fulls);
        QCOMPARE(r.size(), 1);
        QVERIFY(r[0].ok);
        QCOMPARE(r[0].imageSize, QSize(side, side));
        QCOMPARE(fulls.size(), 1);
        const QImage full = fulls[0].first;
        QCOMPARE(full.size(), QSize(side, side));
        QCOMPARE(full.depth(), fullDepth);
        const QColor middle = full.pixelColor(side / 2, side / 2);
        // Each 16-bit sample is 0x8080, which is 0x80 at 8 bits. Red may differ by one for
        // rounding, while alpha must match exactly.
        QVERIFY2(qAbs(middle.red() - 0x80) <= 1 && middle.alpha() == 0x80, qPrintable(middle.name(QColor::HexArgb)));
    }
    void rasterWorkerOnItsOwnThread_data()
    {
        QTest::addColumn<bool>("interrupt");
        QTest::newRow("delivers") << false;
        QTest::newRow("asked to stop") << true;
    }
    void rasterWorkerOnItsOwnThread()
    {
        // The viewer's wiring: queued results, the thread quits when the worker is gone and deletes itself.
        QFETCH(bool, interrupt);
        QImage img(1200, 900, QImage::Format_RGB32);
        img.fill(Qt::darkMagenta);
        const QString path = writeFile(m_dir.path(), "t.jpg", encode(img, "jpg"));
        auto* thread = new GlimThread;
        auto* worker = new PicWorkerRaster;
        worker->setPath(path);
        PicWorkerConfig c;
        c.maxViewerSize = QSize(400, 300);
        worker->setConfig(c);
        // Lives on the test's thread, so results emitted on the worker's thread are queued and the
        // lists below are touched by one thread only.
        QObject receiver;
        QList<PicLoadResult> results;
        QList<RasterFullState> states;
        connect(worker, &PicWorker::sigLoadFinished, &receiver, [&](PicLoadResult r) { results << r; });
        connect(worker, &PicWorkerRaster::sigLoadFinished4RasterFull, &receiver,
                [&](QImage, RasterFullState s) { states << s; });
        // The request has to be made once the thread runs, since it has no effect earlier, and
        // before the worker starts. Started is emitted on the new thread and its direct slots run
        // in connection order, so this connection must precede the one to run(). Queued to the
        // test's thread, it would race the load.
        if (interrupt)
            connect(
                thread, &QThread::started, thread, [thread] { thread->requestInterruption(); }, Qt::DirectConnection);
        connect(thread, &QThread::started, worker, &PicWorker::run);
        // Called straight from the worker's destruction on its own thread, so the thread's loop
        // ends without waiting for the test's thread to handle an event.
        connect(worker, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        // Turns null at the end of the whole chain: worker deleted, loop left, thread finished,
        // thread object deleted. Waiting for it therefore covers each of those steps.
        QPointer<GlimThread> alive(thread);
        worker->moveToThread(thread);
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 30000);
        // Delivers what may still be queued for the receiver, so an empty list means that nothing
        // was emitted and not that it has yet to arrive.
        QCoreApplication::processEvents();
        if (interrupt) {
            // A worker asked to stop reports nothing at all, not even a failed result.
            QVERIFY(results.isEmpty());
            QVERIFY(states.isEmpty());
        } else {
            QCOMPARE(results.size(), 1);
            QVERIFY(results[0].ok);
            QCOMPARE(results[0].viewerSize, QSize(400, 300));
            QCOMPARE(states, QList<RasterFullState>{RasterFullState::FullLoaded});
        }
    }
    void rasterFullPassAfterThePreviewShows_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("viewer");
        // A PNG is decoded once: only the whole picture's colour conversion follows the preview. A JPEG's full
        // pass is decoded beside the preview and taken after it.
        QTest::newRow("PNG with a colour space, shown") << QStringLiteral("png") << QStringLiteral("shows");
        QTest::newRow("JPEG, shown") << QStringLiteral("jpg") << QStringLiteral("shows");
        QTest::newRow("PNG, never shown") << QStringLiteral("png") << QStringLiteral("never shows");
        QTest::newRow("PNG, viewer gone") << QStringLiteral("png") << QStringLiteral("is gone");
    }
    void rasterFullPassAfterThePreviewShows()
    {
        // The full image follows once the viewer has its preview on screen; a viewer that never shows it holds
        // the full pass up only for a while, and one that is gone not at all.
        QFETCH(QString, format);
        QFETCH(QString, viewer);
        QImage img(1200, 900, QImage::Format_RGB32);
        img.fill(Qt::darkYellow);
        img.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        const QString path = writeFile(m_dir.path(), "shown." + format, encode(img, format.toLatin1()));
        auto* thread = new GlimThread;
        auto* worker = new PicWorkerRaster;
        worker->setPath(path);
        PicWorkerConfig c;
        c.maxViewerSize = QSize(400, 300);
        worker->setConfig(c);
        // Held by pointer so that the test can destroy it early. Destroying a promise without a
        // value makes its future ready with a broken-promise error, which wakes whoever waits on
        // it.
        auto shown = std::make_unique<std::promise<void>>();
        // Set before the thread starts, so the worker has the future by the time it runs.
        worker->setPreviewShown(shown->get_future().share());
        // Atomic because the test's thread sets it and the worker's thread reads it. Counting
        // happens in a direct slot, as a queued one would show when a result arrived and not when
        // it was emitted.
        std::atomic_bool marked{false};
        std::atomic_int fullBeforeMark{0};
        QObject receiver;
        QList<PicLoadResult> results;
        QList<RasterFullState> states;
        connect(worker, &PicWorker::sigLoadFinished, &receiver, [&](PicLoadResult r) { results << r; });
        // On the worker's thread, as it emits.
        connect(
            worker, &PicWorkerRaster::sigLoadFinished4RasterFull, worker,
            [&](QImage, RasterFullState) {
                if (!marked)
                    ++fullBeforeMark;
            },
            Qt::DirectConnection);
        connect(worker, &PicWorkerRaster::sigLoadFinished4RasterFull, &receiver,
                [&](QImage, RasterFullState s) { states << s; });
        connect(thread, &QThread::started, worker, &PicWorker::run);
        connect(worker, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        QPointer<GlimThread> alive(thread);
        worker->moveToThread(thread);
        thread->start();
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 30000);
        QVERIFY(results[0].ok);
        if (viewer == QLatin1String("shows")) {
            // Set before the promise is fulfilled. The other way round the worker could wake and
            // emit its full image while the flag was still false, and a correct run would be
            // counted as early.
            marked = true;
            shown->set_value();
        } else if (viewer == QLatin1String("is gone")) {
            marked = true;
            shown.reset();
        }
        // In the row where the preview is not shown, the promise stays alive and unfulfilled, so
        // the worker must give up waiting by itself within this time.
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 30000);
        QCoreApplication::processEvents();
        QCOMPARE(states, QList<RasterFullState>{RasterFullState::FullLoaded});
        // In the excluded row the flag stays false, so the full image that follows the wait is
        // counted and the number is not zero.
        if (viewer != QLatin1String("never shows"))
            QCOMPARE(fullBeforeMark.load(), 0);
    }
    void svgViewerSizes_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("viewer");
        QTest::newRow("short, portrait") << 1 << QSize(1200, 1600) << QSize(800, 1046);
        QTest::newRow("short, landscape") << 1 << QSize(1600, 1200) << QSize(779, 600);
        QTest::newRow("short, square") << 1 << QSize(4000, 4000) << QSize(600, 600);
        // This style keeps the picture's own size, even where 5000 is far wider than the 800 x 600
        // box.
        QTest::newRow("full") << 2 << QSize(5000, 100) << QSize(5000, 100);
        QTest::newRow("auto") << 0 << QSize(1600, 1200) << QSize(800, 600);
        // A picture that already fits is not enlarged, although the box would allow more than
        // twice its size.
        QTest::newRow("fits") << 1 << QSize(300, 200) << QSize(300, 200);
    }
    void svgViewerSizes()
    {
        QFETCH(int, style);
        QFETCH(QSize, picture);
        QFETCH(QSize, viewer);
        PicWorkerConfig c;
        c.maxViewerSize = QSize(800, 600);
        c.viewStyle = style;
        QCOMPARE(PicWorkerSvg::viewerSizeFor(picture, c), viewer);
    }
    void svgWorker()
    {
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30' viewBox='0 0 4 3'>"
                               "<title>Logo</title><desc>A box</desc><style>rect{fill:red}</style>"
                               "<rect width='4' height='3'/><text>hi</text></svg>";
        PicWorkerConfig c;
        const QString path = writeFile(m_dir.path(), "a.svg", svg);
        QList<PicLoadResult> r = runWorker<PicWorkerSvg>(path, c);
        QVERIFY(r[0].ok);
        // The size comes from the width and height attributes, not from the 4 x 3 viewBox.
        QCOMPARE(r[0].imageSize, QSize(40, 30));
        QCOMPARE(r[0].meta.value("viewBox"), QStringLiteral("0 0 4 3"));
        QCOMPARE(r[0].meta.value("Title"), QStringLiteral("Logo"));
        QCOMPARE(r[0].meta.value("Description"), QStringLiteral("A box"));
        // The root counts as well: svg, title, desc, style, rect and text make 6.
        QCOMPARE(r[0].meta.value("Elements"), QStringLiteral("6"));
        QCOMPARE(r[0].meta.value("Contains Text"), QStringLiteral("Yes"));
        QCOMPARE(r[0].meta.value("Inline Style"), QStringLiteral("Yes"));
        QCOMPARE(r[0].meta.value("Embedded Image"), QStringLiteral("No"));
        // The view gets the file the helper reads, never the bytes.
        const QVariantMap source = r[0].source.toMap();
        QVERIFY(!source.contains("data"));
        const SvgFile file = source.value("file").value<SvgFile>();
        QCOMPARE(file.path, path);
        QCOMPARE(file.size, svg.size());

        // No size at all: 512 x 512.
        r = runWorker<PicWorkerSvg>(writeFile(m_dir.path(), "b.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"), c);
        QVERIFY(r[0].ok);
        QCOMPARE(r[0].imageSize, QSize(512, 512));
        QVERIFY(!runWorker<PicWorkerSvg>(writeFile(m_dir.path(), "c.svg", "<svg><unclosed"), c)[0].ok);
        QVERIFY(!runWorker<PicWorkerSvg>(writeFile(m_dir.path(), "d.svg", ""), c)[0].ok);

        // Entities that stand for more text than a drawing's readers should make: the drawing is not read (the
        // next viewer says why). A few uses of the same entity are read as usual. They stand in the description:
        // drawn as one text, a word of 8,000 letters would take the renderer past its processor time.
        const auto withEntity = [](int uses) {
            return "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY w '" + QByteArray(4000, 'w') +
                   "'>]><svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><title>T</title><desc>" +
                   QByteArray("&w;").repeated(uses) + "</desc><text>hi</text></svg>";
        };
        // 300 uses of a 4,000-letter entity expand to 1,200,000 letters, while the file itself
        // stays near 5 kB. The file's size thus gives no hint of the text it stands for.
        r = runWorker<PicWorkerSvg>(writeFile(m_dir.path(), "wide.svg", withEntity(300)), c);
        QVERIFY(!r[0].ok);
        QCOMPARE(r[0].reason, QStringLiteral("The drawing declares entities that stand for too much text."));
        QVERIFY(r[0].refusedForSize);
        // Too many elements: the worker says so.
        const QByteArray crowded = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>" +
                                   QByteArray("<circle r='1'/>").repeated(200000) + "</svg>";
        // With the root this makes 200,001 elements, about twice the number named in the reason.
        // The refusal is marked as one for size although the drawing measures only 20 x 10.
        r = runWorker<PicWorkerSvg>(writeFile(m_dir.path(), "crowded.svg", crowded), c);
        QVERIFY(!r[0].ok);
        QCOMPARE(r[0].reason, QStringLiteral("The drawing has more than 100,000 elements, too many to show."));
        QVERIFY(r[0].refusedForSize);
        // Two uses give 8,000 letters, so declaring an entity is no ground for refusal; the amount
        // of text it expands to is.
        r = runWorker<PicWorkerSvg>(writeFile(m_dir.path(), "few.svg", withEntity(2)), c);
        QVERIFY(r[0].ok);
        QCOMPARE(r[0].imageSize, QSize(20, 10));
        QCOMPARE(r[0].meta.value("Title"), QStringLiteral("T"));
        QCOMPARE(r[0].meta.value("Contains Text"), QStringLiteral("Yes"));
    }
};

GLIM_TEST_CLASS(PicWorkersTest)
#include "tst_picworkers.moc"
