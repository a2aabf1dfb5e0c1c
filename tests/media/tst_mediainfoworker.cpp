// The libmpv player reads media information and external subtitle files off the user-interface thread: with the
// probe held, the event loop runs on, the player answers at once and mpv's own events still arrive; the result comes
// as a signal once the probe is let go. Subtitle files above the size bound are refused unread, with a reason.
#include "media/mediafixtures.h"
#include "support/testsupport.h"
#include "viewers/media/kit/ffmediainfo.h"
#include "viewers/media/kit/mpvmediakit.h"
#include "viewers/media/qmdkplayer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

using namespace glim_media;

namespace {

// A probe that waits until the test lets it go (or the player gives up), then reads as FFmpeg does.
class HeldProbe {
public:
    HeldProbe()
    {
        MpvMediaKit::setInfoReader([this](const std::string& url, KitMediaInfo* info, const std::atomic<bool>* abort,
                                          std::chrono::milliseconds timeout) {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                ++m_entered;
                m_threads.push_back(QThread::currentThread());
                m_changed.wait(lock, [&] { return m_released || (abort && abort->load()); });
            }
            return readMediaInfo(url, info, nullptr, timeout, abort);
        });
    }
    ~HeldProbe()
    {
        release();
        MpvMediaKit::setInfoReader(nullptr);
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }
    int entered()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_entered;
    }
    bool ranOn(QThread* thread)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::find(m_threads.begin(), m_threads.end(), thread) != m_threads.end();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_released = false;
    int m_entered = 0;
    std::vector<QThread*> m_threads;
};

// Counts the user-interface thread's timer ticks: they stop while that thread waits.
struct Ticks {
    Ticks()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
        timer.start(1);
    }
    QTimer timer;
    int count = 0;
};

} // namespace

class TstMediaInfoWorker : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_video;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_video = mediafixtures::makeVideo(m_dir.path());
        QVERIFY(!m_video.isEmpty());
    }

    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void mediaInfoIsReadOffTheUiThread()
    {
        HeldProbe probe;
        auto player = std::make_unique<QMDKPlayer>(QString(), 1.0);
        QSignalSpy ready(player.get(), &QMDKPlayer::sigMediaInfoReady);
        QSignalSpy playing(player.get(), &QMDKPlayer::sigPlaying);
        player->setMuted(true);
        player->setMedia(m_video, false);
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(probe.entered(), 1, 10000);
        QVERIFY(!probe.ranOn(QThread::currentThread()));
        // Held probe: the event loop runs, every accessor answers at once, mpv's events still come through.
        Ticks ticks;
        QTRY_VERIFY(ticks.count >= 5);
        QVERIFY(!player->isMediaInfoReady());
        QCOMPARE(player->duration(), qint64(0));
        QCOMPARE(player->subtitleTrackCount(), 0);
        QVERIFY(playing.wait(30000) || playing.count() > 0);
        QCOMPARE(ready.count(), 0);
        probe.release();
        QVERIFY(ready.wait(30000) || ready.count() > 0);
        QVERIFY(player->isMediaInfoReady());
        QVERIFY(player->duration() > 3000);
        QCOMPARE(player->mediaInfo().videoSize(), QSize(160, 120));
        QCOMPARE(player->mediaInfo().chapters().size(), 2);
        player.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void subtitleIsReadOffTheUiThread()
    {
        auto player = std::make_unique<QMDKPlayer>(QString(), 1.0);
        QSignalSpy ready(player.get(), &QMDKPlayer::sigMediaInfoReady);
        player->setMuted(true);
        player->setMedia(m_video, false);
        QVERIFY(ready.wait(30000) || ready.count() > 0);
        QCOMPARE(player->subtitleTrackCount(), 1);

        HeldProbe probe;
        QSignalSpy added(player.get(), &QMDKPlayer::sigExternalSubtitleAdded);
        const QString srt = mediafixtures::makeSrt(m_dir.path(), QStringLiteral("held.srt"));
        QVERIFY(player->addExternalSubtitle(srt));
        QVERIFY(!player->addExternalSubtitle(srt)); // being added
        QTRY_COMPARE_WITH_TIMEOUT(probe.entered(), 1, 10000);
        Ticks ticks;
        QTRY_VERIFY(ticks.count >= 5);
        QCOMPARE(added.count(), 0);
        QCOMPARE(player->externalSubtitleCount(), 0);
        probe.release();
        QVERIFY(added.wait(30000) || added.count() > 0);
        QCOMPARE(added.first().at(0).toString(), srt);
        QCOMPARE(added.first().at(1).toInt(), 1);
        QCOMPARE(player->externalSubtitleIndex(srt), 1);
        QCOMPARE(player->subtitleTrackCount(), 2);
        player.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A subtitle file above the bound (a sparse 1 GB .srt) is refused with a reason, without being read; a missing
    // file or one without subtitles is refused too.
    void subtitleFilesAreBounded_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("reasonPart");
        QTest::addColumn<bool>("read");
        QTest::newRow("1 GB") << qint64(1) * 1024 * 1024 * 1024 << QStringLiteral("larger than 16 MB") << false;
        QTest::newRow("one byte over the bound")
            << kit::MaxSubtitleBytes + 1 << QStringLiteral("larger than 16 MB") << false;
        QTest::newRow("missing") << qint64(-1) << QStringLiteral("cannot be read") << false;
        QTest::newRow("no subtitles") << qint64(100) << QStringLiteral("cannot be read") << true;
    }
    void subtitleFilesAreBounded()
    {
        QFETCH(qint64, size);
        QFETCH(QString, reasonPart);
        QFETCH(bool, read);
        auto player = std::make_unique<QMDKPlayer>(QString(), 1.0);
        QSignalSpy ready(player.get(), &QMDKPlayer::sigMediaInfoReady);
        player->setMedia(m_video, false);
        QVERIFY(ready.wait(30000) || ready.count() > 0);

        const QString path = m_dir.filePath(QStringLiteral("big%1.srt").arg(QTest::currentDataTag()).remove(' '));
        QFile::remove(path);
        if (size >= 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(size));
        }
        HeldProbe probe;
        probe.release();
        QSignalSpy refused(player.get(), &QMDKPlayer::sigExternalSubtitleRefused);
        QVERIFY(player->addExternalSubtitle(path));
        QVERIFY(refused.wait(30000) || refused.count() > 0);
        QCOMPARE(refused.first().at(0).toString(), path);
        QVERIFY2(refused.first().at(1).toString().contains(reasonPart), qPrintable(refused.first().at(1).toString()));
        QCOMPARE(probe.entered() > 0, read);
        QCOMPARE(player->externalSubtitleCount(), 0);
        QVERIFY(!player->hasExternalSubtitle(path));
        QFile::remove(path);
        player.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

GLIM_TEST_CLASS(TstMediaInfoWorker)
#include "tst_mediainfoworker.moc"
