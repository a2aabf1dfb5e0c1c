// The in-process render worker behind its coordinator: load signals, dropped requests, generations, dark pages,
// links, the batched search and stopping a long render.

#include "viewers/pdf/pdfview/pdfcoordinator.h"
#include "viewers/pdf/pdfview/pdfworker.h"

#include "pdf/pdftestdocs.h"
#include "support/testsupport.h"
#include "support/workerthreads.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// One sigPageReady delivery as the test thread received it. The tests tell requests apart by
// paint, since they mostly ask for page 0.
struct Answer {
    int page;
    int paint;
    quint64 gen;
    QImage image;
};

// Captures the PDF log lines of every thread; a hook may act on a line on the thread that writes it.
class LogCapture {
public:
    LogCapture()
    {
        // Set before the handler is installed, because a line from another thread may reach
        // handler() immediately afterwards.
        s_self = this;
        QLoggingCategory::setFilterRules(QStringLiteral("glim.pdf.debug=true"));
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        // The previous handler returns first and s_self is cleared last, so lines written
        // meanwhile still find a target or are dropped by the null check in handler().
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_self = nullptr;
    }
    // Matches a substring of any line so far. The lock lets the test thread poll this while the
    // worker is still logging.
    bool contains(const QString& text)
    {
        QMutexLocker lock(&m_mutex);
        for (const QString& line : m_lines)
            if (line.contains(text))
                return true;
        return false;
    }
    // Called on whichever thread writes the line, after that line is stored. It is read without
    // the mutex.
    std::function<void(const QString&)> hook;

private:
    // Stores the line and does not pass it on to the previous handler, so captured output stays
    // out of the test log.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        if (!s_self)
            return;
        {
            // The lock ends with this block, before the hook runs: the mutex is not recursive, so
            // a hook calling contains() would otherwise deadlock.
            QMutexLocker lock(&s_self->m_mutex);
            s_self->m_lines.append(msg);
        }
        if (s_self->hook)
            s_self->hook(msg);
    }
    // A Qt message handler is a plain function without a context argument, so the instance is
    // reached through this pointer. Only one capture can be active at a time.
    static inline LogCapture* s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    QMutex m_mutex;
    QStringList m_lines;
};

} // namespace

// Each test starts a fresh coordinator and worker through startOn(), posts calls to the worker's
// event loop and waits for its signals. With this object as receiver, the results arrive on the
// test thread in the order they were emitted, so answers and events need no lock and their order
// can be compared. cleanup() tears everything down again.
class TestPdfWorker : public QObject {
    Q_OBJECT

    QObject* owner = nullptr;
    PDFCoordinator* coordinator = nullptr;
    PDFWorker* worker = nullptr;
    QList<Answer> answers;
    QStringList events;

    // Returns once the load has reported a status, so a test can post requests straight away. The
    // signals are connected before start(), so none of the load's signals is missed.
    void startOn(const QString& path)
    {
        owner = new QObject;
        coordinator = new PDFCoordinator(QLatin1String("[t]"), owner);
        worker = coordinator->worker();
        answers.clear();
        events.clear();
        connect(worker, &PDFWorker::sigPageReady, this, [this](int page, int paint, quint64 gen, const QImage& image) {
            answers.append({page, paint, gen, image});
        });
        connect(worker, &PDFWorker::sigPageSizes, this,
                [this](const QList<QSize>& sizes) { events << QStringLiteral("sizes %1").arg(sizes.size()); });
        connect(worker, &PDFWorker::sigMetaInfo, this, [this](const QList<QStringList>&) { events << "meta"; });
        // The cast makes the status print as a number; a char would be inserted as a character.
        connect(worker, &PDFWorker::sigLoadFileRes, this,
                [this](char status) { events << QStringLiteral("status %1").arg(int(status)); });
        // The spy exists before start(), so the ready signal is counted however early it comes.
        QSignalSpy ready(coordinator, &PDFCoordinator::sigWorkerReady);
        coordinator->start();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 30000);
        QMetaObject::invokeMethod(worker, "loadFile", Qt::QueuedConnection, Q_ARG(QString, path),
                                  Q_ARG(QString, QString()));
        QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty() && events.last().startsWith("status"), 30000);
    }

    // Posts the request instead of calling it, so it runs on the worker's thread in posting order.
    // The worker is the context object, so a call still queued when it is destroyed is discarded.
    void request(int page, int paint, quint64 gen, bool dark = false, QSize size = QSize(100, 50))
    {
        QMetaObject::invokeMethod(
            worker, [w = worker, page, paint, gen, dark, size] { w->request(page, paint, gen, false, dark, 0, size); },
            Qt::QueuedConnection);
    }

