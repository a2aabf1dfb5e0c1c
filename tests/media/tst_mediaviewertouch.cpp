// Touch swipes on the media viewer, on a fake kit in a shown window (touch goes through the window system).
#include "media/fakemediakit.h"
#include "media/mediaviewerhost.h"
#include "support/testsupport.h"
#include "viewers/media/kit/mediakit.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/qmdkplayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace glim_media;

namespace {

// Puts a viewer on a fake player that claims to be playing and sends it one-finger swipes. This
// function describes a file with one video and one audio stream; Rig hands that to the fake and
// then fires the Playing state. The test sets a position, swipes, and compares the toasts with the
// seeks the fake recorded.
KitMediaInfo mediaInfo(qint64 duration)
{
    KitMediaInfo info;
    info.duration = duration;
    KitVideoStream v;
    v.width = 640;
    v.height = 360;
    info.video.push_back(v);
    KitAudioStream a;
    a.sampleRate = 48000;
    a.channels = 2;
    info.audio.push_back(a);
    return info;
}

// The fake is declared first, so it is in place before the host builds its viewer. kit is borrowed
// and stays null if no player was made, which tests must check first.
struct Rig {
    ScopedFakeKit fake;
    std::unique_ptr<mediatest::Host> host;
    FakeKitPlayer* kit = nullptr;

    Rig(const QString& path, const KitMediaInfo& info)
    {
        QMDKPlayer::isAudioFrameSupported();
        host = std::make_unique<mediatest::Host>(path);
        kit = fake.kit.last;
        if (!kit)
            return;
        // Set before the state is fired, so the duration and streams are there when the viewer
        // reacts to Playing.
        kit->info = info;
        kit->fireState(kit::Playing);
    }
    ~Rig()
    {
        // The host and its deferred deletes go while the fake still exists, since members are
        // destroyed only after this body.
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MediaViewer* viewer() const { return host->viewer; }
};

} // namespace

class TstMediaViewerTouch : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_video;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_video = m_dir.filePath(QStringLiteral("movie.mp4"));
        QFile f(m_video);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'v'));
    }

    void swipeSeeksAndAnnouncesOnlyWhatIsDone_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("toast"); // empty: none
        QTest::newRow("right") << 101 << qint64(20000) << QStringLiteral("Forward:10s");
        // The distance must exceed 100: 101 seeks, 100 does nothing.
        QTest::newRow("exactly 100") << 100 << qint64(20000) << QString();
        QTest::newRow("left") << -150 << qint64(20000) << QStringLiteral("Backward:10s");
        // Ten seconds back from 4000 ms would lie before the start, so neither a seek nor a toast
        // may follow.
        QTest::newRow("left, refused") << -150 << qint64(4000) << QString();
    }
    void swipeSeeksAndAnnouncesOnlyWhatIsDone()
    {
        QFETCH(int, dx);
        QFETCH(qint64, position);
        QFETCH(QString, toast);
        Rig rig(m_video, mediaInfo(60000));
        QVERIFY(rig.kit);
        QVERIFY(QTest::qWaitForWindowExposed(rig.host->window.get()));
        rig.kit->positionMs = position;
        static QPointingDevice* device = QTest::createTouchDevice();
        const QPoint start(200, 100);
        // Each temporary sequence sends its event at the end of its statement, so the viewer gets
        // press, move and release separately.
        QTest::touchEvent(rig.viewer(), device).press(0, start);
        QTest::touchEvent(rig.viewer(), device).move(0, start + QPoint(dx, 0));
        QTest::touchEvent(rig.viewer(), device).release(0, start + QPoint(dx, 0));
        QCOMPARE(rig.host->toasts(), toast.isEmpty() ? QStringList() : QStringList{toast});
        QCOMPARE(rig.kit->seeks.size(), size_t(toast.isEmpty() ? 0 : 1));
    }
};

GLIM_TEST_CLASS(TstMediaViewerTouch)
#include "tst_mediaviewertouch.moc"
