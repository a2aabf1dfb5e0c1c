// The media viewer playing real files through libmpv under Xvfb: the audio page with its spectrum, a video that
// loads, seeks, steps and copies its frame, bad files, pictures of both pages, and GlimViewer starting at --seek-ms.
#include "framework/viewevent.h"
#include "media/mediafixtures.h"
#include "media/mediaviewerhost.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "uikit/themes/apptheme.h"
#include "viewers/media/audiocanvas.h"
#include "viewers/media/mediaslider.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/qmdkplayer.h"

#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Makes two short media files once, then opens them, or damaged ones, in a new host window for
// each in-process data row. Those tests wait for VCT_StateChange, where 1 stands for a file that
// loaded and 2 for one that failed, before they read the widgets. The GlimViewer tests run a
// separate process with no widgets to ask, so they poll its log instead. The fixtures in m_dir are
// shared by the tests, so initTestCase has to succeed before anything else can run.
class TstMediaViewerPlayback : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_cover;
    QString m_video;

    static QString shotPath(const QString& name)
    {
        return QDir(QStringLiteral(GLIM_BUILD_DIR)).filePath(QStringLiteral("tests/") + name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // addApplicationFont returns -1 on failure. Without this check a missing icon font would
        // show up only as wrong glyphs in the saved pictures.
        QVERIFY(QFontDatabase::addApplicationFont(app_theme::iconFontPath()) >= 0);
        mediatest::settings()->setIni(QStringLiteral("Media/mute"), false); // the spectrum follows what is heard
        // Later checks depend on these lengths: 20 s is the "/ 00:20" of the time label, and 8 s
        // leaves room for a five second jump from near the start.
        m_cover = mediafixtures::makeAudioWithCover(m_dir.path(), 20.0);
        m_video = mediafixtures::makeVideo(m_dir.path(), 8.0);
        QVERIFY(!m_cover.isEmpty() && !m_video.isEmpty());
    }

    // Objects given to deleteLater() wait for an event loop to destroy them. Sending the pending
    // deletes after each data row keeps what one viewer left behind out of the next row.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void audioWithCoverShowsAudioPageAndSpectrum_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void audioWithCoverShowsAudioPageAndSpectrum()
    {
        QFETCH(int, theme);
        // The theme and the view mode are set before the host is made, so the viewer already finds
        // them while it is being built.
        app_theme::setCurrentTheme(theme);
        mediatest::settings()->setIni(QStringLiteral("Media/view_mode"), 1);
        mediatest::Host host(m_cover, {}, theme, QSize(520, 600));
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(host.hasCommand(VCT_StateChange, 1), 30000);
        MediaViewer* v = host.viewer;
        QVERIFY(v->isAudioPageShown());
        QVERIFY(!v->audioPage()->coverImage().isNull());
        QVERIFY(v->isAudioSinkAttached());
        // The 1 kHz tone lights the visualiser (the sink sees the audio also while the output is muted).
        QTRY_VERIFY_WITH_TIMEOUT(
            !v->audioPage()->levels().isEmpty() &&
                *std::max_element(v->audioPage()->levels().begin(), v->audioPage()->levels().end()) > 0.1f,
            30000);
        // Only the end of the label is compared, because the elapsed part in front of it moves on
        // while the tone plays.
        QTRY_VERIFY_WITH_TIMEOUT(v->timeLabel()->text().endsWith(QStringLiteral("/ 00:20")), 30000);
        QVERIFY(host.window->grab().save(shotPath(theme ? QStringLiteral("media_viewer_audio_dark.png")
                                                        : QStringLiteral("media_viewer_audio_light.png"))));
        // The theme is global to the process, so the dark row puts back 0 for the tests that
        // follow.
        app_theme::setCurrentTheme(0);
    }

    void videoLoadsSeeksStepsAndCopiesItsFrame_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    // One playback is taken through load, key seek, frame step and copy. Each step starts from the
    // state the one before left, so the order matters: the frame step, for example, is measured
    // from where the key seek landed.
    void videoLoadsSeeksStepsAndCopiesItsFrame()
    {
        QFETCH(int, theme);
        app_theme::setCurrentTheme(theme);
        mediatest::Host host(m_video, {}, theme, QSize(480, 400));
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(host.hasCommand(VCT_StateChange, 1), 30000);
        MediaViewer* v = host.viewer;
        QVERIFY(v->isVideoShown());
        // This is the frame size of the test video, and the copied picture must have the same size
        // further down.
        QCOMPARE(v->getPreferredSize(), QSize(160, 120));
        // postEvent takes ownership of the event and returns before it is handled, so the chapters
        // are polled for rather than read at once.
        QCoreApplication::postEvent(v, new ViewEvent(ViewEvent::CT_PostLoaded, QVariant()));
        QTRY_COMPARE_WITH_TIMEOUT(v->slider()->chapters().size(), 2, 30000);
        // The spy has to exist before the first seek or it could miss the signal. Its count adds
        // up over the test: at least 1 after the jump, at least 2 after the frame step.
        QSignalSpy seekDone(v->player(), &QMDKPlayer::sigSeekDone);
        // A key seek through the action: "Forward 5s" from the start.
        QTRY_VERIFY_WITH_TIMEOUT(!v->player()->isSeeking(), 30000);
        // Paused, the position stands still. Otherwise the time spent in the waits would be added
        // to the distance that is measured from start.
        v->player()->pause();
        QTRY_VERIFY_WITH_TIMEOUT(v->player()->isPaused(), 30000);
        const qint64 start = v->player()->position();
        v->action(MediaViewer::Forward5)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(seekDone.count() >= 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!v->player()->isSeeking(), 30000);
        // A key seek lands on a key frame near the target, not exactly on it. With start at 0,
        // anything from 3801 to 6199 ms is accepted.
        QVERIFY2(std::abs(v->player()->position() - (start + 5000)) < 1200,
                 qPrintable(QString::number(v->player()->position())));
        // The slider may follow the player a little later, so this comparison is retried, unlike
        // the one on the player itself.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(v->slider()->value() - v->player()->position()) < 1200, 30000);
        const qint64 before = v->player()->position();
        v->action(MediaViewer::FrameNext)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(seekDone.count() >= 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!v->player()->isSeeking(), 30000);
        // Only the direction is checked, so the test does not depend on the frame rate of the
        // video.
        QVERIFY(v->player()->position() > before);

        // Cleared first, so that a picture left by the row before cannot satisfy the size check.
        QGuiApplication::clipboard()->clear();
        v->onCopyTriggered();
        // The expected size is that of the video frame, not of the 480 x 400 window, which tells a
        // copied frame from a grab of the widget.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->image().size(), QSize(160, 120), 30000);
        QVERIFY(host.toasts().contains(QStringLiteral("Screenshot has saved to clipboard.")));
        QVERIFY(host.window->grab().save(shotPath(theme ? QStringLiteral("media_viewer_video_dark.png")
                                                        : QStringLiteral("media_viewer_video_light.png"))));
        app_theme::setCurrentTheme(0);
    }

    void badFilesShowAMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: cut the test video short instead
        QTest::newRow("truncated") << "cut.mp4" << QByteArray();
        QTest::newRow("empty") << "empty.mkv" << QByteArray("");
        QTest::newRow("wrong suffix") << "notes.mp4" << QByteArray("just some text, not a movie\n").repeated(50);
        QTest::newRow("empty wav") << "empty.wav" << QByteArray("");
        // The length is passed because the data holds zero bytes: read as a C string it would end
        // after 7 of its 20 bytes. The file stops right after the length field of the "fmt "
        // chunk, before any of the chunk's content.
        QTest::newRow("wav cut inside its header")
            << "cut.wav" << QByteArray("RIFF\x24\x58\x01\x00WAVEfmt \x10\x00\x00\x00", 20);
        QTest::newRow("text named wav") << "notes.wav" << QByteArray("just some text, not a sound\n").repeated(50);
    }
    void badFilesShowAMessage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = m_dir.filePath(name);
        if (name == QLatin1String("cut.mp4")) {
            // MP4 as ffmpeg writes it keeps its index at the end: the first third of the file has none.
            const QString whole = m_dir.filePath(QStringLiteral("whole.mp4"));
            QString error;
            // "-c copy" repacks the streams without encoding them again, so the cut file differs
            // from a playable one only by what is missing at its end.
            QVERIFY2(
                mediafixtures::runFfmpeg({"-i", m_video, "-map", "0:v", "-map", "0:a", "-c", "copy", whole}, &error),
                qPrintable(error));
            QFile in(whole);
            QVERIFY(in.open(QIODevice::ReadOnly));
            bytes = in.read(in.size() / 3);
        }
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        // Closing flushes the buffered bytes, so the viewer opened next finds the complete file on
        // disk.
        out.close();
        mediatest::Host host(path);
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(host.hasCommand(VCT_StateChange, 2), 30000);
        // Checked after the failure has arrived, so a viewer that first reported the file as
        // loaded and failed afterwards does not pass.
        QVERIFY(!host.hasCommand(VCT_StateChange, 1));
        QVERIFY(host.viewer->messageLabel()->isVisible());
        QVERIFY(host.viewer->messageLabel()->text().contains(QStringLiteral("Cannot play this file")));
        if (name == QLatin1String("notes.mp4"))
            QVERIFY(host.window->grab().save(shotPath(QStringLiteral("media_viewer_bad_file.png"))));
    }

    void glimViewerPlaysWithoutOpenGL_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codecArgs");
        QTest::newRow("wav 16-bit") << "plain.wav" << QStringList{"-c:a", "pcm_s16le"};
        QTest::newRow("wav 24-bit extensible") << "wide.wav" << QStringList{"-c:a", "pcm_s24le"};
        QTest::newRow("mp3") << "song.mp3" << QStringList{"-c:a", "libmp3lame"};
        // An empty name selects the shared video; the other rows encode a tone with their own
        // codec arguments.
        QTest::newRow("video") << QString() << QStringList();
    }
    void glimViewerPlaysWithoutOpenGL()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codecArgs);
        const QString path = name.isEmpty() ? m_video : mediafixtures::makeEncodedTone(m_dir.path(), name, codecArgs);
        QVERIFY(!path.isEmpty());
        // No display and the offscreen platform: no OpenGL at all.
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {QStringLiteral("--"), path});
        viewer.withOwnFolders()
            .setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"))
            .unsetEnv(QStringLiteral("DISPLAY"))
            .unsetEnv(QStringLiteral("WAYLAND_DISPLAY"))
            .setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());
        // Reads the log anew at each call and keeps the lines with "media", so the wait and the
        // failure messages look at the same text.
        const auto mediaLog = [&viewer] {
            return viewer.log().split(QLatin1Char('\n')).filter(QStringLiteral("media")).join(QLatin1Char('\n'));
        };
        // Playing means the window was shown and flushed with the viewer in it.
        QVERIFY(glimtest::waitUntil(
            [&] { return !viewer.isRunning() || mediaLog().contains(QStringLiteral("onMediaPlaying4Ctrls")); }, 60000));
        // The wait also ends when the process exits, so this line tells playing from an early end.
        // The message then carries the exit code and the last 3000 characters of the media log.
        QVERIFY2(viewer.isRunning(),
                 qPrintable(QStringLiteral("exit %1\n").arg(viewer.exitCode()) + mediaLog().right(3000)));
        // Playing alone would not prove which renderer was used, so the log has to name the
        // software one.
        QVERIFY2(mediaLog().contains(QStringLiteral("[media] using software render")),
                 qPrintable(mediaLog().right(3000)));
        viewer.stop();
    }

    void glimViewerStartsAtTheGivenPosition()
    {
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"),
                                     {QStringLiteral("--seek-ms=3000"), QStringLiteral("--"), m_video});
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());
        // Joins every glim.log found below the program's own root, so the test need not know the
        // folder. A log that does not exist yet or cannot be opened adds nothing, and the next
        // poll looks again.
        const auto log = [&viewer] {
            QString text;
            QDirIterator it(viewer.root(), {QStringLiteral("glim.log")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly))
                    text += QString::fromUtf8(f.readAll());
            }
            return text;
        };
        // The viewer takes the position once its playback started.
        QTRY_VERIFY2_WITH_TIMEOUT(
            log().contains(QStringLiteral("[media] standalone seek 3000 true")),
            qPrintable(
                log().split(QLatin1Char('\n')).filter(QStringLiteral("media")).join(QLatin1Char('\n')).right(3000)),
            60000);
        viewer.stop();
    }
};

GLIM_TEST_CLASS(TstMediaViewerPlayback)
#include "tst_mediaviewerplayback.moc"
