// Drawings render in glimsvghelper: a drawing that crashes the renderer, takes gigabytes or never ends goes to the
// property page with the reason, the test process (standing for Glim) unharmed; a rendering no longer wanted is
// killed at once. After the first rendering a spare helper waits, and the next rendering goes to it.

#include "hostilesvg.h"
#include "platform/core/processes.h"
#include "platform/memoryfigures.h"
#include "support/svghelpers.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "viewers/picture/picquickpreviewloader.h"
#include "viewers/picture/svg/picworkersvg.h"
#include "viewers/picture/svg/svgbounds.h"
#include "viewers/picture/svg/svgrenderclient.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool reaped(qint64 pid)
{
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// This process's peak memory since the last reset, in KiB; -1 when unknown.
qint64 peakKib()
{
    QHash<QByteArray, double> kib;
    return glim::platform::readOwnMemoryFigures(&kib) && kib.contains("VmHWM") ? qint64(kib.value("VmHWM")) : -1;
}

bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

bool makeFifo(const QString& path)
{
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

const QByteArray kTwoSquares = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                               "width='40' height='20'><rect width='20' height='20' fill='#ff0000'/>"
                               "<rect x='20' width='20' height='20' fill='#0000ff' fill-opacity='0.5'/></svg>";

} // namespace

class SvgIsolationTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        return glimtest::writeTestFile(m_dir.filePath(name), bytes);
    }

