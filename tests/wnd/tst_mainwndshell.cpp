// One preview window: resolution through jobs with tokens (late and stale results dropped), declined and failed
// requests, discarding a window that never showed anything; the frame's hit test driving move and resize by hand
// (no window manager offscreen); z-order flags, full screen, the system notifications and the focus hot key.
#include "framework/resolvers/pathrequest.h"
#include "framework/resolvers/pathresolverregistry.h"
#include "framework/viewerbase.h"
#include "framework/viewermanager.h"
#include "platform/qtmessagewindow.h"
#include "settings/settingshelper.h"
#include "support/flush.h"
#include "support/testsupport.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/borderless/borderlessmid.h"
#include "windows/mainwnd.h"
#include "windows/mainwndshell.h"
#include "windows/wndmanager.h"
#include "windows/wndoptions.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

const QString kScheme = QStringLiteral("wndtest");

// A job the test finishes by hand.
class ManualJob : public PathResolveJob {
public:
    static QList<QPointer<ManualJob>>& all()
    {
        static QList<QPointer<ManualJob>> jobs;
        return jobs;
    }
    explicit ManualJob(const PathRequest& r) : request(r) { all().append(this); }
    QString id() const override { return QStringLiteral("manual"); }
    void start() override { started = true; }
    void cancel() override { cancelled = true; }
    ResolvedPath result() override { return stored; }
    void finish(const ResolvedPath& r)
    {
        stored = r;
        emit finished();
    }
    PathRequest request;
    ResolvedPath stored;
    bool started = false;
    bool cancelled = false;
};

class ManualResolver : public PathResolver {
public:
    int priority() const override { return 100; }
    QString id() const override { return QStringLiteral("manual"); }
    QStringList schemes() const override { return {kScheme}; }
    bool canResolve(const PathRequest& r) const override { return r.scheme == kScheme; }
    bool needsJob(const PathRequest&) const override { return true; }
    ResolvedPath resolveNow(const PathRequest&) const override { return {}; }
    std::unique_ptr<PathResolveJob> createJob(const PathRequest& r) const override
    {
        return std::make_unique<ManualJob>(r);
    }
};

ResolvedPath usable(const QString& request, const QString& local)
{
    ResolvedPath r;
    r.requestText = request;
    r.localFilePath = local;
    r.resolverId = QStringLiteral("manual");
    return r;
}

ResolvedPath declined(const QString& request, const QString& message)
{
    ResolvedPath r;
    r.requestText = request;
    r.resolverId = QStringLiteral("manual");
    r.diagnostics.insert(QStringLiteral("resolver.ignored"), true);
    r.diagnostics.insert(QStringLiteral("resolver.message"), message);
    return r;
}

ResolvedPath failed(const QString& request, const QString& error)
{
    ResolvedPath r;
    r.requestText = request;
    r.resolverId = QStringLiteral("manual");
    if (!error.isEmpty())
        r.diagnostics.insert(QStringLiteral("resolver.error"), error);
    return r;
}

// A viewer that loads only when told to, and asks for a size larger than the default window.
class SizedViewer : public ViewerBase {
public:
    static QPointer<SizedViewer>& last()
    {
        static QPointer<SizedViewer> viewer;
        return viewer;
    }
    SizedViewer() { last() = this; }
    QString getViewerName() override { return QStringLiteral("Sized"); }
    QSize getPreferredSize() override { return m_size; }
    void loadImpl(QBoxLayout* content, QHBoxLayout*) override { content->addWidget(new QLabel(QStringLiteral("x"))); }
    // Still loading, the size it will ask for already known (or, without `final`, only a passing guess).
    void tellSize(bool final)
    {
        m_size = QSize(760, 560);
        setProperty("glim_preferred_size_final", final);
        emit sigCommand(VCT_StateChange, int(VCV_Loading));
    }
    void loaded()
    {
        m_size = QSize(760, 560);
        emit sigCommand(VCT_StateChange, int(VCV_Loaded));
    }

private:
    QSize m_size;
};

// Counts the times a widget was shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        shows += e->type() == QEvent::Show;
        return false;
    }
};

