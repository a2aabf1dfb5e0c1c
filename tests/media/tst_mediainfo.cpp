/*
 * Builds small media files with ffmpeg and checks what the information reader reports for them,
 * both from a path and from a block of memory named by a "mem:" URL. The fixtures are made once,
 * in a temporary directory, before the other tests run, and those tests only read them. A slot
 * whose name ends in _data fills a table, and the slot of the same name without that ending runs
 * once for each row. Tests that need odd content write their own file into the same directory, one
 * name for all their rows.
 */
#include "media/mediafixtures.h"
#include "support/testsupport.h"
#include "viewers/media/kit/ffinput.h"
#include "viewers/media/kit/ffmediainfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace glim_media;

class TstMediaInfo : public QObject {
    Q_OBJECT
private:
    // Deletes itself with everything in it when the test object goes, so the paths below are valid
    // only as long as this object lives.
    QTemporaryDir m_dir;
    QString m_video;
    QString m_cover;
    QString m_tone;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString error;
        QVERIFY2(mediafixtures::runFfmpeg({"-version"}, &error) || error.isEmpty(), qPrintable(error));
        m_video = mediafixtures::makeVideo(m_dir.path());
        m_cover = mediafixtures::makeAudioWithCover(m_dir.path());
        m_tone = mediafixtures::makeTone(m_dir.path());
        // An empty path means the fixture was not made. A failure here makes Qt Test skip the test
        // functions, which is why they use the three paths without checking them again.
        QVERIFY(!m_video.isEmpty() && !m_cover.isEmpty() && !m_tone.isEmpty());
    }

    void memoryUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qulonglong>("address");
        QTest::addColumn<qlonglong>("size");
        // The address is hexadecimal and the length decimal: "+1000" must come back as 1000 bytes,
        // not as 0x1000.
        QTest::newRow("plain") << "mem:0x7f00aa+1000" << true << qulonglong(0x7f00aa) << qlonglong(1000);
        QTest::newRow("upper hex") << "mem:0xABC+1" << true << qulonglong(0xabc) << qlonglong(1);
        // The prefix counts only at the very start, so a file path that merely contains such text
        // stays a path.
        QTest::newRow("no prefix") << "/tmp/mem:0x10+10" << false << qulonglong(0) << qlonglong(0);
        QTest::newRow("no length") << "mem:0x10" << false << qulonglong(0) << qlonglong(0);
        QTest::newRow("zero address") << "mem:0x0+10" << false << qulonglong(0) << qlonglong(0);
        QTest::newRow("zero length") << "mem:0x10+0" << false << qulonglong(0) << qlonglong(0);
        // This row and the next matter if the parser is ever built on the strtol family: those
        // functions accept a leading sign and leading blanks, which must be refused here.
        QTest::newRow("sign") << "mem:0x10+-5" << false << qulonglong(0) << qlonglong(0);
        QTest::newRow("blank") << "mem:0x10+ 5" << false << qulonglong(0) << qlonglong(0);
        QTest::newRow("trailing") << "mem:0x10+5x" << false << qulonglong(0) << qlonglong(0);
        // A one followed by sixteen zeros is 2^64, one more than a 64-bit address can hold.
        QTest::newRow("hex overflow") << "mem:0x10000000000000000+5" << false << qulonglong(0) << qlonglong(0);
        // The address alone fits into 64 bits, but only 256 bytes lie between it and the top of
        // the range. Adding 1000 would wrap round to 744, so the sum has to be checked as well as
        // the two numbers.
        QTest::newRow("wraps") << "mem:0xffffffffffffff00+1000" << false << qulonglong(0) << qlonglong(0);
        QTest::newRow("length overflow") << "mem:0x10+99999999999999999999" << false << qulonglong(0) << qlonglong(0);
    }
    void memoryUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        QFETCH(qulonglong, address);
        QFETCH(qlonglong, size);
        const auto r = parseMemoryUrl(url.toStdString());
        QCOMPARE(r.has_value(), valid);
        // For refused URLs there is nothing to compare; the zeros in those rows are only fillers
        // for the columns.
        if (r) {
            QCOMPARE(qulonglong(reinterpret_cast<uintptr_t>(r->data)), address);
            QCOMPARE(qlonglong(r->size), size);
        }
        const char buf[8] = {};
        // Writing and parsing must be exact inverses: the same pointer comes back, not the address
        // of a copy.
        const auto round = parseMemoryUrl(makeMemoryUrl(buf, 8));
        QVERIFY(round && round->data == reinterpret_cast<const uint8_t*>(buf) && round->size == 8);
    }

    void videoInformation()
    {
        KitMediaInfo info;
        std::string error;
        QVERIFY2(readMediaInfo(m_video.toStdString(), &info, &error), error.c_str());
        // Durations are in milliseconds; 3900 to 4100 passes, as the container's length need not
        // match the requested four seconds exactly.
        QVERIFY(std::abs(info.duration - 4000) <= 100);
        // FFmpeg has one demuxer for both formats and gives it this joint name.
        QCOMPARE(QString::fromStdString(info.format), QStringLiteral("matroska,webm"));
        QVERIFY(info.bitRate > 0);
        QCOMPARE(info.video.size(), size_t(1));
        QCOMPARE(info.video[0].width, 160);
        QCOMPARE(info.video[0].height, 120);
        // A picture marks a stream as cover art; a real video stream must come without one.
        QVERIFY(!info.video[0].picture);
        QCOMPARE(info.audio.size(), size_t(1));
        QCOMPARE(info.audio[0].sampleRate, 44100);
        QCOMPARE(info.subtitles.size(), size_t(1));
        QCOMPARE(QString::fromStdString(info.subtitles[0].codec), QStringLiteral("subrip"));
        bool english = false;
        // The metadata is a list of pairs that may hold other tags too, so the test searches for
        // the pair and does not rely on its position.
        for (const auto& [k, v] : info.subtitles[0].metadata)
            english |= k == "language" && v == "eng";
        QVERIFY(english);
        QCOMPARE(info.chapters.size(), size_t(2));
        QCOMPARE(info.chapters[0].startMs, qint64(0));
        QCOMPARE(info.chapters[0].endMs, qint64(1000));
        QCOMPARE(QString::fromStdString(info.chapters[1].title), QStringLiteral("Main"));
        bool title = false;
        for (const auto& [k, v] : info.metadata)
            title |= (k == "title" || k == "TITLE") && v == "Test video";
        QVERIFY(title);
    }

    void rotation_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("normalised");
        QTest::newRow("90") << 90 << 90;
        QTest::newRow("270 stored as -90") << 270 << 270;
    }
    void rotation()
    {
        QFETCH(int, tag);
        QFETCH(int, normalised);
        const QString path = mediafixtures::makeRotatedVideo(m_dir.path(), tag);
        QVERIFY(!path.isEmpty());
        KitMediaInfo info;
        QVERIFY(readMediaInfo(path.toStdString(), &info, nullptr));
        QCOMPARE(info.video.size(), size_t(1));
        // The reader may report a quarter turn to the left as -90 or as 270. The % operator keeps
        // the sign in C++, hence the added 360: -90 becomes 270, while 90 becomes 450 and then 90
        // again.
        QCOMPARE(((info.video[0].rotation % 360) + 360) % 360, normalised);
    }

    void coverArt()
    {
        KitMediaInfo info;
        QVERIFY(readMediaInfo(m_cover.toStdString(), &info, nullptr));
        // FFmpeg presents an attached cover as a video stream, so an audio file with a cover has
        // one entry here.
        QCOMPARE(info.video.size(), size_t(1));
        QVERIFY(info.video[0].picture);
        QVERIFY(info.video[0].picture->size() > 8);
        // A PNG file starts with an eight-byte signature whose first byte is not a letter; the
        // three letters follow from index 1.
        QCOMPARE(info.video[0].picture->substr(1, 3), std::string("PNG"));
        QCOMPARE(info.audio.size(), size_t(1));
        QVERIFY(info.audio[0].frameSize > 0);
    }

    void readsFromMemoryLikeFromPath()
    {
        QFile f(m_cover);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The URL carries just the address and length of these bytes, so the array has to stay
        // alive and unchanged until the read from memory is over.
        const QByteArray bytes = f.readAll();
        KitMediaInfo fromPath, fromMemory;
        QVERIFY(readMediaInfo(m_cover.toStdString(), &fromPath, nullptr));
        QVERIFY(readMediaInfo(makeMemoryUrl(bytes.constData(), bytes.size()), &fromMemory, nullptr));
        QCOMPARE(fromMemory.duration, fromPath.duration);
        QCOMPARE(fromMemory.format, fromPath.format);
        QCOMPARE(*fromMemory.video[0].picture, *fromPath.video[0].picture);
    }

    void badFilesFailCleanly_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("this is not a media file at all\n").repeated(50);
        QTest::newRow("zeros") << QByteArray(4096, '\0');
    }
    void badFilesFailCleanly()
    {
        QFETCH(QByteArray, content);
        // The suffix promises a video in each row, so the refusal has to come from the content.
        const QString path = m_dir.filePath(QStringLiteral("bad.mp4"));
        QVERIFY(mediafixtures::writeBytes(path, content));
        KitMediaInfo info;
        std::string error;
        QVERIFY(!readMediaInfo(path.toStdString(), &info, &error));
        QVERIFY(!error.empty());
        // A failed read must not leave a duration behind that a caller could take for a real one.
        QCOMPARE(info.duration, qint64(0));
        // For the empty row this passes a pointer that is not null together with a size of 0.
        QVERIFY(!readMediaInfoFromBytes(reinterpret_cast<const uint8_t*>(content.constData()), size_t(content.size()),
                                        &info));
    }

    // Only streams read to their end without one decodable frame count as holding none; the answer is the same from
    // a path and from memory.
    void framesAreLookedFor_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("holdsFrames");
        // The first number is the data size the header announces, the second the bytes that really
        // follow. With 4-byte frames at 44100 per second, 176400 bytes make one second; the rows
        // with 0, 3 and 4 bytes sit on both sides of the first whole frame.
        QTest::newRow("wav header announcing a second, no samples") << "" << mediafixtures::pcmWav(176400, 0) << false;
        QTest::newRow("wav header and 3 bytes of a 4-byte frame") << "" << mediafixtures::pcmWav(176400, 3) << false;
        QTest::newRow("wav header announcing a second, one frame") << "" << mediafixtures::pcmWav(176400, 4) << true;
        QTest::newRow("0.1 s wav") << "" << mediafixtures::pcmWav(17640, 17640) << true;
        QTest::newRow("tone") << m_tone << QByteArray() << true;
        QTest::newRow("video") << m_video << QByteArray() << true;
        QTest::newRow("mp3 with cover") << m_cover << QByteArray() << true;
    }
    void framesAreLookedFor()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, holdsFrames);
        // Rows that name a file leave the bytes empty and get them here, so that both kinds of row
        // take the same way from now on.
        if (!file.isEmpty()) {
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            bytes = in.readAll();
        }
        // The neutral suffix gives no hint of the format; it has to be recognised from the
        // content.
        const QString path = m_dir.filePath(QStringLiteral("probe.bin"));
        QVERIFY(mediafixtures::writeBytes(path, bytes));
        KitMediaInfo fromPath;
        QVERIFY(readMediaInfo(path.toStdString(), &fromPath, nullptr));
        QCOMPARE(fromPath.holdsFrames, holdsFrames);
        KitMediaInfo fromMemory;
        QVERIFY(readMediaInfo(makeMemoryUrl(bytes.constData(), bytes.size()), &fromMemory, nullptr));
        QCOMPARE(fromMemory.holdsFrames, holdsFrames);
    }

    void truncatedFileGivesWhatIsThere()
    {
        QFile f(m_video);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray half = f.read(f.size() / 2);
        KitMediaInfo info;
        // Half a Matroska file still opens; whatever it says is bounded and sane.
        if (readMediaInfoFromBytes(reinterpret_cast<const uint8_t*>(half.constData()), size_t(half.size()), &info)) {
            QVERIFY(info.duration >= 0);
            QVERIFY(info.video.size() <= 1);
        }
        QVERIFY(!readMediaInfo(m_dir.filePath(QStringLiteral("missing.mkv")).toStdString(), &info, nullptr));
    }

    void networkNamesAreNotOpened()
    {
        KitMediaInfo info;
        std::string error;
        // Both addresses point at this machine, so the test contacts no other host whatever the
        // reader does with them.
        QVERIFY(!readMediaInfo("http://127.0.0.1:9/x.mp3", &info, &error));
        QVERIFY(!readMediaInfo("tcp://127.0.0.1:9", &info, &error));
    }
};

GLIM_TEST_CLASS(TstMediaInfo)
#include "tst_mediainfo.moc"
