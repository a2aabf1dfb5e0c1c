// Hostile pictures: drawings under raster names, icon containers that point many entries at one big picture, and
// pictures that a thumbnailer must not get, or get only with a bounded address space.

#include "picturefixtures.h"
#include "platform/thumbnails.h"
#include "support/testsupport.h"
#include "viewers/picture/icnsreader.h"
#include "viewers/picture/picquickpreviewloader.h"
#include "viewers/picture/pictureimagelist.h"
#include "viewers/picture/raster/imgreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace picfix;

namespace {

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, reinterpret_cast<uchar*>(b.data()));
    return b;
}

// Keeps the low three bytes, so v must be below 2^24. WebP stores canvas sides this way, less one:
// 10998 stands for 10999 and is written F6 2A 00.
QByteArray le24(quint32 v)
{
    return le32(v).left(3);
}

// Tells whether a file was opened or read since the watch began (inotify, no polling of times).
class OpenWatch {
public:
    explicit OpenWatch(const QString& path)
    {
        // Non-blocking, because touched() reads the descriptor even when nothing has happened; a
        // blocking read would then hang the test.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch()
    {
        // Closing the inotify descriptor also drops its watch.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Check this before relying on touched(): without a working watch, that would report false
    // just as for a file nobody opened.
    bool valid() const { return m_fd >= 0 && m_wd >= 0; }
    bool touched() const
    {
        alignas(inotify_event) char buf[4096];
        // The read takes events off the queue, so a later call tells only of what came after. No
        // events gives -1 and thus false.
        return ::read(m_fd, buf, sizeof buf) > 0;
    }

private:
    int m_fd = -1;
    int m_wd = -1;
};

// An ICO whose every directory entry points at the same PNG.
QByteArray icoSharingOnePicture(const QImage& image, int entries)
{
    const QByteArray png = encode(image, "png");
    QByteArray out(6, '\0');
    qToLittleEndian<quint16>(1, reinterpret_cast<uchar*>(out.data()) + 2);
    qToLittleEndian<quint16>(quint16(entries), reinterpret_cast<uchar*>(out.data()) + 4);
    // The picture follows the header and the whole directory: with 40 entries it starts at byte 6
    // + 640 = 646. Each further entry adds just 16 bytes to the file, yet another full picture to
    // decode.
    const quint32 offset = quint32(6 + 16 * entries);
    for (int i = 0; i < entries; ++i) {
        QByteArray d(16, '\0');
        d[0] = char(32); // the directory claims a small icon
        d[1] = char(32);
        qToLittleEndian<quint16>(1, reinterpret_cast<uchar*>(d.data()) + 4);
        qToLittleEndian<quint16>(32, reinterpret_cast<uchar*>(d.data()) + 6);
        // The size at byte 8 and the offset at byte 12 are the same in each entry, which is what
        // makes them share the picture.
        qToLittleEndian<quint32>(quint32(png.size()), reinterpret_cast<uchar*>(d.data()) + 8);
        qToLittleEndian<quint32>(offset, reinterpret_cast<uchar*>(d.data()) + 12);
        out += d;
    }
    return out + png;
}

qint64 totalPixels(const PictureImageList& list)
{
    qint64 sum = 0;
    // One side is widened before multiplying, so that the product can't overflow int.
    for (const PictureImageItem& item : list.images)
        sum += qint64(item.image.width()) * item.image.height();
    return sum;
}

// Runs the reader in the calling thread and gathers its error messages; the list is returned once
// run() is done.
QStringList readerErrors(const QString& path, quint8 style)
{
    QStringList errors;
    ImgReader reader(QSize(800, 600));
    ImgReader::ReaderConfig c;
    c.view_style = style;
    // 150 MiB, far above these drawings, so the size limit can't be what refuses them.
    c.max_file_size = 157286400;
    // The reader lives on the stack and must not delete itself.
    c.delete_after_run = false;
    reader.setConfig(c);
    QObject::connect(&reader, &ImgReader::sigImageLoadedErr, [&](QString e) { errors << e; });
    reader.run(path);
    return errors;
}

} // namespace

class HostilePicturesTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void drawingUnderRasterNameOpensNothing()
    {
        // The secret lies outside the folder of the picture; the drawing names it absolutely and relatively.
        QVERIFY(QDir(m_dir.path()).mkpath("pictures"));
        // Written before any watch is set, so that creating the file doesn't count as a touch.
        const QString secret = writeFile(m_dir.path(), "secret.png", encode(solid(QSize(4, 4), Qt::red), "png"));
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                               "width='64' height='64'><image width='64' height='64' xlink:href='" +
                               QFile::encodeName(secret) +
                               "'/><image x='1' width='8' height='8' xlink:href='../secret.png'/></svg>";
        const QByteArray icns = icnsFile({icnsElement("ic07", svg)});
        for (const QString name : {"drawing.png", "drawing.jpg", "drawing.gif"}) {
            const QString path = writeFile(m_dir.path() + "/pictures", name, svg);
            // A new watch for each name, so that a failure points at the extension that caused it.
            OpenWatch watch(secret);
            QVERIFY(watch.valid());
            QList<int> errors;
            // Each view style must report exactly one error: silence would leave the user without
            // a message, and two would repeat it.
            for (quint8 style : {0, 1, 2})
                errors << int(readerErrors(path, style).size());
            const bool preview =
                !PicQuickPreviewLoader::loadQuickPreview(path, QSize(256, 256), 157286400, {}).isNull();
            QVERIFY2(!watch.touched(), qPrintable(name));
            QCOMPARE(errors, QList<int>({1, 1, 1}));
            QVERIFY(!preview);
        }
        OpenWatch watch(secret);
        PictureImageList list;
        // The same drawing as an element of an icon container. The path passed in lies in the
        // pictures folder, so ../secret.png would resolve to the watched file here too.
        QVERIFY(!glim_image::readIcnsData(list, icns, m_dir.filePath("pictures/app.icns")));
        QVERIFY(!watch.touched());
    }

