// The text viewer on a real display: a generated 1 GiB log opened through TextViewer, scrolled to the middle and
// saved as a picture (build/tests/text_gui/middle-of-1gib-log.png) for a look by eye.
#include "framework/viewevent.h"
#include "support/testsupport.h"
#include "support/workerthreads.h"
#include "text/textuifixture.h"
#include "viewers/text/ChunkView/chunkminimapwidget.h"
#include "viewers/text/ChunkView/chunkviewport.h"
#include "viewers/text/ChunkView/textviewer4chunk.h"
#include "viewers/text/ChunkView/textviewpanel4chunk.h"
#include "viewers/text/textviewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TstTextViewerGui : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void oneGibLogAtTheMiddle()
    {
        textui::settings();
        const qint64 size = qint64(1) << 30;
        const QString path = textui::writeLog(QStringLiteral("server-1gib.log"), size);
        QVERIFY(!path.isEmpty());

        auto ctx = textui::context(path, false); // outlives the viewer, as the host's context does
        QWidget host;
        host.resize(1100, 720);
        auto* outer = new QVBoxLayout(&host);
        auto* controlBar = new QHBoxLayout();

        auto* viewer = new TextViewer(&host);
        outer->addWidget(viewer, 1);
        outer->addLayout(controlBar);
        QSignalSpy commands(viewer, &ViewerBase::sigCommand);
        QElapsedTimer timer;
        timer.start();
        host.show();
        attachViewerContext(viewer, controlBar, ctx.get());
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto loaded = [&] {
            return !commands.isEmpty() && commands.last().at(0).toInt() == VCT_StateChange &&
                   commands.last().at(1).toInt() != 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 60000);
        QCOMPARE(commands.last().at(1).toInt(), 1);
        const qint64 loadMs = timer.elapsed();
        QCoreApplication::postEvent(viewer, new ViewEvent(3, {}));
        QCoreApplication::processEvents();

        auto* chunk = qobject_cast<TextViewer4Chunk*>(viewer->view());
        QVERIFY(chunk);
        TextViewPanel4Chunk* panel = chunk->panel();
        QCOMPARE(panel->lineCount(), size / 60 + 1); // the last 4 bytes form a line without LF
        panel->setScrollRatio(0.5);
        ChunkViewport* viewport = panel->chunkViewport();
        const qint64 middle = panel->lineCount() / 2;
        // The scroll-range and minimap timers have done their work: the view sits in the middle, the minimap is up
        // and the sidebar follows the view.
        QTRY_VERIFY_WITH_TIMEOUT(std::llabs(viewport->firstVisibleLine() - middle) < 100 && panel->minimap() &&
                                     panel->minimap()->isVisible() &&
                                     panel->sidebar()->firstLine() == viewport->firstVisibleLine(),
                                 30000);
        QVERIFY2(std::llabs(viewport->firstVisibleLine() - middle) < 100,
                 qPrintable(QString::number(viewport->firstVisibleLine())));
        QVERIFY(viewport->visibleLineCount() > 10);
        QVERIFY(
            viewport->lineText(viewport->firstVisibleLine(), 200)
                .contains(QStringLiteral("request %1").arg(viewport->firstVisibleLine(), 12, 10, QLatin1Char('0'))));
        QVERIFY(panel->minimap() && panel->minimap()->isVisible());
        QCOMPARE(panel->sidebar()->firstLine(), viewport->firstVisibleLine());

        const QImage shot = host.grab().toImage();
        const QString out = glimtest::testsDir() + QStringLiteral("/text_gui");
        QDir().mkpath(out);
        QVERIFY(shot.save(out + QStringLiteral("/middle-of-1gib-log.png")));
        // Text was painted: the picture holds many colours, not a plain background.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
        qInfo() << "loaded in" << loadMs << "ms, first line" << viewport->firstVisibleLine() << "of"
                << panel->lineCount();
        QFile::remove(path);
    }
};

GLIM_TEST_CLASS(TstTextViewerGui)
#include "tst_textviewergui.moc"