private slots:
    // Runs after every test function and data row. Deleting owner takes the coordinator with it,
    // which leaves the other two pointers dangling, hence the resets. A test that has already
    // deleted owner leaves null here, which delete accepts.
    void cleanup()
    {
        delete owner;
        owner = nullptr;
        coordinator = nullptr;
        worker = nullptr;
        // Checked after the teardown, so a thread that outlives its coordinator fails the test
        // that started it.
        QCOMPARE(glimtest::workerThreadsLeft(), 0);
    }

    void loadSignalsInOrder()
    {
        startOn(pdftest::doc(QStringLiteral("pages40")));
        QCOMPARE(events, (QStringList{"sizes 40", "meta", "status 0"}));
        QMetaObject::invokeMethod(worker, "loadFile", Qt::QueuedConnection,
                                  Q_ARG(QString, pdftest::doc(QStringLiteral("garbage"))), Q_ARG(QString, QString()));
        // The failed load adds exactly one event, its status: sizes or meta sent before it would
        // be the fourth event and fail the next comparison.
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 4, 30000);
        QCOMPARE(events.last(), QStringLiteral("status 2"));
    }

    void invalidAndOutdatedRequestsAreDropped()
    {
        startOn(pdftest::doc(QStringLiteral("halves")));
        request(-1, 0, 1);
        request(0, -1, 1);
        request(0, 0, 1, false, QSize());
        // Called directly rather than posted, so it already holds when the requests below run:
        // generation 4 is dropped, while 5 equals the latest and is answered.
        worker->setLatestGeneration(5);
        request(0, 1, 4);
        request(0, 2, 5);
        request(0, 3, 5);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 30000);
        // Answers keep the request order, so one given wrongly to an earlier request would stand
        // at index 0 and show up here.
        QCOMPARE(answers.at(0).paint, 2);
        QCOMPARE(answers.at(1).paint, 3);
        QCOMPARE(answers.at(0).gen, quint64(5));
        QCOMPARE(answers.at(0).image.size(), QSize(100, 50));
        // A newer generation in a request raises the worker's own.
        request(0, 4, 9);
        // Dropped, because the request before it raised the generation to 9 and 6 is lower. The
        // last request, again of generation 9, marks the end: once it is answered, this one has
        // been passed over.
        request(0, 5, 6);
        request(0, 6, 9);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 4, 30000);
        QCOMPARE(answers.at(2).paint, 4);
        QCOMPARE(answers.at(3).paint, 6);
    }

    void darkPagesAreInverted()
    {
        startOn(pdftest::doc(QStringLiteral("halves")));
        request(0, 0, 1, false);
        request(0, 1, 1, true);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 30000);
        const QImage& normal = answers.at(0).image;
        const QImage& dark = answers.at(1).image;
        // Compares the same pixels of one page drawn both ways: a red value of 255 must become 0,
        // and 200 must become 55, while alpha stays as it was.
        for (const QPoint& p : {QPoint(20, 25), QPoint(80, 5)}) {
            const QRgb a = normal.pixel(p);
            const QRgb b = dark.pixel(p);
            QCOMPARE(qRed(b), 255 - qRed(a));
            QCOMPARE(qGreen(b), 255 - qGreen(a));
            QCOMPARE(qAlpha(b), qAlpha(a));
        }
    }

    void linksCarryTheLatestGeneration()
    {
        startOn(pdftest::doc(QStringLiteral("links")));
        QList<glim_pdf::PdfLink> got;
        quint64 gen = 0;
        connect(worker, &PDFWorker::sigLinksReady, this, [&](int, const QList<glim_pdf::PdfLink>& links, quint64 g) {
            got = links;
            gen = g;
        });
        // requestLinks takes no generation, so the answer is stamped with the worker's latest one.
        // It is set directly, ahead of the queued call.
        worker->setLatestGeneration(12);
        QMetaObject::invokeMethod(worker, "requestLinks", Qt::QueuedConnection, Q_ARG(int, 0));
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 4, 30000);
        QCOMPARE(gen, quint64(12));
    }

    void searchRunsInBatches_data()
    {
        QTest::addColumn<int>("curPage");
        // Pages expected in each batch, in the order searched. A batch covers 15 pages and wraps
        // at the end: from page 30 the first takes 30 to 39 and 0 to 4, which gives 35 and 0.
        QTest::addColumn<QList<QList<int>>>("batches");
        // "needle" stands on every 7th page of 40: 0, 7, 14, 21, 28, 35.
        QTest::newRow("from page 30") << 30 << QList<QList<int>>{{35, 0}, {7, 14}, {21, 28}};
        // A negative start counts as page 0, so the batches are 0 to 14, 15 to 29 and 30 to 39.
        QTest::newRow("below the first page") << -3 << QList<QList<int>>{{0, 7, 14}, {21, 28}, {35}};
        // From the last page: 39 and 0 to 13, then 14 to 28, then 29 to 38.
        QTest::newRow("past the last page") << 1000 << QList<QList<int>>{{0, 7}, {14, 21, 28}, {35}};
    }

    void searchRunsInBatches()
    {
        QFETCH(int, curPage);
        QFETCH(QList<QList<int>>, batches);
        startOn(pdftest::doc(QStringLiteral("pages40")));
        QList<QList<int>> got;
        QStringList kinds;
        // -1 means not finished yet, as 0 would be a valid total.
        int total = -1;
        auto pagesOf = [](const QList<glim_pdf::PdfSearchMatch>& m) {
            QList<int> pages;
            for (const auto& x : m)
                pages << x.page;
            return pages;
        };
        connect(worker, &PDFWorker::sigMatchesFound, this, [&](quint64, const QList<glim_pdf::PdfSearchMatch>& m) {
            kinds << "found";
            got << pagesOf(m);
        });
        connect(worker, &PDFWorker::sigMatchesAppended, this, [&](quint64, const QList<glim_pdf::PdfSearchMatch>& m) {
            kinds << "appended";
            got << pagesOf(m);
        });
        connect(worker, &PDFWorker::sigSearchFinished, this, [&](quint64, int t) { total = t; });
        // Must equal the number passed to requestSearch, since a search with an outdated number
        // ends without a finish signal.
        worker->setSearchSeq(3);
        QMetaObject::invokeMethod(worker, "requestSearch", Qt::QueuedConnection, Q_ARG(quint64, 3), Q_ARG(int, curPage),
                                  Q_ARG(QString, QStringLiteral("needle")), Q_ARG(bool, true));
        QTRY_VERIFY_WITH_TIMEOUT(total >= 0, 30000);
        QCOMPARE(got, batches);
        QCOMPARE(kinds.first(), QStringLiteral("found"));
        // Only the first batch comes as found, which starts a new result list; the later ones must
        // be appended.
        QCOMPARE(kinds.count("found"), 1);
        QCOMPARE(total, 6);
    }

    void cancelledSearchEndsSilently()
    {
        startOn(pdftest::doc(QStringLiteral("pages40")));
        QList<quint64> finished;
        connect(worker, &PDFWorker::sigSearchFinished, this, [&](quint64 seq, int) { finished << seq; });
        // Set before either search is posted, so number 1 is already outdated when the worker
        // reaches it. Number 2 is queued behind it, so its finish signal shows that number 1 has
        // ended without one.
        worker->setSearchSeq(2);
        QMetaObject::invokeMethod(worker, "requestSearch", Qt::QueuedConnection, Q_ARG(quint64, 1), Q_ARG(int, 0),
                                  Q_ARG(QString, QStringLiteral("needle")), Q_ARG(bool, false));
        QMetaObject::invokeMethod(worker, "requestSearch", Qt::QueuedConnection, Q_ARG(quint64, 2), Q_ARG(int, 0),
                                  Q_ARG(QString, QString()), Q_ARG(bool, false));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(finished.first(), quint64(2));
    }

    void stopDuringRenderAnswersNothing_data()
    {
        QTest::addColumn<QString>("document");
        QTest::newRow("drawing") << QStringLiteral("heavy");
        // The library checks for a stop only between operators: blank content is stopped by its reads failing.
        QTest::newRow("100 GB blank") << QStringLiteral("blank");
    }

    void stopDuringRenderAnswersNothing()
    {
        QFETCH(QString, document);
        LogCapture log;
        log.hook = [](const QString& line) {
            if (line.contains("page render start")) {
                // The render runs on this thread: asking it to stop now cuts the drawing short.
                QThread::currentThread()->requestInterruption();
            }
        };
        // The hook is in place before the worker starts, so it cannot miss the start of the
        // render.
        startOn(pdftest::doc(document));
        std::atomic<bool> workerGone{false};
        // The direct connection sets the flag on the thread that destroys the worker, which is why
        // it is atomic.
        connect(
            worker, &QObject::destroyed, worker, [&workerGone] { workerGone = true; }, Qt::DirectConnection);
        request(0, 0, 1, false, QSize(1920, 1080));
        // An unwanted answer also ends the wait, so a failure shows at once instead of after the
        // full minute.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("rendering stopped forcibly, skip sigPageReady") || !answers.isEmpty(),
                                 60000);
        QVERIFY(answers.isEmpty());
        QVERIFY(log.contains("page render stopped/paused"));
        if (document == QLatin1String("heavy"))
            QVERIFY(log.contains("++++ render stopped forcibly ++++"));
        log.hook = nullptr;
        // Deleted here rather than in cleanup(), while the capture still exists, so the shutdown
        // line can be checked.
        delete owner;
        owner = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(workerGone, 30000);
        QVERIFY(log.contains("stopping..."));
        QVERIFY(answers.isEmpty());
    }
};

GLIM_TEST_CLASS(TestPdfWorker)
#include "tst_pdfworker.moc"
