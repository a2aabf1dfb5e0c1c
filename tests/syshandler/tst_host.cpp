// The shell viewer hosting a fake preview handler from the factory table, and its thumbnail fallback over a
// thumbnailer entry written by the test.
#include "syshandlerfixture.h"

#include "framework/viewercontext.h"
#include "platform/placeholder.h"
#include "platform/thumbnails.h"
#include "viewers/syshandler/syshandlerthumb.h"
#include "viewers/syshandler/syshandlerviewer.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace com = glim::platform::com;

namespace {

shtest::FakeHandler* g_lastFake = nullptr;

struct Shown {
    std::unique_ptr<ViewerContext> context;
    std::unique_ptr<QWidget> window;
    SysHandlerViewer* viewer = nullptr;
    std::unique_ptr<QSignalSpy> spy;
    QHBoxLayout* bar = nullptr;
};

std::unique_ptr<Shown> show(const QString& path)
{
    auto s = std::make_unique<Shown>();
    QVariantMap props;
    props.insert(QStringLiteral("size_min_viewer"), QSize(300, 200));
    s->context =
        std::make_unique<ViewerContext>(path, QFileInfo(path).suffix(), QStringLiteral("Plugin_System"), 0, 1.5, props);
    s->window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(s->window.get());
    s->viewer = new SysHandlerViewer(s->window.get());
    layout->addWidget(s->viewer);
    s->bar = new QHBoxLayout;
    layout->addLayout(s->bar);
    s->spy = std::make_unique<QSignalSpy>(s->viewer, &ViewerBase::sigCommand);
    s->window->resize(640, 480);
    s->window->show();
    attachViewerContext(s->viewer, s->bar, s->context.get());
    return s;
}

// The VCT_StateChange values reported so far, after the host's own "loading".
QList<int> states(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& args : spy) {
        if (args.at(0).toInt() == VCT_StateChange)
            out << args.at(1).toInt();
    }
    return out;
}

int hideRequests(const QSignalSpy& spy)
{
    int n = 0;
    for (const QList<QVariant>& args : spy)
        n += args.at(0).toInt() == VCT_HideWindow;
    return n;
}

QString writePng(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    return image.save(path, "PNG") ? path : QString();
}

} // namespace

class HostTest : public QObject {
    Q_OBJECT
    QString m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(shtest::settings());
        m_dir = glimtest::privateRoot() + QStringLiteral("/host");
        QVERIFY(QDir().mkpath(m_dir + "/thumbnailers"));
        // A thumbnailer that hands back the picture itself, and one that never ends.
        QFile copy(m_dir + "/thumbnailers/copy.thumbnailer");
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(
            "[Thumbnailer Entry]\nTryExec=/usr/bin/cp\nExec=/usr/bin/cp %i %o\nMimeType=image/x-tga; image/png;\n");
        copy.close();
        QFile hang(m_dir + "/thumbnailers/hang.thumbnailer");
        QVERIFY(hang.open(QIODevice::WriteOnly));
        hang.write("[Thumbnailer Entry]\nTryExec=/usr/bin/sleep\nExec=/usr/bin/sleep 120\nMimeType=image/bmp;\n");
        hang.close();
        glim::platform::setThumbnailerFolders({m_dir + "/thumbnailers"});

