// Files with media suffixes that hold playlists or references (m3u, pls, HLS, ASF references, mpv EDL): the
// player and the media information probe read the one file they were given and follow nothing it names. A local
// listener counts requests; inotify on a file the input names shows whether it was opened.
#include "media/mediafixtures.h"
#include "support/testsupport.h"
#include "viewers/media/kit/ffmediainfo.h"
#include "viewers/media/qmdkplayer.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

using namespace glim_media;

namespace {

// Counts the opens of one file from the moment it is made.
class OpenWatch {
public:
    // Counting begins here, so the watched file must already exist and be completely written; what
    // was done to it earlier stays out of the count.
    explicit OpenWatch(const QString& path)
    {
        // Non-blocking, so that events() can empty the queue and return at once when nothing has
        // happened.
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // If either call fails, m_ok stays false. Tests must check isValid(), because a dead watch
        // reports 0 events and would make them pass without proof.
        if (m_fd >= 0)
            m_ok = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) >= 0;
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_ok; }
    // Opens and reads seen so far.
    int events()
    {
        alignas(inotify_event) char buf[4096];
        ssize_t len;
        while ((len = ::read(m_fd, buf, sizeof buf)) > 0) {
            // A record is a fixed header plus len bytes of name, so the step needs both parts; len
            // differs from record to record.
            for (char* p = buf; p < buf + len; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++m_events;
        }
        // Reading takes the events off the kernel's queue, so the total lives in m_events and a
        // later call still includes earlier ones. The kernel merges identical unread events in a
        // row: only zero against non-zero is a firm result.
        return m_events;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
    int m_events = 0;
};

} // namespace

class TstMediaReferences : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QTcpServer m_server;
    int m_requests = 0;
    int m_files = 0;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // The input's text with its references filled in: %URL% the listener, %FILE% the watched file.
    QString writeInput(const QString& name, QString text, const QString& watched)
    {
        // The result is the path written, or an empty string when writing failed, which the
        // callers check before they use it.
        text.replace(QLatin1String("%URL%"), url()).replace(QLatin1String("%FILE%"), watched);
        const QString path = m_dir.filePath(name);
        return mediafixtures::writeBytes(path, text.toUtf8()) ? path : QString();
    }

    int requestsSoFar()
    {
        // The zero wait accepts a connection without an event loop, and hasPendingConnections()
        // finds those the event loop accepted meanwhile. Each one is taken off the queue once, so
        // m_requests only grows and callers compare it with an earlier value. A bare connection
        // counts, even if nothing was sent over it.
        while (m_server.waitForNewConnection(0) || m_server.hasPendingConnections()) {
            if (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++m_requests;
                s->deleteLater();
            }
        }
        return m_requests;
    }

    // Rows for both tests: each of the six inputs appears once with a URL and once with a local
    // file, 12 rows in all.
    static void inputs()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        const QString m3u = QStringLiteral("#EXTM3U\n#EXTINF:2,a\n%1\n");
        const QString pls = QStringLiteral("[playlist]\nFile1=%1\nTitle1=a\nLength1=2\nNumberOfEntries=1\nVersion=2\n");
        const QString hls = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                                           "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\n%1\n#EXT-X-ENDLIST\n");
        const QString asfRef = QStringLiteral("[Reference]\r\nRef1=%1\r\n");
        const QString edl = QStringLiteral("# mpv EDL v0\n%1,0,1\n");
        const struct {
            const char* kind;
            QString name;
            QString text;
        } rows[] = {
            {"m3u in .mp3", QStringLiteral("list.mp3"), m3u},     {"pls in .mp3", QStringLiteral("list2.mp3"), pls},
            {"HLS in .ts", QStringLiteral("live.ts"), hls},       {"HLS in .mp4", QStringLiteral("live.mp4"), hls},
            {"ASF reference", QStringLiteral("ref.asf"), asfRef}, {"EDL in .mp4", QStringLiteral("edl.mp4"), edl},
        };
        for (const auto& r : rows) {
            // The %1 of the text becomes a marker here, not the final address, as the watched file
            // is made only when the row runs. The m3u entry becomes %URL%/a.ts, and writeInput()
            // turns that into the listener's address.
            QTest::addRow("%s, names a URL", r.kind)
                << QStringLiteral("url-") + r.name << r.text.arg(QStringLiteral("%URL%/a.ts")) << QStringLiteral("url");
            QTest::addRow("%s, names a local file", r.kind)
                << QStringLiteral("file-") + r.name << r.text.arg(QStringLiteral("%FILE%")) << QStringLiteral("file");
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Port 0 lets the system pick a free one; url() is usable only after this.
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    }

    void playerFollowsNothing_data() { inputs(); }
    void playerFollowsNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, target);
        // A real tone, so that a followed reference would play.
        const QString watched =
            mediafixtures::makeTone(m_dir.path(), 440, 1.0, 48000, QStringLiteral("target%1.wav").arg(++m_files));
        QVERIFY(!watched.isEmpty());
        // Made after the tone is written and before the input exists, so that any event comes from
        // the code under test.
        OpenWatch watch(watched);
        QVERIFY(watch.isValid());
        const QString path = writeInput(name, text, watched);
        QVERIFY(!path.isEmpty());
        // The count runs on across rows; this baseline leaves out connections of earlier ones.
        const int requestsBefore = requestsSoFar();

        auto* player = new QMDKPlayer(QString(), 1.0);
        QSignalSpy failed(player, &QMDKPlayer::sigErr);
        QSignalSpy playing(player, &QMDKPlayer::sigPlaying);
        player->setMuted(true);
        player->setMedia(path, false);
        player->play();
        // The first thing a followed list does is open its entry; the refused file ends in an error.
        QTRY_VERIFY_WITH_TIMEOUT(
            failed.count() > 0 || playing.count() > 0 || watch.events() > 0 || requestsSoFar() > requestsBefore, 20000);
        // The player goes before the final checks, so an open or a connection made up to its end
        // is counted too.
        delete player;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(requestsSoFar() - requestsBefore, 0);
        QVERIFY2(watch.events() == 0, qPrintable(target));
    }

    void probeFollowsNothing_data() { inputs(); }
    void probeFollowsNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, target);
        // The counter gives each row a file of its own, so no event of another row can reach this
        // watch.
        const QString watched =
            mediafixtures::makeTone(m_dir.path(), 440, 1.0, 48000, QStringLiteral("probe%1.wav").arg(++m_files));
        QVERIFY(!watched.isEmpty());
        OpenWatch watch(watched);
        QVERIFY(watch.isValid());
        const QString path = writeInput(QStringLiteral("probe-") + name, text, watched);
        QVERIFY(!path.isEmpty());
        const int requestsBefore = requestsSoFar();
        KitMediaInfo info;
        readMediaInfo(path.toStdString(), &info, nullptr, std::chrono::seconds(5));
        QCOMPARE(requestsSoFar() - requestsBefore, 0);
        QVERIFY2(watch.events() == 0, qPrintable(target));
        // The tone has an audio stream, so a followed reference would show up here as well, as
        // information that the input itself does not hold.
        QVERIFY(info.audio.empty() && info.video.empty());
    }
};

GLIM_TEST_CLASS(TstMediaReferences)
#include "tst_mediareferences.moc"
