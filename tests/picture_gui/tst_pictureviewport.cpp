// The picture views' viewport: the OpenGL probe runs once per process, "Image/accelerate" picks an OpenGL viewport
// when the probe says it can, a warning and the ordinary viewport otherwise, and an OpenGL viewport shows the same
// picture as the ordinary one.

#include "picturegui.h"

#include "platform/graphicsdevice.h"
#include "support/testsupport.h"
#include "utilities/openglprobe.h"
#include "viewers/picture/raster/imageview4raster.h"
#include "viewers/picture/svg/imageview4svg.h"

#include <QOpenGLWidget>
#include <QRegularExpression>
#include <QThreadPool>
#include <QVariantAnimation>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Four quadrants of distinct colours, so a shifted, mirrored or missing picture shows.
QImage quadrants(const QSize& size)
{
    QImage img(size, QImage::Format_RGB32);
    const int w = size.width() / 2, h = size.height() / 2;
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = x < w ? (y < h ? qRgb(220, 30, 30) : qRgb(30, 200, 40))
                            : (y < h ? qRgb(30, 40, 220) : qRgb(240, 220, 20));
    }
    return img;
}

QByteArray quadrantsSvg()
{
    return "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
           "<rect x='0' y='0' width='100' height='50' fill='#dc1e1e'/>"
           "<rect x='0' y='50' width='100' height='50' fill='#1ec828'/>"
           "<rect x='100' y='0' width='100' height='50' fill='#1e28dc'/>"
           "<rect x='100' y='50' width='100' height='50' fill='#f0dc14'/></svg>";
}

// Share of pixels whose channels differ by more than a small filtering tolerance.
double differingShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (qAbs(qRed(p[col]) - qRed(q[col])) > 24 || qAbs(qGreen(p[col]) - qGreen(q[col])) > 24 ||
                qAbs(qBlue(p[col]) - qBlue(q[col])) > 24)
                ++differing;
        }
    }
    return double(differing) / (double(x.width()) * x.height());
}

// Share of pixels near a colour.
double colourShare(const QImage& img, QRgb colour)
{
    const QImage x = img.convertToFormat(QImage::Format_RGB32);
    qint64 near = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            near += qAbs(qRed(p[col]) - qRed(colour)) + qAbs(qGreen(p[col]) - qGreen(colour)) +
                                qAbs(qBlue(p[col]) - qBlue(colour)) <=
                            30
                        ? 1
                        : 0;
    }
    return x.isNull() ? 0.0 : double(near) / (double(x.width()) * x.height());
}

const QRegularExpression
    kUnavailable(QStringLiteral("^ERROR \\d+ src/viewers/picture/imageview .*opengl unavailable$"));

} // namespace

// A view's picture once nothing is left to render: a paint may start an off-thread rendering (SVG zoom) and draw
// the old one stretched meanwhile, so a grab counts only when the pool is idle after it and it equals the one before.
QImage settledRender(QWidget* view)
{
    QImage last;
    int same = 0;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            QThreadPool::globalInstance()->waitForDone(20000);
            QCoreApplication::processEvents();
            const QImage now = view->grab().toImage();
            const bool idle = QThreadPool::globalInstance()->activeThreadCount() == 0;
            same = idle && now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        },
        20000));
    return last;
}

class PictureViewportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { picgui::settings(); }
    void cleanup() { ImageView::setOpenGLUsableOverride(std::nullopt); }

    void probeRunsOncePerProcess()
    {
        ImageView::setOpenGLUsableOverride(std::nullopt);
        const bool first = ImageView::isOpenGLUsable();
        // Where no graphics device can be reached (Xvfb on a machine without one) no driver is even asked.
        const int probes = glim::platform::hasGraphicsDevice() ? 1 : 0;
        QCOMPARE(ImageView::openGLProbeCount(), probes);
        if (!probes)
            QVERIFY(!first);
        // Asked again, from several threads at once: the cached answer, no new context.
        std::atomic_int agreeing{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] { agreeing += ImageView::isOpenGLUsable() == first ? 1 : 0; });
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(agreeing.load(), 8);
        QCOMPARE(ImageView::isOpenGLUsable(), first);
        QCOMPARE(ImageView::openGLProbeCount(), probes);
        // A stood-in answer replaces the probe's without probing; cleared, the cached answer is back.
        ImageView::setOpenGLUsableOverride(!first);
        QCOMPARE(ImageView::isOpenGLUsable(), !first);
        ImageView::setOpenGLUsableOverride(std::nullopt);
        QCOMPARE(ImageView::isOpenGLUsable(), first);
        QCOMPARE(ImageView::openGLProbeCount(), probes);
        // A renderer on the processor (Xvfb's llvmpipe) works but is no acceleration: the plain viewport stays.
        if (glim_util::canUseOpenGL())
            QCOMPARE(first, probes == 1 && !glim_util::isSoftwareOpenGL());
    }

    void viewportFollowsSetting_data()
    {
        QTest::addColumn<bool>("accelerate");
        QTest::addColumn<int>("answer"); // -1 the probe's, 0 unusable, 1 usable
        QTest::addColumn<int>("kind");   // 0 raster, 1 SVG
        QTest::newRow("off, raster") << false << -1 << 0;
        QTest::newRow("off although usable") << false << 1 << 0;
        QTest::newRow("off although unusable, no warning") << false << 0 << 1;
        QTest::newRow("on and usable, raster") << true << 1 << 0;
        QTest::newRow("on and usable, svg") << true << 1 << 1;
        QTest::newRow("on but unusable") << true << 0 << 0;
        QTest::newRow("on, this machine's answer") << true << -1 << 1;
    }
    void viewportFollowsSetting()
    {
        QFETCH(bool, accelerate);
        QFETCH(int, answer);
        QFETCH(int, kind);
        if (answer >= 0)
            ImageView::setOpenGLUsableOverride(answer == 1);
        const bool usable = ImageView::isOpenGLUsable();
        const bool gl = accelerate && usable;
        if (accelerate && !usable)
            QTest::ignoreMessage(QtWarningMsg, kUnavailable);
        else
            QTest::failOnWarning(QRegularExpression(QStringLiteral("opengl unavailable")));

        ImageView::ContextData data;
        data.accelerate = accelerate;
        std::unique_ptr<ImageView> view;
        if (kind == 0)
            view = std::make_unique<ImageView4Raster>(data);
        else
            view = std::make_unique<ImageView4SVG>(data);
        QVERIFY(view->viewport());
        QCOMPARE(view->viewport()->parentWidget(), view.get());
        QCOMPARE(qobject_cast<QOpenGLWidget*>(view->viewport()) != nullptr, gl);
        QCOMPARE(view->isAccelerated(), gl);
    }

    // The same picture, zoom and pan on both viewports give the same pixels. Needs a working OpenGL (Xvfb has
    // Mesa's software renderer).
    void acceleratedPaintsLikeOrdinary_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("raster") << 0;
        QTest::newRow("svg") << 1;
    }
    void acceleratedPaintsLikeOrdinary()
    {
        QFETCH(int, kind);
        if (!glim_util::canUseOpenGL())
            QSKIP("OpenGL is not usable on this display");
        ImageView::setOpenGLUsableOverride(true); // Mesa's software renderer on Xvfb draws too
        auto make = [kind](bool accelerate) -> std::unique_ptr<ImageView> {
            ImageView::ContextData data;
            data.accelerate = accelerate;
            data.showMinimap = false;
            std::unique_ptr<ImageView> view;
            if (kind == 0)
                view = std::make_unique<ImageView4Raster>(data);
            else
                view = std::make_unique<ImageView4SVG>(data);
            view->resize(400, 300);
            view->show();
            if (kind == 0) {
                auto* raster = static_cast<ImageView4Raster*>(view.get());
                raster->loadSource(quadrants(QSize(600, 300)));
                raster->setFullImage(quadrants(QSize(600, 300)));
            } else {
                view->loadSource(picgui::svgSource(quadrantsSvg()));
            }
            return view;
        };
        std::unique_ptr<ImageView> plain = make(false);
        std::unique_ptr<ImageView> accelerated = make(true);
        QVERIFY(accelerated->isAccelerated());
        QVERIFY(!plain->isAccelerated());
        QVERIFY(QTest::qWaitForWindowExposed(plain.get()));
        QVERIFY(QTest::qWaitForWindowExposed(accelerated.get()));

        auto compare = [&](const char* step) {
            const QImage a = settledRender(plain.get());
            const QImage b = settledRender(accelerated.get());
            QVERIFY2(!b.isNull(), step);
            // The picture is there: each of its four colours covers a good part of the accelerated viewport.
            for (QRgb c : {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220), qRgb(240, 220, 20)})
                QVERIFY2(colourShare(b, c) > 0.015,
                         qPrintable(QStringLiteral("%1: colour %2 missing").arg(step).arg(c, 0, 16)));
            const double share = differingShare(a, b);
            if (share > 0.01) {
                a.save(glimtest::privateRoot() + QStringLiteral("/plain.png"));
                b.save(glimtest::privateRoot() + QStringLiteral("/accelerated.png"));
            }
            QVERIFY2(share <= 0.01, qPrintable(QStringLiteral("%1: %2 of the pixels differ").arg(step).arg(share)));
        };
        compare("fitted");
        for (ImageView* v : {plain.get(), accelerated.get()}) {
            v->onActualSize();
            v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->maximum() / 3);
        }
        compare("actual size, panned");
        for (ImageView* v : {plain.get(), accelerated.get()}) {
            v->onZoomOut();
            v->onFlipH();
        }
        QTRY_VERIFY_WITH_TIMEOUT(accelerated->getShowingSize() == plain->getShowingSize(), 20000);
        // The flip is animated: on a loaded machine a few grabs in a row can agree mid-way.
        for (ImageView* v : {plain.get(), accelerated.get()}) {
            QTRY_VERIFY_WITH_TIMEOUT(std::ranges::none_of(v->findChildren<QVariantAnimation*>(),
                                                          [](const QVariantAnimation* a) {
                                                              return a->state() == QAbstractAnimation::Running;
                                                          }),
                                     20000);
        }
        compare("zoomed out, flipped");
    }
};

GLIM_TEST_CLASS(PictureViewportTest)
#include "tst_pictureviewport.moc"