    void iconContainersBoundTheirTotal()
    {
        // 40 entries of one 1448 x 1448 picture would decode 335 MB; the total stays within the container bound.
        const QImage big = solid(QSize(1448, 1448), Qt::darkGreen);
        const QString ico = writeFile(m_dir.path(), "many.ico", icoSharingOnePicture(big, 40));
        const PictureImageList icoList = glim_image::loadPictureImageList(ico);
        // Some pictures must survive: a reader that refused the whole file would also meet the two
        // bounds below.
        QVERIFY(icoList.hasCurrent());
        QVERIFY(icoList.images.size() < 40);
        QVERIFY(totalPixels(icoList) <= glim_image::kMaxContainerPixels);

        QList<QByteArray> elements;
        const QByteArray png = encode(solid(QSize(2048, 2048), Qt::blue), "png");
        // Here each element carries its own copy of the PNG, so the bound must hold without shared
        // offsets too. All 24 would come to 24 * 2048 * 2048, about 100 million pixels.
        for (int i = 0; i < 24; ++i)
            elements << icnsElement("ic10", png);
        const QString icns = writeFile(m_dir.path(), "many.icns", icnsFile(elements));
        const PictureImageList icnsList = glim_image::loadPictureImageList(icns);
        QVERIFY(icnsList.hasCurrent());
        QVERIFY(icnsList.images.size() < 24);
        QVERIFY(totalPixels(icnsList) <= glim_image::kMaxContainerPixels);
    }