private slots:
    void drawingsThatTakeTheRendererDown_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<QString>("why"); // part of the reason when it does not
        QTest::newRow("filter matrix of order 3") << hostilesvg::convolve(3) << true << QString();
        QTest::newRow("filter matrix of order 10") << hostilesvg::convolve(10) << true << QString();
        QTest::newRow("filter matrix of order 50") << hostilesvg::convolve(50) << false << QString("internal fault");
        QTest::newRow("filter matrix of order 200") << hostilesvg::convolve(200) << false << QString("internal fault");
        QTest::newRow("text of 200 characters") << hostilesvg::longText(200) << true << QString();
        QTest::newRow("text of 200,000 characters") << hostilesvg::longText(200000) << false << QString("out of memory");
        QTest::newRow("text of 8 million characters")
            << hostilesvg::longText(8000000) << false << QString("too large or complex for the renderer");
        QTest::newRow("turbulence of a million octaves")
            << hostilesvg::turbulence() << false << QString("processor time");
    }
    void drawingsThatTakeTheRendererDown()
    {
        QFETCH(QByteArray, svg);
        QFETCH(bool, shows);
        QFETCH(QString, why);
        PicWorkerSvg worker;
        worker.setPath(write("drawing.svg", svg));
        PicLoadResult result;
        if (!shows)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The drawing could not be rendered: "));
        worker.loadSvg(result);
        QCOMPARE(result.ok, shows);
        QTRY_VERIFY(glimtest::renderingSvgHelpers().isEmpty());
        if (shows) {
            const QImage first = result.source.toMap().value("picture").value<QImage>();
            QVERIFY(!first.isNull());
            QCOMPARE(qMax(first.width(), first.height()), PicWorkerSvg::kFirstPictureSide);
        } else {
            // The property page, with the reason.
            QVERIFY(result.refusedForSize);
            QVERIFY2(result.reason.startsWith("The drawing could not be rendered: "), qPrintable(result.reason));
            QVERIFY2(result.reason.contains(why), qPrintable(result.reason));
        }
        // The folder pane's small picture goes the same way (a crash is as quick to see as a success).
        if (!shows && why != "internal fault")
            return;
        const QString path = m_dir.filePath("drawing.svg");
        if (!shows)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The drawing could not be rendered: "));
        QCOMPARE(PicQuickPreviewLoader::loadQuickPreview(path, QSize(96, 96), 0, {}).isNull(), !shows);
    }

    void hostileDrawingsCostThisProcessNothing_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size"); // the file made that long with a hole after the drawing; 0: as it is
        QTest::addColumn<QString>("why"); // part of the reason
        // Inflated within a bound the helper's memory holds, not until it dies.
        QTest::newRow("half a gigabyte of compressed comments")
            << hostilesvg::compressedComments() << "comments.svgz" << qint64(0) << svgInflatedErrorText();
        QTest::newRow("a small drawing holding a compressed one of 250 MiB")
            << hostilesvg::holdingCompressed(250) << "holding.svg" << qint64(0) << svgInflatedErrorText();
        QTest::newRow("a rule of 80,000 classes on elements of 80,000")
            << hostilesvg::classesOnClasses() << "classes.svg" << qint64(0) << svgComplexityErrorText();
        // 200 MiB on the helper's side, a few megabytes on disk.
        QTest::newRow("a file of 200 MiB") << hostilesvg::rectangles(kMaxSvgElements + 1) << "large.svg"
                                           << qint64(200) * 1024 * 1024 << svgElementsErrorText();
    }
    void hostileDrawingsCostThisProcessNothing()
    {
        // Every byte of a drawing is read, inflated, checked and parsed in the helper, under its limits: this
        // process, standing for Glim, opens the file and waits, its peak memory and processor time those of the
        // request, and shows the helper's reason.
        QFETCH(QByteArray, svg);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, why);
        const QString path = write(name, svg);
        const auto removed = qScopeGuard([&] { QFile::remove(path); });
        if (size > 0)
            QVERIFY(QFile::resize(path, size));
        QVERIFY(resetPeak());
        const qint64 before = peakKib();
        QVERIFY(before > 0);
        const std::clock_t cpu = std::clock();
        PicWorkerSvg worker;
        worker.setPath(path);
        PicLoadResult result;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(why)));
        worker.loadSvg(result);
        const double cpuSeconds = double(std::clock() - cpu) / CLOCKS_PER_SEC;
        const qint64 rise = peakKib() - before;
        QVERIFY(!result.ok);
        QVERIFY(result.refusedForSize);
        QVERIFY2(result.reason.startsWith(why), qPrintable(result.reason));
        QVERIFY2(rise < 64 * 1024, qPrintable(QString("peak memory rose by %1 KiB").arg(rise)));
        QVERIFY2(cpuSeconds < 1.0, qPrintable(QString("%1 s of processor time here").arg(cpuSeconds)));
        QTRY_VERIFY(glimtest::renderingSvgHelpers().isEmpty());
    }

    void drawingNamingAPipe_data()
    {
        QTest::addColumn<QByteArray>("reference");
        QTest::addColumn<QString>("pipe");
        QTest::newRow("a picture") << QByteArray("<image width='9' height='9' href='p.png'/>") << "p.png";
        QTest::newRow("another drawing") << QByteArray("<use href='p.svg#a'/>") << "p.svg";
    }
    void drawingNamingAPipe()
    {
        // The renderer would wait in open() for a writer, using no processor time: the helper refuses the drawing
        // at once, and the preview and the folder's small picture say why.
        QFETCH(QByteArray, reference);
        QFETCH(QString, pipe);
        QVERIFY(makeFifo(m_dir.filePath(pipe)));
        const QString path =
            write("pipe.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>" + reference + "</svg>");
        PicWorkerSvg worker;
        worker.setPath(path);
        PicLoadResult result;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("which is a pipe, not a file"));
        worker.loadSvg(result);
        QVERIFY(!result.ok);
        QVERIFY(result.refusedForSize);
        QCOMPARE(result.reason, svgNotRegularErrorText(pipe, "a pipe"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("which is a pipe, not a file"));
        QVERIFY(PicQuickPreviewLoader::loadQuickPreview(path, QSize(96, 96), 0, {}).isNull());
        QTRY_VERIFY(glimtest::renderingSvgHelpers().isEmpty());
    }

    void pipeUnderADrawingsName()
    {
        // A pipe named like a drawing is never opened to wait: the preview says what it is, the folder's small
        // picture is none.
        const QString path = m_dir.filePath("fifo.svg");
        QVERIFY(makeFifo(path));
        PicWorkerSvg worker;
        worker.setPath(path);
        PicLoadResult result;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("fstat failed"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("a pipe"));
        worker.loadSvg(result);
        QVERIFY(!result.ok);
        QVERIFY(result.refusedForSize);
        QVERIFY2(result.reason.contains("is a pipe"), qPrintable(result.reason));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("fstat failed"));
        QVERIFY(PicQuickPreviewLoader::loadQuickPreview(path, QSize(96, 96), 0, {}).isNull());
        QVERIFY(glimtest::renderingSvgHelpers().isEmpty());
    }

    void unwantedRenderingIsKilled()
    {
        // A rendering that would run for its whole processor time ends at once when it is no longer wanted.
        std::atomic_bool cancel{false};
        SvgRenderOutcome outcome;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            outcome = renderSvgInHelper(hostilesvg::turbulence(), QString(), {{}, QSize(100, 100), {}}, &cancel);
        }));
        thread->start();
        QTRY_COMPARE(glimtest::renderingSvgHelpers().size(), 1);
        cancel.store(true);
        QTRY_VERIFY(thread->isFinished());
        QCOMPARE(int(outcome.status), int(SvgRenderOutcome::Status::Cancelled));
        QTRY_VERIFY(glimtest::renderingSvgHelpers().isEmpty());
    }

    void unwantedQuickPreviewIsKilled()
    {
        // The folder views' small picture of a drawing ends with its rendering once it is no longer wanted.
        const QString path = write("busy.svg", hostilesvg::turbulence());
        std::atomic_bool cancel{false};
        QImage picture(1, 1, QImage::Format_ARGB32);
        std::unique_ptr<QThread> thread(QThread::create(
            [&] { picture = PicQuickPreviewLoader::loadQuickPreview(path, QSize(96, 96), 0, {}, &cancel); }));
        thread->start();
        QTRY_COMPARE(glimtest::renderingSvgHelpers().size(), 1);
        cancel.store(true);
        QTRY_VERIFY(thread->isFinished());
        QVERIFY(picture.isNull());
        QTRY_VERIFY(glimtest::renderingSvgHelpers().isEmpty());
    }

    void drawingReadFromItsFile_data()
    {
        // What becomes of the file between the worker's rendering and a later one, and what the later one says.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("why");
        const int rendered = int(SvgRenderOutcome::Status::Rendered);
        const int refused = int(SvgRenderOutcome::Status::Refused);
        QTest::newRow("unchanged") << "none" << rendered << QString();
        QTest::newRow("another file renamed over it") << "replaced" << refused << svgFileChangedErrorText();
        QTest::newRow("written anew, longer") << "rewritten" << refused << svgFileChangedErrorText();
        QTest::newRow("cut short") << "cut" << refused << svgFileChangedErrorText();
        QTest::newRow("a pipe in its place") << "pipe" << refused << svgFileChangedErrorText();
        QTest::newRow("removed") << "removed" << int(SvgRenderOutcome::Status::Unparsed)
                                 << QString("Failed to read the file.");
    }
    void drawingReadFromItsFile()
    {
        // The helper reads the drawing's file itself, the file the worker opened and no other: a drawing shown goes
        // on being rendered as it was, or the rendering says why it can't.
        QFETCH(QString, change);
        QFETCH(int, status);
        QFETCH(QString, why);
        const QString path = write("read.svg", kTwoSquares);
        PicWorkerSvg worker;
        worker.setPath(path);
        PicLoadResult result;
        worker.loadSvg(result);
        QVERIFY(result.ok);
        const SvgFile file = result.source.toMap().value("file").value<SvgFile>();
        QCOMPARE(file.path, path);
        QCOMPARE(file.size, kTwoSquares.size());
        const QByteArray other = QByteArray(kTwoSquares).replace("#ff0000", "#00ff00");
        if (change == "replaced") {
            // Over it, as an editor saves: the path names the new file at once.
            QCOMPARE(std::rename(QFile::encodeName(write("other.svg", other)).constData(),
                                 QFile::encodeName(path).constData()),
                     0);
        } else if (change == "rewritten") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(f.write(other + "\n") > 0);
        } else if (change == "cut") {
            QVERIFY(QFile::resize(path, 10));
        } else if (change == "pipe") {
            QVERIFY(makeFifo(path));
        } else if (change == "removed") {
            QVERIFY(QFile::remove(path));
        }
        const SvgRenderOutcome later = renderSvgInHelper(file, m_dir.path(), {{}, QSize(40, 20), {}});
        QCOMPARE(int(later.status), status);
        QCOMPARE(later.error, why);
        if (later.status == SvgRenderOutcome::Status::Rendered)
            QCOMPARE(later.image.pixel(10, 10), qRgba(255, 0, 0, 255));
        QFile::remove(path);
    }

    void ordinaryDrawingInPixels()
    {
        // Premultiplied pixels of the region asked for, from a drawing whose references resolve in its folder.
        const QByteArray svg = kTwoSquares;
        const SvgRenderOutcome whole = renderSvgInHelper(svg, m_dir.path(), {{}, QSize(80, 40), {}});
        QCOMPARE(int(whole.status), int(SvgRenderOutcome::Status::Rendered));
        QCOMPARE(whole.size, QSizeF(40, 20));
        QCOMPARE(whole.image.size(), QSize(80, 40));
        QCOMPARE(whole.image.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(whole.image.pixel(10, 10), qRgba(255, 0, 0, 255));
        QCOMPARE(whole.image.pixel(70, 30), qPremultiply(qRgba(0, 0, 255, 128)));
        const SvgRenderOutcome part = renderSvgInHelper(svg, m_dir.path(), {{}, QSize(80, 40), QRect(30, 0, 20, 10)});
        QCOMPARE(part.image.size(), QSize(20, 10));
        QCOMPARE(part.image.pixel(0, 0), qRgba(255, 0, 0, 255));
        QCOMPARE(part.image.pixel(19, 0), qPremultiply(qRgba(0, 0, 255, 128)));
        const SvgRenderOutcome broken = renderSvgInHelper("<svg", QString(), {QSize(10, 10), {}, {}});
        QCOMPARE(int(broken.status), int(SvgRenderOutcome::Status::Unparsed));
        QVERIFY(!broken.error.isEmpty());
    }

    // Drawings the renderer draws are drawn as it draws them, fitted to any size: a clip on the root element scales
    // with the drawing, and elements that an entity of the document's own type stands for are drawn.
    void drawnAsTheRendererDraws_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<QSize>("fit");
        QTest::addColumn<QList<QPoint>>("inside"); // green
        QTest::addColumn<QList<QPoint>>("outside"); // transparent
        // A green 200x200 square clipped to 20..180 by its root.
        const QByteArray clipped = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200' "
                                   "clip-path='url(#c)'><clipPath id='c'><rect x='20' y='20' width='160' "
                                   "height='160'/></clipPath><rect width='200' height='200' fill='#008000'/></svg>";
        QTest::newRow("root clip, three times the size")
            << clipped << QSize(600, 600) << QList<QPoint>{{70, 70}, {300, 300}, {530, 530}}
            << QList<QPoint>{{30, 30}, {50, 300}, {570, 570}};
        QTest::newRow("root clip, half the size")
            << clipped << QSize(100, 100) << QList<QPoint>{{12, 12}, {50, 50}, {88, 88}}
            << QList<QPoint>{{5, 5}, {95, 50}};
        QTest::newRow("root clip, own size") << clipped << QSize(200, 200) << QList<QPoint>{{25, 25}, {175, 175}}
                                             << QList<QPoint>{{15, 15}, {185, 185}};
        const QByteArray entity = "<?xml version='1.0'?>\n<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
                                  "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [\n"
                                  "  <!ENTITY Square \"<rect x='20' y='20' width='160' height='160' fill='#008000'/>\">\n"
                                  "]>\n<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 200 200'>&Square;</svg>\n";
        QTest::newRow("elements from an entity")
            << entity << QSize(400, 400) << QList<QPoint>{{50, 50}, {200, 200}, {350, 350}}
            << QList<QPoint>{{20, 20}, {380, 380}};
        QByteArray lines = entity;
        lines.replace("<rect x='20' y='20' ", "<rect\r\n    x='20'\n    y='20'\n    ");
        QTest::newRow("elements from an entity, written over lines")
            << lines << QSize(400, 400) << QList<QPoint>{{50, 50}, {200, 200}, {350, 350}}
            << QList<QPoint>{{20, 20}, {380, 380}};
    }
    void drawnAsTheRendererDraws()
    {
        QFETCH(QByteArray, svg);
        QFETCH(QSize, fit);
        QFETCH(QList<QPoint>, inside);
        QFETCH(QList<QPoint>, outside);
        const SvgRenderOutcome fitted = renderSvgInHelper(svg, m_dir.path(), {fit, {}, {}});
        QCOMPARE(int(fitted.status), int(SvgRenderOutcome::Status::Rendered));
        QCOMPARE(fitted.image.size(), fit);
        for (const QPoint& p : inside)
            QVERIFY2(fitted.image.pixel(p) == qRgba(0, 128, 0, 255), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        for (const QPoint& p : outside)
            QVERIFY2(qAlpha(fitted.image.pixel(p)) == 0, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        // A region of the same size, as zooming asks for it: the same pixels.
        const QRect region(QPoint(fit.width() / 4, fit.height() / 4), fit / 2);
        const SvgRenderOutcome part = renderSvgInHelper(svg, m_dir.path(), {{}, fit, region});
        QCOMPARE(int(part.status), int(SvgRenderOutcome::Status::Rendered));
        QCOMPARE(part.image, fitted.image.copy(region));
        // What the viewer's worker makes of it: a picture, no failure.
        PicWorkerSvg worker;
        worker.setPath(write("drawn.svg", svg));
        PicLoadResult result;
        worker.loadSvg(result);
        QVERIFY2(result.ok, qPrintable(result.reason));
    }

    void requestBeforeTheDrawing_data()
    {
        // The helper reads its request from its input: what it takes, and what it refuses.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("taken");
        const QByteArray whole = glim_image::svg::encodeSvgRequest("/tmp/d", {{}, QSize(80, 40), QRect(30, 0, 20, 10)});
        QTest::newRow("whole") << whole + "<svg/>" << true;
        QTest::newRow("cut short") << whole.left(whole.size() - 1) << false;
        QTest::newRow("not a request") << QByteArray("<svg/>") << false;
        QByteArray wide = whole;
        const std::int32_t tooWide = glim_image::svg::kMaxRequestSide + 1;
        std::memcpy(wide.data() + 4 + 4 + 6 + 8, &tooWide, 4);
        QTest::newRow("wider than rendered") << wide << false;
        QByteArray longFolder = glim_image::svg::encodeSvgRequest(QString(70000, 'a'), {QSize(1, 1), {}, {}});
        QTest::newRow("folder past its bound") << longFolder << false;
        // Naming the drawing's file instead: nothing may follow.
        const QByteArray named = glim_image::svg::encodeSvgRequest("/tmp/d", {{}, QSize(80, 40), QRect(30, 0, 20, 10)},
                                                                   {"/tmp/d/a.svg", 2049, 77, 6, 1234567890123});
        QTest::newRow("naming a file") << named << true;
        QTest::newRow("naming a file, cut short") << named.left(named.size() - 1) << false;
        QTest::newRow("naming a file, bytes after it") << named + "<svg/>" << false;
        QTest::newRow("naming a file of a negative size")
            << glim_image::svg::encodeSvgRequest("/tmp/d", {{}, QSize(80, 40), {}}, {"/tmp/d/a.svg", 1, 1, -2, 0})
            << false;
        QTest::newRow("a path past its bound")
            << glim_image::svg::encodeSvgRequest("/tmp/d", {{}, QSize(80, 40), {}}, {QString(70000, 'a'), 1, 1, 6, 0})
            << false;
    }
    void requestBeforeTheDrawing()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, taken);
        QString dir;
        SvgRenderRequest request;
        qsizetype at = 0;
        SvgFile file;
        QCOMPARE(glim_image::svg::decodeSvgRequest(input, &dir, &request, &at, &file), taken);
        if (!taken)
            return;
        QCOMPARE(dir, QString("/tmp/d"));
        QCOMPARE(request.size, QSize(80, 40));
        QCOMPARE(request.region, QRect(30, 0, 20, 10));
        QVERIFY(request.fit.isEmpty());
        if (file.isNull()) {
            QCOMPARE(input.mid(at), QByteArray("<svg/>"));
            return;
        }
        QCOMPARE(at, input.size());
        QCOMPARE(file.path, QString("/tmp/d/a.svg"));
        QCOMPARE(file.device, quint64(2049));
        QCOMPARE(file.inode, quint64(77));
        QCOMPARE(file.size, qint64(6));
        QCOMPARE(file.modifiedNs, qint64(1234567890123));
        // A reader that takes no file takes no request naming one.
        QVERIFY(!glim_image::svg::decodeSvgRequest(input, &dir, &request, &at));
    }

    void nextRenderingGoesToTheSpare()
    {
        // The first rendering asks for a spare; the next one renders in it (no helper started for it) and the
        // spare's replacement waits in turn.
        const SvgRenderOutcome first = renderSvgInHelper(kTwoSquares, QString(), {QSize(40, 40), {}, {}});
        QCOMPARE(int(first.status), int(SvgRenderOutcome::Status::Rendered));
        QTRY_VERIFY(svgSpareHelperPid() != 0);
        const qint64 spare = svgSpareHelperPid();
        QVERIFY(spare != first.helperPid);
        const SvgRenderOutcome second = renderSvgInHelper(kTwoSquares, m_dir.path(), {{}, QSize(40, 20), {}});
        QCOMPARE(second.helperPid, spare);
        QCOMPARE(int(second.status), int(SvgRenderOutcome::Status::Rendered));
        QCOMPARE(second.image.pixel(10, 10), qRgba(255, 0, 0, 255));
        QCOMPARE(second.image.pixel(30, 10), qPremultiply(qRgba(0, 0, 255, 128)));
        QTRY_VERIFY(reaped(spare));
        QTRY_VERIFY(svgSpareHelperPid() != 0 && svgSpareHelperPid() != spare);

        // One killed while it waited gives way to a fresh start.
        const qint64 killed = svgSpareHelperPid();
        QVERIFY(glimtest::holdFound(killed, QStringLiteral("glimsvghelper")).signal(SIGKILL));
        QTRY_VERIFY(reaped(killed));
        const SvgRenderOutcome third = renderSvgInHelper(kTwoSquares, QString(), {QSize(40, 40), {}, {}});
        QCOMPARE(int(third.status), int(SvgRenderOutcome::Status::Rendered));
        QVERIFY(third.helperPid != killed);
        QCOMPARE(third.image.size(), QSize(40, 20));
    }
};

GLIM_TEST_CLASS(SvgIsolationTest)
#include "tst_svgisolation.moc"
