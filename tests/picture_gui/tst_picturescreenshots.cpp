// The picture viewer as a user sees it in a preview window, light and dark: a photo after both passes, an animated
// GIF, an icon file with several images, an SVG drawing zoomed in, and a photo at actual size with its minimap.
// The pictures go to build/screenshots/picture-*.png for a look by eye; the checks are what a picture shows at once.

#include "picture/picturefixtures.h"
#include "picturegui.h"

#include "framework/viewevent.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "viewers/picture/gif/imageview4animated.h"
#include "viewers/picture/imageviewer.h"
#include "viewers/picture/minimap4img.h"
#include "viewers/picture/raster/imageview4raster.h"
#include "viewers/picture/svg/imageview4svg.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QSet>
#include <QStyleFactory>
#include <QtTest>

namespace {

// A photo-like JPEG: sky, hills and a sun, large enough for the two passes.
QByteArray photoJpeg()
{
    QImage img(3000, 2000, QImage::Format_RGB32);
    QPainter p(&img);
    // The gradient stops at y 1300 and Qt pads with its last colour below that. Both hills begin
    // higher, at 1100 and 1250.
    QLinearGradient sky(0, 0, 0, 1300);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(230, 170, 120));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(250, 220, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(2100, 700), 260, 260);
    p.setBrush(QColor(40, 90, 50));
    // The rectangle runs past the left and bottom edges (1100 + 1800 = 2900 on a picture 2000
    // high), so only the ellipse's upper arc shows, as a hill.
    p.drawEllipse(QRect(-800, 1100, 2800, 1800));
    p.setBrush(QColor(60, 120, 60));
    p.drawEllipse(QRect(1000, 1250, 3000, 1800));
    p.end();
    return picfix::encode(img, "jpg", 90);
}

// A bouncing ball in 16 frames, written through giflib with a 4-colour palette.
QByteArray ballGif()
{
    QList<picfix::GifFrameSpec> frames;
    for (int i = 0; i < 16; ++i) {
        picfix::GifFrameSpec f;
        f.rect = QRect(0, 0, 160, 120);
        f.delayCs = 6;
        QList<quint8> px(160 * 120, 0);
        // The ball moves right by 8 a frame, from x 20 to 140, while its centre falls from y 20 to
        // 100 at frame 8 and climbs back to 30 at frame 15. Its radius is 15 (225 squared), so it
        // stays inside the 160 x 120 frame and at frame 8 overlaps the ground, which starts at y
        // 111.
        const int cx = 20 + i * 8, cy = 100 - std::abs(8 - i) * 10;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 225)
                    px[y * 160 + x] = 1;
                else if (y > 110)
                    px[y * 160 + x] = 2;
        f.pixels = px;
        frames << f;
    }
    return picfix::makeGif(160, 120, frames, 0);
}

QByteArray iconFile()
{
    QList<picfix::IcoEntrySpec> entries;
    for (int side : {16, 32, 48, 64}) {
        QImage img(side, side, QImage::Format_ARGB32);
        // A new QImage holds uninitialised memory; the fill gives the corners outside the disc a
        // defined, transparent value.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(220, 80, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(side * 0.4, side * 0.25, side * 0.2, side * 0.5));
        p.end();
        // The side is narrowed to a byte, which holds at most 255. The largest here is 64; a side
        // of 256 would wrap to 0.
        entries << picfix::IcoEntrySpec{img, quint8(side), quint8(side)};
    }
    return picfix::makeIco(entries);
}

// Prefers an installed icon and writes its own small drawing only where that is absent, so the SVG
// shots can differ between machines.
QString svgPath()
{
    const QString system = QStringLiteral("/usr/share/icons/hicolor/scalable/apps/org.fontforge.FontForge.svg");
    if (QFileInfo::exists(system))
        return system;
    return picgui::writeFile(
        "drawing.svg",
        "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><circle cx='32' cy='32' r='28' "
        "fill='#3a7' stroke='#153' stroke-width='3'/><text x='32' y='40' font-size='20' text-anchor='middle'>SVG</text>"
        "</svg>");
}

} // namespace