ManualJob* lastJob()
{
    return ManualJob::all().isEmpty() ? nullptr : ManualJob::all().last().data();
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TstMainWndShell : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // A file the sized test viewer takes ("<name>.sized"); empty when it could not be written.
    QString sizedFile(const QString& name) const
    {
        const QString file = m_dir.path() + "/" + name + ".sized";
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1 ? file : QString();
    }
    QString m_file;
    std::unique_ptr<ViewerManager> m_viewers;

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        PathResolverRegistry::instance().registerResolver(std::make_unique<ManualResolver>());
        m_viewers = std::make_unique<ViewerManager>(nullptr);
        ViewerDescriptor d{{"name", QStringLiteral("Sized")},
                           {"extensions", QStringList{QStringLiteral("sized")}},
                           {"__priority", 1},
                           {"__internal", false}};
        ViewerFactory factory;
        factory.create = [](QWidget*) -> ViewerBase* { return new SizedViewer(); };
        QVERIFY(ViewerManager::registerViewerStatic(d, factory));
        m_file = m_dir.path() + "/local.txt";
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("local\n");
    }
    void cleanup() { flushDeletes(); }

    void jobResultLoadsIntoTheShownWindow()
    {
        WndManager m;
        MainWndShell* w = m.mainWnd();
        const QString request = kScheme + "://one";
        m.show(request, 1);
        // Shown at once with the loading page while the job runs.
        QVERIFY(w->isWndVisible());
        QVERIFY(w->isShowingLoadingPage());
        QCOMPARE(w->pendingPath(), request);
        QCOMPARE(w->resolveToken(), quint64(1));
        ManualJob* job = lastJob();
        QVERIFY(job && job->started);
        // A second trigger for the target being resolved hides the window (and drops the job).
        WndManager m2;
        Q_UNUSED(m2);
        QVERIFY(isShowingPath(w, request));
        job->finish(usable(request, m_file));
        QVERIFY(!w->hasResolveJob());
        QVERIFY(w->pendingPath().isEmpty());
        QCOMPARE(w->currentPage(), static_cast<QWidget*>(w->mainWnd()));
        QCOMPARE(w->wndOptions()->path(), m_file);
        QCOMPARE(w->wndOptions()->requestedPath(), request);
        m.show(request, 1);
        QVERIFY(!w->isWndVisible());
    }

    void lateResultsOfAnAbandonedRequestAreDropped()
    {
        WndManager m;
        MainWndShell* w = m.mainWnd();
        w->loadPath(kScheme + "://first");
        QPointer<ManualJob> first = lastJob();
        const quint64 t0 = w->resolveToken();
        w->loadPath(kScheme + "://second");
        QPointer<ManualJob> second = lastJob();
        QVERIFY(first && second && first != second);
        QVERIFY(first->cancelled);
        QCOMPARE(w->resolveToken(), t0 + 2);
        QCOMPARE(w->pendingPath(), kScheme + "://second");
        // The abandoned job still reports: ignored.
        first->finish(usable(kScheme + "://first", m_file));
        QVERIFY(w->wndOptions()->path().isEmpty());
        QVERIFY(w->isShowingLoadingPage());
        flushDeletes();
        QVERIFY(!first);
        // A request that resolves at once replaces the loading page and cancels the job.
        w->loadPath(m_file);
        QVERIFY(second->cancelled);
        QVERIFY(!w->hasResolveJob());
        QCOMPARE(w->currentPage(), static_cast<QWidget*>(w->mainWnd()));
        QCOMPARE(w->wndOptions()->path(), m_file);
        w->hideWnd(false);
    }

    void declinedAndFailedRequests()
    {
        WndManager m;
        MainWndShell* w = m.mainWnd();
        // Declined while the window was hidden: shown for the wait, then given up without a message.
        QSignalSpy hidden(w, &MainWndShell::sigAfterHidden);
        w->loadPath(kScheme + "://archive/folder/");
        QVERIFY(w->isWndVisible());
        lastJob()->finish(declined(kScheme + "://archive/folder/", "a folder"));
        QVERIFY(!w->isWndVisible());
        QCOMPARE(hidden.count(), 1);
        // Declined while visible: the message page.
        w->loadPath(m_file);
        QTRY_VERIFY(w->isWndVisible());
        w->loadPath(kScheme + "://archive/folder/");
        lastJob()->finish(declined(kScheme + "://archive/folder/", "a folder"));
        QVERIFY(w->isWndVisible());
        QVERIFY(w->isShowingMessagePage());
        QCOMPARE(w->messageText(), QString("a folder"));
        w->hideWnd(false);
        // Failed: the error (or the fixed text) on the message page of a shown window; the request stays pending.
        w->loadPath(kScheme + "://broken");
        lastJob()->finish(failed(kScheme + "://broken", QString()));
        QVERIFY(w->isWndVisible());
        QVERIFY(w->isShowingMessagePage());
        QCOMPARE(w->messageText(), QString("Failed to resolve path"));
        QCOMPARE(w->pendingPath(), kScheme + "://broken");
        // So a second trigger on it hides the window.
        m.show(kScheme + "://broken", 1);
        QVERIFY(!w->isWndVisible());
    }

    // The message page has no title bar: Esc and Ctrl+W close the window from it, as they do from a viewer.
    void messagePageClosesByKey_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Esc") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(QStringLiteral("Ctrl+W"));
    }
    void messagePageClosesByKey()
    {
        QFETCH(QKeySequence, keys);
        WndManager m;
        MainWndShell* w = m.mainWnd();
        w->loadPath(kScheme + "://broken");
        lastJob()->finish(failed(kScheme + "://broken", QStringLiteral("no such entry")));
        QVERIFY(w->isShowingMessagePage());
        QWidget* page = w->currentPage();
        QWidget* window = page->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keySequence(page, keys);
        QTRY_VERIFY(!w->isWndVisible());
    }

    void missingFiles()
    {
        WndManager m;
        MainWndShell* w = m.mainWnd();
        // Hidden window, missing plain file: nothing is shown.
        w->loadPath(m_dir.path() + "/gone.txt");
        QVERIFY(!w->isWndVisible());
        // Visible window: it stays as it was.
        w->loadPath(m_file);
        QVERIFY(w->isWndVisible());
        w->loadPath(m_dir.path() + "/gone.txt");
        QVERIFY(w->isWndVisible());
        QCOMPARE(w->wndOptions()->path(), m_file);
        w->hideWnd(false);
    }

    // Shown for a file, the window paints nothing while the load runs, and paints once the load has placed it; shown
    // with the loading page of a job, it paints at once.
    void theFirstFrameWaitsForThePlacedLoad()
    {
        WndManager m;
        MainWndShell* w = m.mainWnd();
        QWidget* host = w->midWidget();
        // What the window's updates are when a load starts (the viewer here is the property page, placed once the
        // file's start has told that no viewer takes it).
        QList<bool> atLoad;
        connect(w->mainWnd(), &MainWnd::sig2ExBe4Load, this, [&] { atLoad << host->updatesEnabled(); });
        QSignalSpy placed(w->mainWnd(), &MainWnd::sig2ExAfterLoaded);
        w->loadPath(m_file);
        QVERIFY(w->isWndVisible());
        QCOMPARE(atLoad, QList<bool>{false});
        QCOMPARE(placed.count(), 0);
        QVERIFY(!host->updatesEnabled());
        QTRY_COMPARE(placed.count(), 1);
        QVERIFY(host->updatesEnabled());
        // A load into the window already shown paints as it goes.
        w->loadPath(m_file);
        QCOMPARE(atLoad, (QList<bool>{false, true}));
        w->hideWnd(false);

        w->loadPath(kScheme + "://paint");
        QVERIFY(w->isWndVisible());
        QVERIFY(w->isShowingLoadingPage());
        QVERIFY(host->updatesEnabled());
        lastJob()->finish(usable(kScheme + "://paint", m_file));
        QVERIFY(host->updatesEnabled());
        w->hideWnd(false);
    }

    // Shown for a load, the window counts as shown at once but is mapped only with its first frame: when the load
    // ends, when the hold runs out, or never when it is hidden first. A focus asked for meanwhile comes with the map.
    void theWindowIsMappedWithItsFirstFrame_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("loaded") << "loaded";
        QTest::newRow("hold runs out") << "timeout";
        QTest::newRow("hidden first") << "hidden";
    }
    void theWindowIsMappedWithItsFirstFrame()
    {
        QFETCH(QString, end);
        const QString file = sizedFile("mapped");
        QVERIFY(!file.isEmpty());
        WndManager m;
        MainWndShell* w = m.mainWnd();
        QWidget* host = w->midWidget();
        ShowCounter counter(host);
        w->loadPath(file);
        QPointer<SizedViewer> viewer = SizedViewer::last();
        QVERIFY(viewer);
        QVERIFY(w->isWndVisible());
        QVERIFY(!host->isVisible());
        QVERIFY(!host->updatesEnabled());
        if (end == "loaded") {
            viewer->loaded();
            QVERIFY(host->isVisible());
        } else if (end == "timeout") {
            QTRY_VERIFY_WITH_TIMEOUT(host->isVisible(), 5000);
            QVERIFY(host->updatesEnabled());
            QVERIFY(w->isWndVisible());
            viewer->loaded();
            QVERIFY(host->isVisible());
        } else {
            w->hideWnd(false);
            QVERIFY(!w->isWndVisible());
            QVERIFY(host->updatesEnabled());
            QVERIFY(!host->isVisible());
            if (viewer)
                viewer->loaded();
            QVERIFY(!host->isVisible());
            QVERIFY(!w->isWndVisible());
            QCOMPARE(counter.shows, 0);
            return;
        }
        QCOMPARE(counter.shows, 1);
        QVERIFY(host->updatesEnabled());
        // Hidden, it leaves the screen.
        w->hideWnd(false);
        QVERIFY(!host->isVisible());
        QVERIFY(!w->isWndVisible());
    }

    // The load ends by placing the window, showing it and switching it to the viewer with its bars and title; the
    // first frame goes out from the event loop. Everything in the window must be laid out by then: a layout left to
    // the event loop can run after that frame and move the title and the buttons in the next one.
    void theWindowIsLaidOutWhenItIsMapped()
    {
        const QString file = sizedFile("laidout");
        QVERIFY(!file.isEmpty());
        WndManager m;
        MainWndShell* w = m.mainWnd();
        QWidget* host = w->midWidget();
        w->loadPath(file);
        QPointer<SizedViewer> viewer = SizedViewer::last();
        QVERIFY(viewer);
        const auto geometries = [host] {
            QList<std::pair<QString, QRect>> all{{host->metaObject()->className(), host->geometry()}};
            for (const QWidget* c : host->findChildren<QWidget*>()) {
                if (c->isVisibleTo(host))
                    all.append({QString::fromLatin1(c->metaObject()->className()) + u' ' + c->objectName(),
                                QRect(c->mapTo(host, QPoint(0, 0)), c->size())});
            }
            return all;
        };
        viewer->loaded();
        QVERIFY(host->isVisible());
        const auto atMap = geometries();
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(geometries(), atMap);
        w->hideWnd(false);
    }

    // A viewer that knows its size while it still loads has the window placed then, while the first frame is still
    // held; the loaded window is where and how large it is without the early size.
    void sizeKnownBeforeTheLoadEnds_data()
    {
        QTest::addColumn<bool>("told");
        QTest::addColumn<bool>("final");
        QTest::newRow("not told") << false << false;
        QTest::newRow("told, final") << true << true;
        QTest::newRow("told, only a guess") << true << false;
    }
    void sizeKnownBeforeTheLoadEnds()
    {
        QFETCH(bool, told);
        QFETCH(bool, final);
        const QString file = sizedFile("picture");
        QVERIFY(!file.isEmpty());
        WndManager m;
        MainWndShell* w = m.mainWnd();
        QWidget* host = w->midWidget();
        w->loadPath(file);
        QVERIFY(w->isWndVisible());
        QPointer<SizedViewer> viewer = SizedViewer::last();
        QVERIFY(viewer);
        QVERIFY(!host->updatesEnabled());
        const QRect before = w->getWndRect();
        if (told)
            viewer->tellSize(final);
        const QRect early = w->getWndRect();
        QVERIFY(!host->updatesEnabled());
        viewer->loaded();
        QVERIFY(host->updatesEnabled());
        const QRect loaded = w->getWndRect();
        QVERIFY(loaded.width() > before.width() && loaded.height() > before.height());
        QCOMPARE(early, told && final ? loaded : before);
        // The same load without the early size ends in the same place.
        w->hideWnd(false);
        w->loadPath(file);
        QVERIFY(SizedViewer::last() && SizedViewer::last() != viewer);
        SizedViewer::last()->loaded();
        QCOMPARE(w->getWndRect(), loaded);
        w->hideWnd(false);
    }

    void secondaryWindowGivesItselfUp()
    {
        WndManager m;
        m.createSeparatedWnd(kScheme + "://x/dir/");
        QPointer<MainWndShell> sep = m.windowsOf(WndCategory::Separated, false).value(0);
        QVERIFY(sep);
        QSignalSpy about(sep.data(), &MainWndShell::sigAbout2Hide);
        QSignalSpy after(sep.data(), &MainWndShell::sigAfterHidden);
        lastJob()->finish(declined(kScheme + "://x/dir/", "folder"));
        QCOMPARE(about.count(), 1);
        QCOMPARE(after.count(), 1);
        QCOMPARE(m.subWndCount(), quint16(0));
        flushDeletes();
        QVERIFY(!sep);
    }

    // A request is parsed where it arrives; resolving and loading it go on with that parse.
    void aRequestIsParsedOnce_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("job");
        QTest::addColumn<QString>("remembered");
        QTest::newRow("plain file") << m_file << false << m_file;
        QTest::newRow("file spelled with dots and doubled slashes")
            << m_dir.path() + "/.//local.txt" << false << m_file;
        QTest::newRow("file url") << "file://" + m_file << false << m_file;
        QTest::newRow("resolved by a job")
            << kScheme + ":///%2Ftmp%2Fa.zip?entry=d%2Fx.txt" << true << kScheme + ":///%2Ftmp%2Fa.zip?entry=d%2Fx.txt";
    }
    void aRequestIsParsedOnce()
    {
        QFETCH(QString, request);
        QFETCH(bool, job);
        QFETCH(QString, remembered);
        WndManager m;
        MainWndShell* w = m.mainWnd();
        const quint64 before = pathRequestParseCount();
        m.show(request, 1);
        if (job) {
            QVERIFY(lastJob() && lastJob()->started);
            QCOMPARE(lastJob()->request.raw, request);
            lastJob()->finish(usable(request, m_file));
        }
        QCOMPARE(w->wndOptions()->path(), m_file);
        QCOMPARE(w->wndOptions()->requestedPath(), remembered);
        QCOMPARE(pathRequestParseCount() - before, quint64(1));
        QTRY_VERIFY_WITH_TIMEOUT(!w->wndOptions()->isLoading(), 10000);
        QCOMPARE(pathRequestParseCount() - before, quint64(1));
        w->hideWnd(false);
    }

    // A second trigger on what the window shows or resolves hides it; another target loads.
    void samePreviewTarget_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        const QString zip = kScheme + ":///%2Ftmp%2Fa.zip";
        QTest::newRow("file, another spelling") << m_file << m_dir.path() + "//sub/../local.txt" << true;
        QTest::newRow("file and its url") << m_file << "file://" + m_file << true;
        QTest::newRow("archive entry, encoded differently")
            << zip + "?entry=d%2Fx.txt" << kScheme + ":////tmp/a.zip?entry=d/x.txt" << true;
        QTest::newRow("other entry of the archive") << zip + "?entry=x.txt" << zip + "?entry=y.txt" << false;
        QTest::newRow("the archive and one of its entries") << zip + "?entry=" << zip + "?entry=x.txt" << false;
        QTest::newRow("other scheme, same path") << zip + "?entry=x.txt"
                                                 << "/tmp/a.zip/x.txt" << false;
    }
    void samePreviewTarget()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        for (const bool resolving : {true, false}) {
            WndManager m;
            MainWndShell* w = m.mainWnd();
            m.show(first, 1);
            const bool job = w->hasResolveJob();
            if (job && !resolving)
                lastJob()->finish(usable(first, m_file));
            if (!job && resolving)
                continue; // a file resolves at once: nothing is pending
            QVERIFY(w->isWndVisible());
            QCOMPARE(isShowingPath(w, second), same);
            m.show(second, 1);
            QCOMPARE(w->isWndVisible(), !same);
            w->hideWnd(false);
        }
    }

    // ---- the frame -------------------------------------------------------------------------------------------

    void edgesAndCaptionMoveAndResizeByHand()
    {
        WndManager m;
        MainWndShell* w = m.mainWnd();
        QSignalSpy placed(w->mainWnd(), &MainWnd::sig2ExAfterLoaded);
        w->loadPath(m_file);
        QVERIFY(w->isWndVisible());
        // The load places the window when it ends: the frame is handled after that.
        QTRY_COMPARE(placed.count(), 1);
        w->setWndRect(QRect(100, 100, 520, 440));
        QWindow* win = w->midWidget()->windowHandle();
        QVERIFY(win);
        // The right edge (3 pixels inside): resize by 40 to the right.
        QTest::mousePress(win, Qt::LeftButton, {}, QPoint(517, 200));
        QTest::mouseMove(win, QPoint(557, 200));
        QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(557, 200));
        QTRY_COMPARE(w->getWndRect().size(), QSize(560, 440));
        QCOMPARE(w->getWndRect().topLeft(), QPoint(100, 100));
        // The left edge cannot go below the minimum width.
        QTest::mousePress(win, Qt::LeftButton, {}, QPoint(2, 200));
        QTest::mouseMove(win, QPoint(300, 200));
        QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(300, 200));
        QTRY_COMPARE(w->getWndRect().width(), 510);
        QCOMPARE(w->getWndRect().right(), 100 + 560 - 1);
        // The title bar is the caption: pressing there moves the window.
        const QRect before = w->getWndRect();
        const QPoint caption(200, 20);
        QVERIFY(w->midWidget()->isOnDragArea(caption));
        QTest::mousePress(win, Qt::LeftButton, {}, caption);
        QTest::mouseMove(win, caption + QPoint(30, 25));
        // The cursor moved with the window: released over the same caption point.
        QTest::mouseRelease(win, Qt::LeftButton, {}, caption);
        QTRY_COMPARE(w->getWndRect(), before.translated(30, 25));
        // The body is no caption.
        QVERIFY(!w->midWidget()->isOnDragArea(QPoint(200, 200)));
        w->hideWnd(false);
    }

    // Hidden and shown again, the window comes back where it was: where the program placed it, whatever the window
    // system said of its place meanwhile (a window manager's late answer can give the frame's corner), or where the
    // user moved it by hand.
    void reopensWhereItWas_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::newRow("a place the window system reports") << false;
        QTest::newRow("moved by hand") << true;
    }
    void reopensWhereItWas()
    {
        QFETCH(bool, byHand);
        WndManager m;
        MainWndShell* w = m.mainWnd();
        w->loadPath(m_file);
        QTRY_VERIFY_WITH_TIMEOUT(!w->wndOptions()->isLoading(), 10000);
        w->setWndRect(QRect(100, 100, 520, 440));
        QRect expected = w->getWndRect();
        if (byHand) {
            QWindow* win = w->midWidget()->windowHandle();
            QVERIFY(win);
            const QPoint caption(200, 20);
            QVERIFY(w->midWidget()->isOnDragArea(caption));
            QTest::mousePress(win, Qt::LeftButton, {}, caption);
            QTest::mouseMove(win, caption + QPoint(30, 25));
            QTest::mouseRelease(win, Qt::LeftButton, {}, caption);
            expected.translate(30, 25);
            QTRY_COMPARE(w->getWndRect(), expected);
        } else {
            // Not asked for by the program nor by the user.
            w->midWidget()->move(0, 0);
            QCOMPARE(w->getWndRect().topLeft(), QPoint(0, 0));
        }
        w->hideWnd(true);
        w->loadPath(m_file);
        QTRY_VERIFY_WITH_TIMEOUT(!w->wndOptions()->isLoading(), 10000);
        QCOMPARE(w->getWndRect().center(), expected.center());
        w->hideWnd(false);
    }

    // A window Glim opens for the user (a dialog, a message box, the update window) comes in front of the preview
    // that stays on top: the preview leaves the top while one shows, and takes it back when the last one goes.
    // Menus and tool tips leave it where it is.
    void ownWindowsComeInFront()
    {
        WndManager m;
        MainWndShell* w = m.mainWnd();
        w->loadPath(m_file);
        QVERIFY(w->isTopMost());
        auto dialog = std::make_unique<QDialog>();
        dialog->show();
        QVERIFY(!w->isTopMost());
        QWidget window; // the update window is a plain top-level widget
        window.show();
        dialog->hide();
        QVERIFY(!w->isTopMost());
        window.hide();
        QVERIFY(w->isTopMost());
        QMenu menu;
        menu.addAction(QStringLiteral("item"));
        menu.popup(QPoint(0, 0));
        QVERIFY(w->isTopMost());
        menu.hide();
        // Pinned too; and a window deleted while it shows gives the top back.
        w->pinWnd();
        dialog->show();
        QVERIFY(!w->isTopMost());
        dialog.reset();
        QVERIFY(w->isTopMost());
        // Full screen the same.
        w->showFullScreen();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Update"), QStringLiteral("failed"));
        box.show();
        QVERIFY(!w->isTopMost());
        box.hide();
        QVERIFY(w->isTopMost());
        w->exitFullScreen();
        w->hideWnd(true);
    }

    void zOrderAndTaskbar()
    {
        WndManager m;
        MainWndShell* w = m.mainWnd();
        QVERIFY(w->isStayOnTop());
        QVERIFY(!w->isPinned());
        QVERIFY(!w->isShowInTaskbar());
        QVERIFY(w->midWidget()->windowFlags().testFlag(Qt::Tool));
        QVERIFY(w->isTopMost());
        w->loadPath(m_file);
        w->setStayOnTop(false);
        QVERIFY(!w->isTopMost());
        QCOMPARE(w->bringWnd2Top(), 1);
        QVERIFY(!w->isTopMost());
        w->pinWnd();
        QVERIFY(w->isTopMost());
        // Pinned during full screen: top-most after it, because pinned.
        w->showFullScreen();
        QVERIFY(w->isFullScreen());
        w->setStayOnTop(true);
        w->setStayOnTop(false);
        QVERIFY(w->isTopMost());
        w->exitFullScreen();
        QVERIFY(w->isTopMost());
        QCOMPARE(w->bringWnd2Top(), 1);
        w->setShowInTaskbar(true);
        QVERIFY(!w->midWidget()->windowFlags().testFlag(Qt::Tool));
        QVERIFY(w->isWndVisible());
        w->setShowInTaskbar(false);
        QVERIFY(w->midWidget()->windowFlags().testFlag(Qt::Tool));
        // Hiding unpins.
        w->hideWnd(true);
        QVERIFY(!w->isPinned());
        w->setStayOnTop(true);
        QCOMPARE(w->bringWnd2Top(), 0);
    }

    void notifications()
    {
        WndManager m;
        MainWndShell* w = m.mainWnd();
        QSignalSpy theme(w, &BorderlessBtm::sigOSThemeChanged);
        QEvent themeChange(QEvent::ThemeChange);
        QCoreApplication::sendEvent(w->midWidget(), &themeChange);
        QCOMPARE(theme.count(), 1);
        // The closing message another program may send: the window hides and stays.
        w->loadPath(m_file);
        QVERIFY(w->isWndVisible());
        const auto r = glim::platform::sendWindowMessage(w->nativeHandle(), glim::platform::WM_CLOSE, 0, 0);
        QVERIFY(r.ok());
        QVERIFY(!w->isWndVisible());
        QVERIFY(glim::platform::isWindow(w->nativeHandle()));
        // The system-resumed callback gets the reason; without one nothing is called.
        QStringList reasons;
        BorderlessClass::setSystemResumedCallback([&](const char* why) { reasons << why; });
        BorderlessClass::notifySystemResumed("unlock");
        BorderlessClass::notifySystemResumed("power");
        BorderlessClass::setSystemResumedCallback({});
        BorderlessClass::notifySystemResumed("power");
        QCOMPARE(reasons, (QStringList{"unlock", "power"}));
        // The class name is fixed once the class is registered.
        const QString name = BorderlessClass::className();
        BorderlessClass::setClassName(QStringLiteral("OtherClass"));
        QCOMPARE(BorderlessClass::className(), name);
    }

    // The main window's focus hot key exists while the window shows, for the key the settings give, owned by the
    // window, and goes when it hides; without a key, and for a separated window, there is none.
    void focusHotKeyWhileShown_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("separated");
        QTest::addColumn<bool>("made");
        QTest::newRow("main window with a key") << "Ctrl+Alt+G" << false << true;
        QTest::newRow("main window without one") << "" << false << false;
        QTest::newRow("separated window") << "Ctrl+Alt+G" << true << false;
    }
    void focusHotKeyWhileShown()
    {
        QFETCH(QString, key);
        QFETCH(bool, separated);
        QFETCH(bool, made);
        SettingsHelper::instance()->setIni(QStringLiteral("Keyboard/get_focus"), key);
        QList<QKeySequence> asked;
        MainWndShell::setFocusShortcutFactory(
            [&asked](const QKeySequence& keys, QObject* parent, std::function<void()>) -> QObject* {
                asked << keys;
                return new QObject(parent);
            });
        const auto restore = qScopeGuard([] {
            MainWndShell::setFocusShortcutFactory({});
            SettingsHelper::instance()->setIni(QStringLiteral("Keyboard/get_focus"), QString());
        });
        WndManager m;
        MainWndShell* w = m.mainWnd();
        if (separated) {
            m.createSeparatedWnd(m_file);
            w = m.windowsOf(WndCategory::Separated, false).value(0);
            QVERIFY(w);
        } else {
            w->loadPath(m_file);
        }
        QTRY_VERIFY_WITH_TIMEOUT(w->isWndVisible() && !w->wndOptions()->isLoading(), 10000);
        const QPointer<QObject> shortcut = w->focusShortcut();
        QCOMPARE(bool(shortcut), made);
        if (made) {
            QCOMPARE(asked, QList<QKeySequence>{QKeySequence::fromString(key, QKeySequence::NativeText)});
            QCOMPARE(shortcut->parent(), w);
        } else {
            QVERIFY(asked.isEmpty());
        }
        if (separated)
            m.closeSubWnds();
        else
            w->hideWnd(false);
        QVERIFY(!shortcut);
        QVERIFY(!m.mainWnd()->focusShortcut());
    }

    void shakeMovesOnlyItself()
    {
        WndManager m;
        m.createSeparatedWnd(m_file);
        MainWndShell* a = m.windowsOf(WndCategory::Separated, false).value(0);
        QVERIFY(a);
        m.mainWnd()->loadPath(m_file);
        MainWndShell* b = m.mainWnd();
        // Both loads (and the sizing after them) are done.
        QTRY_VERIFY(!a->wndOptions()->isLoading() && !b->wndOptions()->isLoading());
        const QRect ra = a->getWndRect();
        const QRect rb = b->getWndRect();
        a->waggleWnd();
        QVERIFY(a->shakeAnimation());
        QVERIFY(!b->shakeAnimation());
        QTRY_VERIFY(a->getWndRect().topLeft() != ra.topLeft());
        QCOMPARE(b->getWndRect(), rb);
        QTRY_COMPARE(a->shakeAnimation()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(a->getWndRect(), ra);
        m.closeSubWnds();
        m.hideMainWnd();
    }
};

GLIM_TEST_CLASS(TstMainWndShell)
#include "tst_mainwndshell.moc"
