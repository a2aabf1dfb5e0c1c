// The media viewer in a shown window on the offscreen platform, which has no OpenGL: real audio files of every kind
// and a video play through libmpv, the window paints and flushes, and video frames reach the software surface; bad
// files show their message there.
#include "framework/viewevent.h"
#include "media/mediafixtures.h"
#include "media/mediaviewerhost.h"
#include "support/testsupport.h"
#include "utilities/openglprobe.h"
#include "viewers/media/audiocanvas.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/qmdkplayer.h"
#include "viewers/media/qmdkrasterrenderer.h"
#include "viewers/media/qmdkwidgetrenderer.h"

#include <QFile>
#include <QLabel>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The video is one solid red: its frame, wherever the surface letterboxes it, covers the middle.
bool showsRedInTheMiddle(const QImage& image)
{
    if (image.isNull())
        return false;
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

} // namespace

class TstMediaSurfaces : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        mediatest::settings()->setIni(QStringLiteral("Media/mute"), true);
    }

    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The offscreen platform makes OpenGL contexts through GLX whenever DISPLAY is set, but cannot compose an OpenGL
    // widget into its windows: the viewer takes the software surface there, display or not.
    void openGLSurfaceOnlyWhereThePlatformComposesIt()
    {
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QSKIP("the offscreen platform's case");
        QVERIFY(!QMDKWidgetRenderer::isOpenGLUsable());
    }

    void viewerPlaysInAShownWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codecArgs");
        QTest::addColumn<int>("channels");
        QTest::newRow("wav 8-bit") << "u8.wav" << QStringList{"-c:a", "pcm_u8"} << 1;
        QTest::newRow("wav 16-bit") << "s16.wav" << QStringList{"-c:a", "pcm_s16le"} << 2;
        QTest::newRow("wav 24-bit extensible") << "s24.wav" << QStringList{"-c:a", "pcm_s24le"} << 2;
        QTest::newRow("wav 32-bit") << "s32.wav" << QStringList{"-c:a", "pcm_s32le"} << 2;
        QTest::newRow("wav float") << "f32.wav" << QStringList{"-c:a", "pcm_f32le"} << 2;
        QTest::newRow("wav 5.1 extensible") << "surround.wav" << QStringList{"-c:a", "pcm_s16le"} << 6;
        QTest::newRow("flac") << "tone.flac" << QStringList{"-c:a", "flac"} << 2;
        QTest::newRow("ogg vorbis") << "tone.ogg" << QStringList{"-c:a", "libvorbis"} << 2;
        QTest::newRow("m4a aac") << "tone.m4a" << QStringList{"-c:a", "aac"} << 2;
        QTest::newRow("mp3") << "tone.mp3" << QStringList{"-c:a", "libmp3lame"} << 2;
        QTest::newRow("video") << "clip.mp4" << QStringList() << 0;
    }
    void viewerPlaysInAShownWindow()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codecArgs);
        QFETCH(int, channels);
        const bool video = channels == 0;
        const QString path = m_dir.filePath(name);
        if (video)
            QVERIFY(mediafixtures::runFfmpeg(
                {"-f", "lavfi", "-i", "color=c=red:size=160x120:rate=25:duration=3", "-c:v", "mpeg4", path}));
        else
            QVERIFY(!mediafixtures::makeEncodedTone(m_dir.path(), name, codecArgs, 2.0, channels).isEmpty());

        mediatest::Host host(path, {}, 0, QSize(480, 400));
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        MediaViewer* v = host.viewer;
        // The surface suits the platform: an OpenGL widget only where OpenGL works and draws on a graphics
        // processor; software OpenGL (Xvfb) gets the software surface.
        const bool openGL = QMDKWidgetRenderer::isOpenGLUsable() && glim_util::canUseAcceleratedOpenGL();
        QCOMPARE(QMDKWidgetRenderer::isPreferred(), openGL);
        QCOMPARE(qobject_cast<QOpenGLWidget*>(v->videoSurface()) != nullptr, openGL);
        QCOMPARE(qobject_cast<QMDKRasterRenderer*>(v->videoSurface()) != nullptr, !openGL);
        QTRY_VERIFY_WITH_TIMEOUT(host.hasCommand(VCT_StateChange, 1) || host.hasCommand(VCT_StateChange, 2), 30000);
        QVERIFY2(!host.hasCommand(VCT_StateChange, 2), qPrintable(v->messageLabel()->text()));
        QTRY_VERIFY_WITH_TIMEOUT(v->player()->isPlaying(), 30000);
        QCOMPARE(v->mediaKind(), video ? MediaKind::Video : MediaKind::Audio);
        QCOMPARE(v->isAudioPageShown(), !video);
        QCOMPARE(v->isVideoShown(), video);
        // Paint and flush the whole window now, with the page that plays on it.
        host.window->repaint();
        if (video) {
            QTRY_VERIFY_WITH_TIMEOUT(showsRedInTheMiddle(v->videoSurface()->grab().toImage()), 30000);
            if (auto* raster = qobject_cast<QMDKRasterRenderer*>(v->videoSurface()))
                QVERIFY(showsRedInTheMiddle(raster->frame()));
        }
        const QImage shot = host.window->grab().toImage();
        QCOMPARE(shot.size(), QSize(480, 400) * shot.devicePixelRatio());
        QVERIFY(v->player()->isPlaying());
    }

    // A header that announces samples the file does not hold: the kit opens it and only later finds nothing to
    // play. The viewer ends on one report, with the message, and a short valid file still plays to its end.
    void wavHeaderWithoutSamples_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("plays");
        QTest::newRow("header announcing a second, no samples") << mediafixtures::pcmWav(176400, 0) << false;
        QTest::newRow("header and 3 bytes of a 4-byte frame") << mediafixtures::pcmWav(176400, 3) << false;
        QTest::newRow("header announcing no samples") << mediafixtures::pcmWav(0, 0) << false;
        QTest::newRow("0.1 s of silence") << mediafixtures::pcmWav(17640, 17640) << true;
    }
    void wavHeaderWithoutSamples()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, plays);
        const QString path = m_dir.filePath(QStringLiteral("%1.wav").arg(QTest::currentDataTag()));
        QVERIFY(mediafixtures::writeBytes(path, bytes));
        mediatest::Host host(path, {}, 0, QSize(480, 400));
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        MediaViewer* v = host.viewer;
        QTRY_VERIFY_WITH_TIMEOUT(host.hasCommand(VCT_StateChange, plays ? 1 : 2), 30000);
        // The kit is done with the file (played to its end, or given up) before the reports are judged.
        QTRY_VERIFY_WITH_TIMEOUT(v->player()->isStopped(), 30000);
        QCoreApplication::processEvents();
        host.window->repaint();
        QVERIFY2(!host.hasCommand(VCT_StateChange, plays ? 2 : 1), qPrintable(v->messageLabel()->text()));
        QCOMPARE(v->messageLabel()->isVisible(), !plays);
        if (!plays)
            QVERIFY(v->messageLabel()->text().contains(QStringLiteral("Cannot play this file")));
        // The host replaces a failed viewer: one toast carries the reason over.
        const QStringList toasts = host.toasts().filter(QStringLiteral("Cannot play this file"));
        QCOMPARE(toasts.size(), plays ? 0 : 1);
    }

    void badFileShowsItsMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty wav") << "empty.wav" << QByteArray("");
        QTest::newRow("wav cut inside its header")
            << "cut.wav" << QByteArray("RIFF\x24\x58\x01\x00WAVEfmt \x10\x00\x00\x00", 20);
        QTest::newRow("text named mp3") << "notes.mp3" << QByteArray("just some text, not a sound\n").repeated(50);
        QTest::newRow("text named mp4") << "notes.mp4" << QByteArray("just some text, not a movie\n").repeated(50);
    }
    void badFileShowsItsMessage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = m_dir.filePath(name);
        QVERIFY(mediafixtures::writeBytes(path, bytes));
        mediatest::Host host(path, {}, 0, QSize(480, 400));
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(host.hasCommand(VCT_StateChange, 2), 30000);
        QVERIFY(!host.hasCommand(VCT_StateChange, 1));
        host.window->repaint();
        QVERIFY(host.viewer->messageLabel()->isVisible());
        QVERIFY(host.viewer->messageLabel()->text().contains(QStringLiteral("Cannot play this file")));
        QCOMPARE(host.toasts().filter(QStringLiteral("Cannot play this file")).size(), 1);
    }
};

GLIM_TEST_CLASS(TstMediaSurfaces)
#include "tst_mediasurfaces.moc"