// Each row opens its own host and viewer, but style, palette and theme belong to the whole
// application: they are set up once, switched by each row and put back at the end.
class PictureScreenshotsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        picgui::settings()->setIni(QStringLiteral("Image/show_minimap"), true);
        QFontDatabase::addApplicationFont(app_theme::iconFontPath());
        // The style is remembered by name, not by pointer, because setStyle() deletes the style it
        // replaces.
        m_styleName = QApplication::style()->name();
        m_palette = QApplication::palette();
        m_style = new MaterialStyle();
        QApplication::setStyle(m_style);
    }
    void cleanupTestCase()
    {
        // This deletes the MaterialStyle, so m_style must not be used afterwards. The palette
        // follows the style because changing the style resets the palette.
        QApplication::setStyle(QStyleFactory::create(m_styleName));
        QApplication::setPalette(m_palette);
        app_theme::setCurrentTheme(0);
    }

    void shots_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("theme");
        for (const char* kind : {"photo", "gif", "ico", "svg-zoomed", "minimap"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 light").arg(kind))) << QString::fromLatin1(kind) << 0;
            QTest::newRow(qPrintable(QStringLiteral("%1 dark").arg(kind))) << QString::fromLatin1(kind) << 1;
        }
    }
    void shots()
    {
        QFETCH(QString, kind);
        QFETCH(int, theme);
        // The theme is in place before the viewer is built. The same number, 0 for light and 1 for
        // dark, goes to the style, the application theme and the viewer.
        m_style->applyTheme(MaterialStyle::Theme(theme));
        app_theme::setCurrentTheme(theme);
        QString path;
        if (kind == QLatin1String("photo") || kind == QLatin1String("minimap"))
            path = picgui::writeFile("photo.jpg", photoJpeg());
        else if (kind == QLatin1String("gif"))
            path = picgui::writeFile("ball.gif", ballGif());
        else if (kind == QLatin1String("ico"))
            path = picgui::writeFile("icons.ico", iconFile());
        else
            path = svgPath();

        picgui::Host host;
        auto* viewer = host.open<ImageViewer>(path, theme, QSize(900, 640));
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // Waits for any report, not just success, so a failed load (state 2) fails at the next
        // line instead of using up the 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(host.lastState() != 0, 30000);
        QCOMPARE(host.lastState(), 1);
        // The event lives on the stack, so it must be sent, not posted: postEvent() would take
        // ownership of it.
        ViewEvent postLoaded(ViewEvent::CT_PostLoaded, {});
        QCoreApplication::sendEvent(viewer, &postLoaded);
        ImageView* view = viewer->view();
        if (auto* raster = qobject_cast<ImageView4Raster*>(view))
            QTRY_VERIFY_WITH_TIMEOUT(raster->isFullLoaded(), 30000);
        // The window has its final size now: a fit mode fits the real viewport, as after the window's resize.
        if (view->isFitMode() && kind != QLatin1String("ico"))
            view->reapplyZoom(true);
        // Zooming starts from the window fit, so the three steps have a known base. The render
        // runs apart from the zoom; the shot has to wait until the rendered scale matches the zoom
        // ratio.
        if (kind == QLatin1String("svg-zoomed")) {
            view->onFitWindow();
            for (int i = 0; i < 3; ++i)
                view->onZoomIn();
            auto* svg = qobject_cast<ImageView4SVG*>(view);
            QVERIFY(svg);
            QTRY_VERIFY_WITH_TIMEOUT(!svg->svgItem()->isRenderBusy() &&
                                         qFuzzyCompare(svg->svgItem()->renderedScale(), view->zoomRatio()),
                                     30000);
        }
        if (kind == QLatin1String("minimap")) {
            // At 3000 x 2000 the photo far exceeds the 900 x 640 viewer.
            view->onActualSize();
            QTRY_COMPARE_WITH_TIMEOUT(view->getShowingSize(), QSize(3000, 2000), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(view->minimap() && view->minimap()->isVisible(), 30000);
            // The fade-in has ended.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->minimap()->graphicsEffect());
                    return !effect || effect->opacity() >= 1.0;
                }(),
                10000);
        }
        if (kind == QLatin1String("gif")) {
            auto* anim = qobject_cast<ImageView4Animated*>(view);
            QVERIFY(anim);
            // togglePlay() only flips the state, so playback must already be running; called
            // earlier, it could start the animation instead of stopping it.
            QTRY_VERIFY_WITH_TIMEOUT(anim->isMultiFrame() && anim->isPlaying(), 20000);
            anim->togglePlay(); // a still frame for the picture
            // A width above 160 shows that the frame is enlarged beyond its own size.
            QTRY_VERIFY_WITH_TIMEOUT(!anim->isScaleBusy() && anim->getShowingSize().width() > 160, 10000);
        }
        const QImage shot = host.window.grab().toImage();
        const QString dir = glimtest::buildDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        QVERIFY(shot.save(QStringLiteral("%1/picture-%2-%3.png").arg(dir, kind, theme ? "dark" : "light")));
        // The picture is drawn: the view's area holds many colours, not a plain background.
        const QRect area(view->mapTo(&host.window, QPoint(0, 0)), view->size());
        // Sampling every seventh pixel both ways keeps this quick: at most about 129 x 92 points
        // for a 900 x 640 view.
        QSet<QRgb> colours;
        for (int y = area.top(); y < area.bottom(); y += 7)
            for (int x = area.left(); x < area.right(); x += 7)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
    }

private:
    QString m_styleName;
    QPalette m_palette;
    // Owned by QApplication once passed to setStyle(), so the test never deletes it.
    MaterialStyle* m_style = nullptr;
};

GLIM_TEST_CLASS(PictureScreenshotsTest)
#include "tst_picturescreenshots.moc"