    void iconBudgetCounts_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("deep");
        // One picture is 64 * 64 = 4096 pixels; a budget of 4095 is one short, so not even the
        // first is kept.
        QTest::newRow("none fits") << qint64(64 * 64 - 1) << 0 << false;
        QTest::newRow("exactly three") << qint64(3 * 64 * 64) << 3 << false;
        QTest::newRow("all") << qint64(1) << -1 << false; // -1: the default bound, every entry
        // 16 bits a channel: 8 bytes a pixel in the reader and 4 in the copy shown count three pictures of 4 bytes.
        QTest::newRow("at 16 bits a channel, one in three") << qint64(3 * 64 * 64) << 1 << true;
    }
    void iconBudgetCounts()
    {
        QFETCH(qint64, budget);
        QFETCH(int, kept);
        QFETCH(bool, deep);
        // The pixel format decides the depth of the encoded PNG, and with it the cost. A deep
        // picture counts 12 bytes a pixel, three times 4, so a budget of 3 * 4096 pixels pays for
        // one.
        const QImage small =
            solid(QSize(64, 64), Qt::yellow).convertToFormat(deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
        const QByteArray ico = icoSharingOnePicture(small, 8);
        QList<QByteArray> elements;
        for (int i = 0; i < 8; ++i)
            elements << icnsElement("ic12", encode(small, "png"));
        const QByteArray icns = icnsFile(elements);
        PictureImageList a, b;
        // The budget column is unused for this row; the readers are called without the argument to
        // exercise their default.
        if (kept < 0) {
            QVERIFY(glim_image::readIcoData(a, ico, "x.ico"));
            QVERIFY(glim_image::readIcnsData(b, icns, "x.icns"));
            QCOMPARE(a.images.size(), 8);
            QCOMPARE(b.images.size(), 8);
            return;
        }
        // The readers return false when no picture was kept, even though the container itself is
        // well formed.
        QCOMPARE(glim_image::readIcoData(a, ico, "x.ico", budget), kept > 0);
        QCOMPARE(glim_image::readIcnsData(b, icns, "x.icns", budget), kept > 0);
        QCOMPARE(a.images.size(), kept);
        QCOMPARE(b.images.size(), kept);
    }

    void thumbnailerBounded()
    {
        // A thumbnailer that notes its address-space limit and that it ran, then writes a thumbnail.
        const QString root = m_dir.filePath("thumbs");
        QVERIFY(QDir().mkpath(root + "/entries"));
        const QString thumb = writeFile(root, "out.png", encode(solid(QSize(16, 16), Qt::red), "png"));
        // The script writes its limits first, so limit.txt shows that it ran at all. For a path
        // containing "slow" it starts a sleep in the background, notes that process and waits;
        // otherwise it copies the ready thumbnail to the output path.
        const QString script = writeFile(root, "thumb.sh",
                                         "#!/bin/sh\nulimit -v > '" + QFile::encodeName(root) +
                                             "/limit.txt'\n"
                                             "ulimit -t > '" +
                                             QFile::encodeName(root) +
                                             "/cpu.txt'\n"
                                             "case \"$1\" in *slow*) sleep 60 & echo $! > '" +
                                             QFile::encodeName(root) + "/sleeper.txt'; wait;; esac\ncp '" +
                                             QFile::encodeName(thumb) + "' \"$2\"\n");
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Both PNG and WebP are listed, so a refusal below can't come from a type that has no
        // thumbnailer.
        writeFile(root + "/entries", "test.thumbnailer",
                  "[Thumbnailer Entry]\nExec=" + QFile::encodeName(script) +
                      " %i %o %s\nMimeType=image/png;image/webp;\n");
        glim::platform::setThumbnailerFolders({root + "/entries"});
        // The folders are global to the process. The guard resets them even when a QVERIFY returns
        // early, so later tests don't run this script.
        const auto restore = qScopeGuard([] { glim::platform::setThumbnailerFolders({}); });

        const QString limitFile = root + "/limit.txt";
        const QString small = writeFile(root, "small.png", encode(solid(QSize(40, 40), Qt::green), "png"));
        QVERIFY(!glim::platform::fetchThumbnail(small, 32, nullptr).isNull());
        QFile limit(limitFile);
        QVERIFY(limit.open(QIODevice::ReadOnly));
        // The shell prints this limit in KiB, or the word unlimited, which doesn't convert and
        // leaves number false.
        const QByteArray kb = limit.readAll().trimmed();
        limit.close();
        bool number = false;
        // At most 512 MiB of address space (a 10999 x 10999 canvas took 930 MB under 1 GiB) and a processor bound.
        QVERIFY2(kb.toLongLong(&number) <= 512 * 1024 && number, kb.constData());
        QFile cpu(root + "/cpu.txt");
        QVERIFY(cpu.open(QIODevice::ReadOnly));
        const QByteArray seconds = cpu.readAll().trimmed();
        QVERIFY2(seconds.toInt(&number) > 0 && seconds.toInt() <= 10 && number, seconds.constData());

        // A header claiming 20000 x 20000 pixels: refused for its size, so the thumbnailer never runs.
        QVERIFY(QFile::remove(limitFile));
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png += pngChunk("IHDR", be32(20000) + be32(20000) + QByteArray("\x08\x06\0\0\0", 5));
        png += pngChunk("IDAT", QByteArray(64, '\0'));
        png += pngChunk("IEND", QByteArray());
        const QString huge = writeFile(root, "huge.png", png);
        QVERIFY(glim::platform::fetchThumbnail(huge, 32, nullptr).isNull());
        QVERIFY(!QFile::exists(limitFile));

        // A 1 KB animated WebP whose canvas is 10999 x 10999: refused by its canvas, the thumbnailer never runs.
        QByteArray webp = "WEBPVP8X" + le32(10) + QByteArray("\x02\0\0\0", 4) + le24(10998) + le24(10998);
        webp += "ANIM" + le32(6) + QByteArray(6, '\0');
        // The chunk is padded to make the file 1024 bytes: 36 are written so far, and 16 go to the
        // ANMF and RIFF headers, which leaves 972 for the payload.
        webp += "ANMF" + le32(quint32(1024 - webp.size() - 16)) + QByteArray(1024 - webp.size() - 16, '\0');
        // The RIFF length leaves out its own 8-byte header: 1016 here.
        webp = "RIFF" + le32(quint32(webp.size())) + webp;
        const QString canvas = writeFile(root, "canvas.webp", webp);
        QVERIFY(glim::platform::fetchThumbnail(canvas, 32, nullptr).isNull());
        QVERIFY(!QFile::exists(limitFile));

        // One that doesn't end is killed at the deadline, with what it started.
        const QString slow = writeFile(root, "slow.png", encode(solid(QSize(40, 40), Qt::blue), "png"));
        glim::platform::ThumbnailLimits quick;
        // 300 ms against a sleep of 60 seconds, so only the deadline can end the call.
        quick.timeoutMs = 300;
        QVERIFY(glim::platform::fetchThumbnail(slow, 32, nullptr, quick).isNull());
        QFile sleeper(root + "/sleeper.txt");
        QVERIFY(sleeper.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(sleeper.readAll().trimmed().toInt());
        // A failed conversion gives 0, and kill(0, 0) would probe the test's own process group,
        // which always exists.
        QVERIFY(pid > 0);
        // Signal 0 only asks whether the process exists. It may take a moment to vanish after
        // being killed, hence the retries; 10 seconds is well short of the sleep's own end, so a
        // sleep that ran out can't pass for a killed one.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 10000);
    }
};

GLIM_TEST_CLASS(HostilePicturesTest)
#include "tst_hostilepictures.moc"