        com::registerClassFactory(shtest::fakeClsid(), []() -> com::IUnknown* {
            auto* fake = new shtest::FakeHandler;
            g_lastFake = fake;
            return static_cast<com::IPreviewHandler*>(fake);
        });
        shtest::clearHkcr();
        shtest::setHkcrDefault(".fakedoc\\ShellEx\\{8895b1c6-b41f-4c1c-a562-0d564250836f}",
                               shtest::fakeClsid().toString(QUuid::WithBraces));
        SysHandlerViewer::clearExtCache();
        QCOMPARE(SysHandlerViewer::handlerClsidForExt("fakedoc"), shtest::fakeClsid().toString(QUuid::WithBraces));
        QVERIFY(SysHandlerViewer::thumbnailOnlyExts().contains("png"));
        QVERIFY(SysHandlerViewer::thumbnailOnlyExts().contains("bmp"));
    }
    void init()
    {
        shtest::fakeLog().clear();
        shtest::fakeOptions() = {};
    }

    // A handler that starts: initialised with the file, given the site, white on black, a window and a preview;
    // resizes coalesce into one SetRect; the destructor unloads, clears the site, releases, then leaves the apartment.
    void handlerPreviewsAndIsReleasedInOrder()
    {
        QFile f(m_dir + "/a.fakedoc");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        auto s = show(f.fileName());
        QCOMPARE(states(*s->spy), (QList<int>{0, 1}));
        QCOMPARE(shtest::fakeLog().mid(0, 5), (QStringList{"Initialize a.fakedoc", "SetSite", "Background ffffff",
                                                           "Text 0", shtest::fakeLog().value(4)}));
        QVERIFY(shtest::fakeLog().value(4).startsWith("SetWindow"));
        QCOMPARE(shtest::fakeLog().value(5), QStringLiteral("DoPreview"));
        QCOMPARE(com::apartmentDepth(), 1);
        QCOMPARE(s->viewer->getPreferredSize(), QSize(1200, 900));

        shtest::fakeLog().clear();
        for (int i = 0; i < 10; ++i)
            s->window->resize(700 + i, 500);
        QTRY_VERIFY_WITH_TIMEOUT(shtest::fakeLog().filter("SetRect").size() == 1, 10000);

        // Keys inside the handler reach the viewer as a hide request through the frame site.
        auto* frame = static_cast<com::IPreviewHandlerFrame*>(g_lastFake->site());
        QVERIFY(frame);
        com::Msg esc{0, com::WM_KEYDOWN, quint64(com::VK_ESCAPE), 0};
        QCOMPARE(frame->TranslateAccelerator(&esc), com::S_OK);
        QTRY_COMPARE_WITH_TIMEOUT(hideRequests(*s->spy), 1, 10000);

        shtest::fakeLog().clear();
        delete s->viewer;
        QCOMPARE(shtest::fakeLog(), (QStringList{"Unload", "SetSite(null)", "deleted"}));
        QCOMPARE(com::apartmentDepth(), 0);
        QCOMPARE(shtest::fakeAlive().load(), 0);
    }

    // Accelerator commands at the host window: identifiers 1 and 2 from a menu or an accelerator hide the preview,
    // identifier 3 (the trigger key) and other sources do not (a stray request would be counted before the last one).
    void hostWindowCommands()
    {
        QFile f(m_dir + "/c.fakedoc");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        auto s = show(f.fileName());
        QCOMPARE(states(*s->spy), (QList<int>{0, 1}));
        const QList<QWidget*> children = s->viewer->findChildren<QWidget*>();
        QCOMPARE(children.size(), 1);
        QWidget* host = children.first();
        struct Access : QWidget {
            using QWidget::nativeEvent;
        };
        bool (QWidget::*nativeEvent)(const QByteArray&, void*, qintptr*) = &Access::nativeEvent;
        const struct {
            quint64 wParam;
            bool handled;
        } rows[] = {{1, true}, {(1u << 16) | 3, false}, {(2u << 16) | 1, false}, {(1u << 16) | 2, true}};
        int expected = 0;
        for (const auto& row : rows) {
            com::Msg msg{0, com::WM_COMMAND, row.wParam, 0};
            qintptr result = -1;
            QCOMPARE((host->*nativeEvent)("glim_com_msg", &msg, &result), row.handled);
            expected += row.handled;
            QTRY_COMPARE_WITH_TIMEOUT(hideRequests(*s->spy), expected, 10000);
        }
        delete s->viewer;
    }

    // An online-only file is not read while cloud loading is off: failure at once, no apartment, no handler.
    void cloudPlaceholderRefused()
    {
        QFile f(m_dir + "/cloud.fakedoc");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        if (!glim::platform::setPlaceholderAttribute(f.fileName(), true))
            QSKIP("no user extended attributes on this file system");
        shtest::settings()->setIni(QStringLiteral("Others/load_cloud_files"), false);
        {
            auto s = show(f.fileName());
            QCOMPARE(states(*s->spy), (QList<int>{0, 2}));
            QCOMPARE(com::apartmentDepth(), 0);
            QVERIFY(shtest::fakeLog().isEmpty());
        }
        shtest::settings()->setIni(QStringLiteral("Others/load_cloud_files"), true);
        auto s = show(f.fileName());
        QCOMPARE(states(*s->spy), (QList<int>{0, 1}));
        delete s->viewer;
        shtest::settings()->setIni(QStringLiteral("Others/load_cloud_files"), false);
    }

    // DoPreview fails: the handler and host go, and the thumbnail fallback reports (no thumbnailer here: failure).
    void failedPreviewFallsBack()
    {
        shtest::fakeOptions().failDoPreview = true;
        auto s = show(m_dir + "/b.fakedoc");
        QTRY_COMPARE_WITH_TIMEOUT(states(*s->spy), (QList<int>{0, 0, 2}), 15000);
        QCOMPARE(shtest::fakeAlive().load(), 0);
        QVERIFY(s->viewer->findChildren<QWidget*>().isEmpty());
        delete s->viewer;
        QCOMPARE(com::apartmentDepth(), 0);
    }

    // A thumbnail-only suffix goes straight to the fallback, without an apartment on this thread; four fetches in
    // flight refuse a fifth at once.
    void thumbnailFallbackAndSlots()
    {
        const QString png = writePng(m_dir + "/pic.png", QSize(64, 48));
        QVERIFY(!png.isEmpty());
        std::vector<std::shared_ptr<syshandler_thumb::ThumbSlot>> taken;
        for (int i = 0; i < 4; ++i)
            taken.push_back(syshandler_thumb::tryAcquireSlot());
        QVERIFY(taken.back());
        QVERIFY(!syshandler_thumb::tryAcquireSlot());
        {
            auto s = show(png);
            QCOMPARE(states(*s->spy), (QList<int>{0, 2}));
        }
        taken.front()->release();
        taken.front()->release(); // a second release gives nothing back
        QCOMPARE(syshandler_thumb::slotsInFlight(), 3);
        taken.clear();
        QCOMPARE(syshandler_thumb::slotsInFlight(), 0);

        auto s = show(png);
        QCOMPARE(com::apartmentDepth(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(states(*s->spy), (QList<int>{0, 0, 1}), 15000);
        QCOMPARE(syshandler_thumb::slotsInFlight(), 0);
        // 64x48 plus a margin of round(6 x 1.5) = 9 on each side, at least the minimum 300x200.
        QCOMPARE(s->viewer->getPreferredSize(), QSize(300, 200));
        const QImage shot = s->window->grab().toImage();
        QVERIFY(shot.pixelColor(s->viewer->geometry().center()) == QColor(200, 40, 40));
    }

    // A thumbnailer that hangs: failure at the time-out with the slot free at once, and the worker ends soon after
    // (its program is killed), so hung fetches can't pile up threads.
    void hungThumbnailerEnds()
    {
        const QString bmp = m_dir + "/hang.bmp";
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(bmp, "BMP"));
        auto s = show(bmp);
        QTRY_COMPARE_WITH_TIMEOUT(states(*s->spy), (QList<int>{0, 0, 2}), 20000);
        QCOMPARE(syshandler_thumb::slotsInFlight(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(syshandler_thumb::fetchWorkersRunning(), 0, 15000);
    }

    // Destroying the viewer during a fetch frees the slot and delivers nothing.
    void destroyedDuringFetch()
    {
        const QString bmp = m_dir + "/hang2.bmp";
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::green);
        QVERIFY(image.save(bmp, "BMP"));
        auto s = show(bmp);
        QCOMPARE(syshandler_thumb::slotsInFlight(), 1);
        delete s->viewer;
        QCOMPARE(syshandler_thumb::slotsInFlight(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(syshandler_thumb::fetchWorkersRunning(), 0, 15000);
    }

    void fitRect_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("smaller, centred") << QSize(10, 10) << QRect(0, 0, 21, 21) << QRect(5, 5, 10, 10);
        QTest::newRow("larger, scaled down") << QSize(200, 100) << QRect(10, 10, 100, 100) << QRect(10, 35, 100, 50);
        QTest::newRow("empty image") << QSize(0, 5) << QRect(0, 0, 10, 10) << QRect();
        QTest::newRow("empty area") << QSize(5, 5) << QRect(0, 0, 0, 10) << QRect();
    }
    void fitRect()
    {
        QFETCH(QSize, image);
        QFETCH(QRect, area);
        QFETCH(QRect, expected);
        QCOMPARE(syshandler_thumb::fitRectCentered(image, area), expected);
    }

    void alphaAndPadding()
    {
        QImage clear(4, 4, QImage::Format_ARGB32);
        clear.fill(qRgba(10, 20, 30, 0));
        QVERIFY(syshandler_thumb::isAlphaAllZero(clear));
        clear.setPixel(3, 3, qRgba(1, 1, 1, 1));
        QVERIFY(!syshandler_thumb::isAlphaAllZero(clear));
        QVERIFY(!syshandler_thumb::isAlphaAllZero(QImage(4, 4, QImage::Format_RGB888)));
        QCOMPARE(syshandler_thumb::paddedSize(QSize(100, 50), 9, QSize(150, 10)), QSize(150, 68));
    }
};

GLIM_TEST_CLASS(HostTest)
#include "tst_host.moc"
