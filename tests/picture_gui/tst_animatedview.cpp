// The animated view with its player on a thread of its own: loading returns before any frame is decoded, frames
// and state arrive from the player's thread, hostile files are refused there, and a failure report may delete the
// view (and the viewer) without the view going on with freed members.

#include "picture/animfixtures.h"
#include "picturegui.h"

#include "framework/viewevent.h"
#include "viewers/picture/gif/imageview4animated.h"
#include "viewers/picture/gif/threadedplayer.h"
#include "viewers/picture/imageviewer.h"

#include <QPointer>
#include <QtTest>

namespace {
QVariantMap source(const QByteArray& data, int container)
{
    return QVariantMap{{"data", data}, {"path", QString()}, {"container", container}};
}
} // namespace

class AnimatedViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { picgui::settings(); }

    void framesComeFromThePlayersThread()
    {
        ImageView4Animated view(ImageView::ContextData{});
        view.resize(300, 200);
        QSignalSpy frames(&view, &ImageView4Animated::sigCurFrameIndex);
        view.loadSource(source(picfix::makeSimpleGif(120, 80, 6, 2, 0), ContainerGif));
        // Nothing was decoded on this thread: the first frame is still to come.
        QVERIFY(qobject_cast<ThreadedPlayer*>(view.player()));
        QVERIFY(view.currentFrame().isNull());
        QVERIFY(view.scene()->items().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!view.currentFrame().isNull(), 20000);
        QCOMPARE(view.pictureSize(), QSize(120, 80));
        // Opaque frames come in the format the screen paints from, so showing one converts nothing.
        QCOMPARE(view.currentFrame().format(), QImage::Format_RGB32);
        QVERIFY(!view.scene()->items().isEmpty());
        // It plays by itself, and the frame index walks through all six frames.
        QTRY_VERIFY_WITH_TIMEOUT(view.isPlaying(), 20000);
        QCOMPARE(view.frameCount(), 6);
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 8, 20000);
        for (const QList<QVariant>& f : std::as_const(frames))
            QVERIFY(f.at(0).toInt() >= 0 && f.at(0).toInt() < 6 && f.at(1).toInt() == 6);
        // Pause and step arrive through the player's thread as well.
        view.togglePlay();
        QTRY_VERIFY_WITH_TIMEOUT(!view.isPlaying(), 20000);
        const int at = view.player()->currentIndex();
        view.stepForward();
        QTRY_COMPARE_WITH_TIMEOUT(view.player()->currentIndex(), (at + 1) % 6, 20000);
    }

    void largeFramesReachTheViewportScaled()
    {
        // A frame far larger than the view is shown only as its zoomed copy, made off this thread: the whole frame
        // would be painted (or uploaded to OpenGL) on this thread before the copy arrived.
        ImageView4Animated view(ImageView::ContextData{});
        view.resize(300, 200);
        view.show();
        QList<QSize> shown;
        connect(&view, &ImageView4Animated::sigCurFrameIndex, &view, [&] { shown << view.getShowingSize(); });
        view.loadSource(source(picfix::makeSimpleGif(2000, 2000, 3, 2, 0), ContainerGif));
        QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 3, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!view.getShowingSize().isEmpty(), 20000);
        shown << view.getShowingSize();
        // The minimap's source is cut down off the frame's size as well; it still shows the frame.
        const QImage mini = view.getImg4Minimap().toImage();
        QVERIFY(mini.height() <= ImageView4Animated::kMinimapSourceHeight);
        QCOMPARE(mini.pixel(mini.width() / 2, mini.height() / 2),
                 view.currentFrame().pixel(view.currentFrame().width() / 2, view.currentFrame().height() / 2));
        for (const QSize& s : std::as_const(shown))
            QVERIFY2(s.width() <= 300 && s.height() <= 200,
                     qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height())));
    }

    void hostileFilesFailOnThePlayersThread_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("container");
        QTest::newRow("gif screen 11000x12000") << animfix::hugeScreenGif(11000, 12000, 3) << int(ContainerGif);
        QTest::newRow("webp canvas 11000") << animfix::tinyFramesWebp(11000, 11000, 3) << int(ContainerWebp);
        QTest::newRow("gif cut after its header") << picfix::makeSimpleGif(40, 40, 2, 2, 0).left(20) << 1;
        QTest::newRow("apng without frames") << QByteArray("\x89PNG\r\n\x1a\n", 8) << int(ContainerPng);
    }
    void hostileFilesFailOnThePlayersThread()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, container);
        // The receiver of the failure deletes the view, as a window deletes a failed viewer.
        QPointer<ImageView4Animated> view = new ImageView4Animated(ImageView::ContextData{});
        connect(view, &ImageView4Animated::sigLoadFailed, view, [&view] { delete view; });
        view->loadSource(source(data, container));
        QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 20000);
    }

    void viewerReportsALateFailure()
    {
        // The worker takes the screen size from the header; the player finds no frame behind it.
        QByteArray gif = picfix::makeSimpleGif(40, 30, 2, 2, 0).left(40);
        const QString path = picgui::writeFile("late-failure.gif", gif);
        auto host = std::make_unique<picgui::Host>();
        QPointer<ImageViewer> viewer = host->open<ImageViewer>(path, 0, QSize(400, 300));
        // Like the preview window, delete the viewer as soon as it reports failure.
        connect(viewer, &ViewerBase::sigCommand, viewer, [&viewer](int type, const QVariant& value) {
            if (type == VCT_StateChange && value.toInt() == 2)
                delete viewer;
        });
        QTRY_VERIFY_WITH_TIMEOUT(viewer.isNull(), 20000);
        QCOMPARE(host->lastState(), 2);
    }

    void closingWhilePlaying()
    {
        // A large animation is closed while frames are decoded: the view goes at once, the thread after it.
        for (int i = 0; i < 3; ++i) {
            auto* view = new ImageView4Animated(ImageView::ContextData{});
            QSignalSpy frames(view, &ImageView4Animated::sigCurFrameIndex);
            view->loadSource(source(picfix::makeSimpleGif(2000, 2000, 4, 1, 0), ContainerGif));
            QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= i, 20000);
            delete view;
        }
    }
};

GLIM_TEST_CLASS(AnimatedViewTest)
#include "tst_animatedview.moc"
