/*
 * Tests the generated help picture and the widget screenshots. The first class writes pictures
 * with generateHelpImg() and reads them back to check format, size and colours; the second covers
 * the choice of the area to capture, its grabbing, and the saving and clean-up of files. The theme
 * source and the framebuffer reader are set through free functions and outlast a call, so the
 * tests that install them put them back at their end. savesAndCleans() must make the first
 * successful save of the process, because that save triggers the clean-up it checks.
 */
#include "support/testsupport.h"
#include "utilities/helpimage.h"
#include "utilities/utilitiesprj.h"
#include "utilities/widgetscreenshot.h"

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QListWidget>
#include <QOpenGLWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TstHelpImage : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;

private slots:
    void sizes_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1") << 1.0 << QSize(880, 530);
        QTest::newRow("1.5") << 1.5 << QSize(1320, 795);
        // The base size 880 x 530 is scaled by the ratio and rounded: 530 * 0.75 = 397.5 gives
        // 398.
        QTest::newRow("0.75") << 0.75 << QSize(660, 398);
        QTest::newRow("0.5") << 0.5 << QSize(440, 265);
    }

    void sizes()
    {
        QFETCH(double, ratio);
        QFETCH(QSize, size);
        const QString path = m_tmp.filePath("Help.png"); // JPEG whatever the suffix
        QVERIFY(generateHelpImg(ratio, 0, path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // FF D8 is the marker that starts every JPEG stream.
        QVERIFY(f.read(2) == QByteArray("\xFF\xD8"));
        f.close();
        QImageReader reader(path);
        // The file is named .png but holds JPEG, so the reader must go by content and ignore the
        // suffix.
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.size(), size);
    }

    void themes()
    {
        // Only id 2 gives red and any other id green, so a red corner proves which id the
        // background asks for. That id is unrelated to the 2 passed to generateHelpImg() below,
        // which chooses the variant.
        setHelpImgThemeSource([](int id) { return id == 2 ? QColor(200, 30, 30) : QColor(0, 200, 0); },
                              [] { return false; });
        const QString light = m_tmp.filePath("light.jpg"), dark = m_tmp.filePath("dark.jpg");
        QVERIFY(generateHelpImg(1.0, 0, light));
        QVERIFY(generateHelpImg(1.0, 2, dark));
        const QImage a(light), b(dark);
        // The background follows the application's theme colour, the mock window the chosen variant.
        const QColor corner = a.pixelColor(2, 2);
        // JPEG is lossy, so colours are compared with a tolerance: a red value from 189 to 211
        // passes.
        QVERIFY(qAbs(corner.red() - 200) < 12 && corner.green() < 50);
        QVERIFY(qAbs(b.pixelColor(2, 2).red() - 200) < 12);
        // Column 440 is the middle of the 880 pixel wide picture, inside the mock window; the
        // light variant must be brighter there by more than 60 grey levels.
        QVERIFY(qGray(a.pixel(440, 150)) > qGray(b.pixel(440, 150)) + 60);
        setHelpImgThemeSource({}, {});
    }

    // Missing folders are not created for the caller; the call just returns false.
    void unwritable() { QVERIFY(!generateHelpImg(1.0, 0, m_tmp.filePath("missing/folder/Help.jpg"))); }
};

