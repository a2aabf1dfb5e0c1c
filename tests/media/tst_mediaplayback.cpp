// Real playback through libmpv and FFmpeg under Xvfb.
#include "media/mediafixtures.h"
#include "support/testsupport.h"
#include "uikit/themes/apptheme.h"
#include "viewers/media/audiocanvas.h"
#include "viewers/media/musicnotecard.h"
#include "viewers/media/qmdkplayer.h"
#include "viewers/media/qmdkwidgetrenderer.h"
#include "viewers/media/visualizerstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QOpenGLContext>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace glim_media;

// Drives the player together with the widgets that show its output. Each test makes its own
// player, while the two fixture files are shared and only read. Most results arrive through the
// event loop, so the tests poll with a time limit or wait on signal spies instead of checking
// straight after a call.
class TstMediaPlayback : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_cover;
    QString m_video;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The application loads its icon font at start; the note glyphs come from it.
        QVERIFY(QFontDatabase::addApplicationFont(app_theme::iconFontPath()) >= 0);
        // Twenty seconds of sound, so that the tone is still playing while the spectrum is
        // awaited, and enough for the duration check of more than 15000 ms.
        m_cover = mediafixtures::makeAudioWithCover(m_dir.path(), 20.0);
        m_video = mediafixtures::makeVideo(m_dir.path());
        QVERIFY(!m_cover.isEmpty() && !m_video.isEmpty());
    }

    // Runs after each test function. Objects handed to deleteLater() would otherwise wait for a
    // later event loop and could outlive the test that made them.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void audioWithCoverShowsAudioPageAndSpectrum()
    {
        QWidget window;
        window.resize(520, 568);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* canvas = new AudioCanvas(&window);
        layout->addWidget(canvas);
        // The window is the parent of both canvas and player and deletes them when it goes out of
        // scope. The spies are declared later and therefore go first, while the player still
        // exists.
        auto* player = new QMDKPlayer(QString(), 0.2, &window);
        // The link between the two sides: the player feeds its audio frames into this object and
        // the canvas takes its levels from it. Both get the same shared pointer.
        auto state = std::make_shared<VisualizerState>();
        QSignalSpy playing(player, &QMDKPlayer::sigPlaying);
        QSignalSpy err(player, &QMDKPlayer::sigErr);
        player->setMuted(false);
        player->setMedia(m_cover, true);
        // The information is read in the background. Cover, duration and track kinds mean
        // something only after this wait.
        QTRY_VERIFY_WITH_TIMEOUT(player->isMediaInfoReady(), 30000);
        QVERIFY(!player->mediaInfo().coverData().isEmpty());
        // The reader lists the cover as a video stream, yet the player must not call the file a
        // video because of it.
        QVERIFY(!player->mediaInfo().hasVideo());
        QVERIFY(player->duration() > 15000);
        player->disableVideoTrack();
        state->reset();
        // The sink and the canvas are connected before play(), so that no sound has gone by before
        // someone listens.
        player->setAudioFrameSink(state);
        canvas->setVisualizerState(state);
        canvas->setPlayer(player);
        canvas->setViewMode(1);
        canvas->setVisualStyle(0);
        canvas->setCoverData(player->mediaInfo().coverData());
        player->play();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // wait() notices only a signal that arrives after it has started. The count covers one
        // that came earlier, while the window was being shown.
        QVERIFY(playing.wait(30000) || playing.count() > 0);
        canvas->setPlaying(true);
        QVERIFY(!canvas->coverImage().isNull());
        QVERIFY(!canvas->card()->isVisible());
        // The 1 kHz tone lights up its band.
        float bands[64] = {};
        // The condition is evaluated again on each try. read() stands first because the band
        // values may be looked at only after it has succeeded.
        QTRY_VERIFY_WITH_TIMEOUT(state->read(bands) && *std::max_element(bands, bands + 64) > 0.5f, 30000);
        // The second stage, checked separately: the state above shows that sound arrives, the
        // canvas levels show that it gets through to what is drawn. If only this check fails, the
        // fault lies on the canvas side.
        QTRY_VERIFY_WITH_TIMEOUT(*std::max_element(canvas->levels().begin(), canvas->levels().end()) > 0.3f, 30000);
        QCOMPARE(err.count(), 0);
        // The picture is for looking at; no check depends on it or on whether it could be saved.
        const QString shot =
            QDir(QStringLiteral(GLIM_BUILD_DIR)).filePath(QStringLiteral("tests/media_audio_page.png"));
        window.grab().save(shot);
        player->stop();
    }

    void audioWithoutCoverShowsCardAndVisualizer()
    {
        // Long enough to go on sounding while the bars rise, drop under mute and rise again.
        const QString tone = mediafixtures::makeTone(m_dir.path(), 1000, 20.0, 48000, QStringLiteral("plain.wav"));
        QVERIFY(!tone.isEmpty());
        QWidget window;
        window.resize(640, 360);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* canvas = new AudioCanvas(&window);
        layout->addWidget(canvas);
        auto* player = new QMDKPlayer(QString(), 0.2, &window);
        auto state = std::make_shared<VisualizerState>();
        QSignalSpy playing(player, &QMDKPlayer::sigPlaying);
        player->setMedia(tone, false);
        QTRY_VERIFY_WITH_TIMEOUT(player->isMediaInfoReady(), 30000);
        QVERIFY(player->mediaInfo().coverData().isEmpty());
        player->setAudioFrameSink(state);
        canvas->setVisualizerState(state);
        canvas->setPlayer(player);
        // The cover data is empty here, and that is what makes the note card appear in place of a
        // cover.
        canvas->setCoverData(player->mediaInfo().coverData());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(canvas->card()->isVisible());
        window.grab().save(QDir(QStringLiteral(GLIM_BUILD_DIR)).filePath(QStringLiteral("tests/media_note_card.png")));
        // In this mode the card has to go even though there is still no cover to show.
        canvas->setViewMode(2);
        QVERIFY(!canvas->card()->isVisible());
        canvas->setVisualStyle(2);
        player->play();
        QVERIFY(playing.wait(30000) || playing.count() > 0);
        canvas->setPlaying(true);
        QTRY_VERIFY_WITH_TIMEOUT(*std::max_element(canvas->levels().begin(), canvas->levels().end()) > 0.5f, 30000);
        // Muting drops the bars while the animation keeps running.
        player->setMuted(true);
        // The bars must really fall below 0.05 before the sound comes back. Otherwise the next
        // check for more than 0.5 could be met by levels left over from before the muting. The
        // limit is not zero, so a small remainder is allowed.
        QTRY_VERIFY_WITH_TIMEOUT(*std::max_element(canvas->levels().begin(), canvas->levels().end()) < 0.05f, 30000);
        QVERIFY(canvas->isAnimating());
        player->setMuted(false);
        QTRY_VERIFY_WITH_TIMEOUT(*std::max_element(canvas->levels().begin(), canvas->levels().end()) > 0.5f, 30000);
        window.grab().save(
            QDir(QStringLiteral(GLIM_BUILD_DIR)).filePath(QStringLiteral("tests/media_visualizer_only.png")));
        player->stop();
    }

    void videoLoadsSeeksStepsAndSnapshots()
    {
        QWidget window;
        window.resize(320, 240);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* surface = new QMDKWidgetRenderer(&window);
        layout->addWidget(surface);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString kitLog = m_dir.filePath(QStringLiteral("glim_mdk.log"));
        auto* player = new QMDKPlayer(kitLog, 0.2, &window);
        // The surface is attached before the file is set, so the player knows where to draw when
        // loading begins.
        surface->setPlayer(player);
        QSignalSpy playing(player, &QMDKPlayer::sigPlaying);
        QSignalSpy seekDone(player, &QMDKPlayer::sigSeekDone);
        QSignalSpy captured(player, &QMDKPlayer::sigCaptured);
        player->setMuted(true);
        player->setDecoders({QStringLiteral("FFmpeg")});
        player->setMedia(m_video, false);
        const QString srt = mediafixtures::makeSrt(m_dir.path(), QStringLiteral("video.srt"));
        QTRY_VERIFY_WITH_TIMEOUT(player->isMediaInfoReady(), 30000);
        QSignalSpy added(player, &QMDKPlayer::sigExternalSubtitleAdded);
        // True means only that the request was accepted. The track exists once the signal has
        // come, which is why its spy is created first.
        QVERIFY(player->addExternalSubtitle(srt));
        QVERIFY(added.wait(30000) || added.count() > 0);
        // Tracks count from zero: the one inside the video is 0, so the added file becomes 1 and
        // the total 2. The call setSubtitleTrack(1) further down therefore selects the external
        // file.
        QCOMPARE(added.first().at(1).toInt(), 1);
        QCOMPARE(player->subtitleTrackCount(), 2);
        // The fixture's subtitle stream carries the language tag "eng", and that is what the
        // player shows as its title.
        QCOMPARE(player->subtitleTrackTitle(0), QStringLiteral("eng"));
        QCOMPARE(player->mediaInfo().chapters().size(), 2);
        QCOMPARE(player->mediaInfo().videoSize(), QSize(160, 120));
        player->play();
        QVERIFY(playing.wait(30000) || playing.count() > 0);
        QVERIFY(player->isPlaying());
        QVERIFY(player->mediaInfo().hasVideo());
        player->setSubtitleTrack(1);

        QVERIFY(player->seek(2000));
        QTRY_VERIFY_WITH_TIMEOUT(seekDone.count() >= 1, 30000);
        QVERIFY(seekDone.last().at(0).toLongLong() >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isSeeking(), 30000);
        // Anything between 800 and 3200 ms passes. The margin is wide because the video keeps
        // running after the seek while the test is still waiting.
        QVERIFY(std::abs(player->position() - 2000) < 1200);

        // Without the pause the position would grow by itself, and the comparison after the step
        // would prove nothing.
        player->pause();
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused(), 30000);
        const qint64 before = player->position();
        // The seek above has already raised this count, and a step reports its end through the
        // same signal. Only a count above this value belongs to the step.
        const int doneBefore = int(seekDone.count());
        QVERIFY(player->stepFrames(1));
        QTRY_VERIFY_WITH_TIMEOUT(seekDone.count() > doneBefore, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isSeeking(), 30000);
        QVERIFY2(player->position() > before,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(player->position())));

        player->capture();
        QTRY_VERIFY_WITH_TIMEOUT(captured.count() == 1, 30000);
        const QImage img = captured.at(0).at(0).value<QImage>();
        // The capture has the size of the video, not that of the 320 by 240 window it is shown in.
        QCOMPARE(img.size(), QSize(160, 120));
        player->stop();
        QTRY_VERIFY_WITH_TIMEOUT(player->isStopped(), 30000);
        // The kit's own log lines reached the log file.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(kitLog).size() > 0, 10000);
    }

    void videoFramesReachTheSurface_data()
    {
        QTest::addColumn<bool>("boundBeforeShow");
        // Bound before the surface's context exists: the kit renders with OpenGL in the surface's context. Bound
        // after: the software renderer's frames are drawn into it.
        QTest::newRow("opengl") << true;
        QTest::newRow("software") << false;
    }
    void videoFramesReachTheSurface()
    {
        QFETCH(bool, boundBeforeShow);
        QWidget window;
        window.resize(320, 240);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* surface = new QMDKWidgetRenderer(&window);
        layout->addWidget(surface);
        auto* player = new QMDKPlayer(QString(), 0.2, &window);
        if (boundBeforeShow)
            surface->setPlayer(player);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (!boundBeforeShow) {
            // No context current when the file loads: the kit falls back to its software renderer.
            if (QOpenGLContext* current = QOpenGLContext::currentContext())
                current->doneCurrent();
            surface->setPlayer(player);
        }
        QSignalSpy playing(player, &QMDKPlayer::sigPlaying);
        player->setMuted(true);
        player->setMedia(m_video, true);
        player->play();
        QVERIFY(playing.wait(30000) || playing.count() > 0);
        // The test picture's colour bars show up in the surface.
        auto colours = [&] {
            // Counts the distinct colours in a reduced copy of the surface, 32 by 24 or 768
            // pixels. The mask drops alpha and the lower four bits of each channel, so near shades
            // fall together: 0x12 and 0x1f both become 0x10. A surface filled with one colour
            // gives 1, however large it is.
            const QImage frame = surface->grabFramebuffer().scaled(32, 24);
            QSet<QRgb> seen;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x)
                    seen.insert(frame.pixel(x, y) & 0xf0f0f0);
            return seen.size();
        };
        // The surface is grabbed anew on each try, because the first frame may be drawn some time
        // after the player reports that it is playing.
        QTRY_VERIFY_WITH_TIMEOUT(colours() > 5, 30000);
        // One picture per row, so the OpenGL and the software result can be compared side by side.
        window.grab().save(
            QDir(QStringLiteral(GLIM_BUILD_DIR))
                .filePath(QStringLiteral("tests/media_video_%1.png").arg(boundBeforeShow ? "gl" : "sw")));
        player->stop();
    }

    void wrongSuffixAndTruncatedFilesStillPlay_data()
    {
        QTest::addColumn<bool>("truncate");
        QTest::newRow("wav named mp4") << false;
        QTest::newRow("first half of a video") << true;
    }
    void wrongSuffixAndTruncatedFilesStillPlay()
    {
        QFETCH(bool, truncate);
        QString path;
        if (truncate) {
            QFile in(m_video);
            QVERIFY(in.open(QIODevice::ReadOnly));
            path = m_dir.filePath(QStringLiteral("half.mkv"));
            // This file object ends with the block, which writes out its buffer and closes it
            // before the player opens the path.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(in.read(in.size() / 2));
        } else {
            const QString wav = mediafixtures::makeTone(m_dir.path(), 440, 2.0, 44100, QStringLiteral("tone2.wav"));
            QVERIFY(!wav.isEmpty());
            path = m_dir.filePath(QStringLiteral("tone_wav.mp4"));
            // QFile::rename() does not replace an existing file but fails, so a leftover with this
            // name has to go first.
            QFile::remove(path);
            QVERIFY(QFile::rename(wav, path));
        }
        // With no parent, the player ends with the function. The test stops it and waits for the
        // stopped state before that happens.
        QMDKPlayer player(QString(), 0.2);
        QSignalSpy playing(&player, &QMDKPlayer::sigPlaying);
        QSignalSpy err(&player, &QMDKPlayer::sigErr);
        player.setMuted(true);
        player.setMedia(path, true);
        player.play();
        QVERIFY(playing.wait(30000) || playing.count() > 0);
        QCOMPARE(err.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(player.isMediaInfoReady(), 30000);
        // Only a positive duration is asked for, as half a file may state its full length or a
        // shorter one.
        QVERIFY(player.duration() > 0);
        player.stop();
        QTRY_VERIFY_WITH_TIMEOUT(player.isStopped(), 30000);
    }

    void playFromResumesThere()
    {
        QMDKPlayer player(QString(), 0.2);
        QSignalSpy playing(&player, &QMDKPlayer::sigPlaying);
        player.setMuted(true);
        player.setMedia(m_video, true);
        player.playFrom(2500);
        QVERIFY(playing.wait(30000) || playing.count() > 0);
        // The start may fall up to 600 ms before the requested 2500. The position is polled, since
        // it may not be up to date at the moment playing is reported.
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 1900, 30000);
        QVERIFY(player.position() < 4000);
        player.stop();
        QTRY_VERIFY_WITH_TIMEOUT(player.isStopped(), 30000);
    }

    void brokenFileReportsError_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("definitely not audio\n").repeated(100);
        QTest::newRow("empty") << QByteArray();
    }
    void brokenFileReportsError()
    {
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath(QStringLiteral("broken.mp3"));
        QFile f(path);
        // Both rows use the same file name; the file is emptied on opening so that nothing of the
        // previous row remains.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Writes the buffered content to disk before the player reads the file.
        f.close();
        QMDKPlayer player(QString(), 0.2);
        QSignalSpy err(&player, &QMDKPlayer::sigErr);
        QSignalSpy playing(&player, &QMDKPlayer::sigPlaying);
        player.setMedia(path, true);
        player.play();
        QVERIFY(err.wait(30000) || err.count() > 0);
        QCOMPARE(playing.count(), 0);
        // Ready means that the reading has ended, not that it succeeded: a broken file gets there
        // too, with a duration of 0. Code that waits for this state would otherwise wait forever.
        QTRY_VERIFY_WITH_TIMEOUT(player.isMediaInfoReady(), 30000);
        QCOMPARE(player.duration(), qint64(0));
    }
};

GLIM_TEST_CLASS(TstMediaPlayback)
#include "tst_mediaplayback.moc"