class TstScreenshots : public QObject {
    Q_OBJECT
private slots:
    void failures()
    {
        QString error = "stale";
        QVERIFY(saveWidgetScreenshot(nullptr, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Screenshot target widget is null"));
        // Not null, but without any area: a width of 0 is enough for the refusal.
        QWidget empty;
        empty.resize(0, 10);
        QVERIFY(saveWidgetScreenshot(&empty, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Screenshot target widget has zero size"));
        // The error pointer is optional, even on a failing call.
        QVERIFY(saveWidgetScreenshot(nullptr, nullptr).isEmpty());
    }

    void targetChoice()
    {
        QWidget viewer;
        auto* layout = new QHBoxLayout(&viewer);
        auto* side = new QListWidget;
        side->setFixedWidth(500); // a fixed-width side panel, larger than the main area
        auto* main = new QPlainTextEdit;
        layout->addWidget(side);
        layout->addWidget(main);
        viewer.resize(900, 600);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        // Of the 900 pixels the side panel takes 500, so the editor gets less than 400 and still
        // wins, because its width is not fixed. The result is the viewport, not the scroll area
        // around it.
        QCOMPARE(pickCaptureTarget(&viewer), main->viewport());

        main->setFixedWidth(300); // now every area is fixed: the largest wins
        QCOMPARE(pickCaptureTarget(&viewer), side->viewport());

        // A widget without any scroll area inside is its own target.
        QWidget plain;
        plain.resize(50, 50);
        plain.show();
        QCOMPARE(pickCaptureTarget(&plain), &plain);
        // Both ends are the same widget, so nothing lies between them and the fixed width of main
        // itself does not count.
        QVERIFY(!hasFixedWidthBetween(main->viewport(), main->viewport()));
    }

    void graphicsViewIsRendered()
    {
        // The 10 x 10 scene is centred in a view of 200 x 120, so the corner pixel checked below
        // lies outside it and shows the fill colour.
        QGraphicsScene scene(0, 0, 10, 10);
        scene.addRect(0, 0, 10, 10, QPen(Qt::NoPen), QBrush(Qt::white));
        QGraphicsView view(&scene);
        view.resize(200, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPixmap pm = grabWidgetImage(pickCaptureTarget(&view));
        QCOMPARE(pm.size(), view.viewport()->size());
        const QImage img = pm.toImage();
        QCOMPARE(img.pixelColor(1, 1), QColor(Qt::black)); // not covered by the scene
    }

    // OpenGL views are read through the reader their family installs; without one, or for a view that is not shown,
    // the widget is grabbed as it stands. Nothing is shown: not every platform here can show an OpenGL view.
    void openGLViewsAreReadThroughTheInstalledReader()
    {
        // Static, so that the lambda can write to it without a capture.
        static QWidget* readFrom = nullptr;
        const auto reader = [](QWidget* gl) {
            readFrom = gl;
            // 7 x 5 differs from the view's 60 x 40, so the size alone tells whether the picture
            // came from the reader or from a plain grab.
            QImage marked(7, 5, QImage::Format_RGB32);
            marked.fill(Qt::red);
            return marked;
        };
        QWidget window;
        window.resize(120, 80);
        auto* gl = new QOpenGLWidget(&window);
        gl->setGeometry(10, 10, 60, 40);

        setFramebufferReader(nullptr);
        QCOMPARE(grabWidgetImage(gl).size(), gl->size());

        setFramebufferReader(reader);
        const QImage img = grabWidgetImage(gl).toImage();
        QCOMPARE(img.size(), QSize(7, 5));
        QCOMPARE(img.pixelColor(3, 2), QColor(Qt::red));
        QCOMPARE(readFrom, gl);

        // Cleared so that the next check proves the reader was not called again.
        readFrom = nullptr;
        QCOMPARE(grabWidgetImage(&window).size(), window.size()); // its OpenGL child is not visible
        QCOMPARE(readFrom, nullptr);
        setFramebufferReader(nullptr);
    }

    void savesAndCleans()
    {
        QPlainTextEdit edit;
        edit.resize(200, 100);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const QString dir = getScreenshotDirPath();
        QVERIFY(dir.startsWith(getTempDirPath()) && dir.endsWith("screenshot/"));
        // Creates the screenshot folder along with sub; makeOld() needs both, as opening a file
        // creates no folders.
        QVERIFY(QDir().mkpath(dir + "sub"));

        auto makeOld = [](const QString& path, int hours) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("x");
            // Flushed before the time is set: a buffered write reaching the file later would make
            // it new again.
            f.flush();
            f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hours), QFileDevice::FileModificationTime);
        };
        // 25 and 23 hours lie on either side of the age limit. The hidden file and the one in sub
        // are as old as this one, but the clean-up leaves them alone.
        makeOld(dir + "old.png", 25);
        makeOld(dir + "recent.png", 23);
        makeOld(dir + ".hidden.png", 25);
        makeOld(dir + "sub/deep.png", 25);

        QString error;
        const QString first = saveWidgetScreenshot(&edit, &error);
        QVERIFY2(!first.isEmpty(), qPrintable(error));
        // The name is a random-looking UUID in lower case without braces, so two saves get
        // different names.
        QVERIFY(QFileInfo(first).fileName().contains(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                                                        "[0-9a-f]{4}-[0-9a-f]{12}\\.png$")));
        QVERIFY(!QImage(first).isNull());
        // The first save of the run cleaned up.
        QVERIFY(!QFile::exists(dir + "old.png"));
        QVERIFY(QFile::exists(dir + "recent.png"));
        QVERIFY(QFile::exists(dir + ".hidden.png"));
        QVERIFY(QFile::exists(dir + "sub/deep.png"));

        makeOld(dir + "old2.png", 25);
        const QString second = saveWidgetScreenshot(&edit, &error);
        QVERIFY(!second.isEmpty() && second != first);
        QVERIFY(QFile::exists(dir + "old2.png")); // only after the first save
        // A direct call cleans at once, whether or not a save has already done so in this run; the
        // fresh screenshot stays.
        cleanOldScreenshots();
        QVERIFY(!QFile::exists(dir + "old2.png"));
        QVERIFY(QFile::exists(first));
    }
};

GLIM_TEST_CLASS(TstHelpImage)
GLIM_TEST_CLASS(TstScreenshots)
#include "tst_pictures.moc"
