#include "../pdf/pdftestdocs.h"
#include "pdfviewerfixture.h"
#include "viewers/pdf/pdfview/pdfcoordinator.h"
#include "viewers/pdf/pdfview/pdfworker.h"
#include "viewers/pdf/viewer/pdfsearchstate.h"

#include <QSignalSpy>
#include <QTest>

using glim_pdf::PdfSearchMatch;

namespace {
PdfSearchMatch hit(int page, double y = 10)
{
    PdfSearchMatch m;
    m.page = page;
    m.rects = {QRectF(10, y, 30, 12)};
    return m;
}
} // namespace

// Merging search batches, the current hit and the wrap-around, alone and fed by the real worker.
class TestPdfSearchState : public QObject {
    Q_OBJECT
private slots:
    void batchesKeepTheCurrentHit()
    {
        PdfSearchState s;
        const quint64 gen = s.restart("x");
        // View on page 20; the first batch (20..34) finds page 25 only.
        QVERIFY(s.merge(gen, {hit(25)}, false, 20));
        QCOMPARE(s.current(), 0);
        QCOMPARE(s.hits().size(), 1);
        // The next batch (35..39, 0..9) finds page 5: it goes in front, the current hit stays the one on 25.
        QVERIFY(s.merge(gen, {hit(5)}, true, 20));
        QCOMPARE(s.hits().size(), 2);
        QCOMPARE(s.hits().at(0).page, 5);
        QCOMPARE(s.current(), 1);
        QCOMPARE(s.hits().at(s.current()).page, 25);
        // Hits of one page keep the order the worker gave them.
        QVERIFY(s.merge(gen, {hit(25, 50), hit(25, 40)}, true, 20));
        QCOMPARE(s.hits().at(2).rects.first().y(), 50.0);
        QCOMPARE(s.hits().at(3).rects.first().y(), 40.0);
        QCOMPARE(s.current(), 1);
    }

    void staleAndEmptyBatchesChangeNothing()
    {
        PdfSearchState s;
        const quint64 old = s.restart("a");
        const quint64 gen = s.restart("ab");
        QVERIFY(gen != old);
        QVERIFY(!s.merge(old, {hit(1)}, false, 0));
        QVERIFY(!s.merge(gen, {}, false, 0));
        QVERIFY(s.hits().isEmpty());
        QCOMPARE(s.current(), -1);
        QVERIFY(!s.next());
        QVERIFY(!s.previous());
    }

    void firstBatchBeforeTheViewPicksTheFirstHit()
    {
        PdfSearchState s;
        const quint64 gen = s.restart("x");
        QVERIFY(s.merge(gen, {hit(3), hit(1)}, false, 30));
        QCOMPARE(s.current(), 0);
        QCOMPARE(s.hits().at(0).page, 1);
    }

    void nextAndPreviousWrap()
    {
        PdfSearchState s;
        const quint64 gen = s.restart("x");
        s.merge(gen, {hit(1), hit(2), hit(3)}, false, 3);
        QCOMPARE(s.current(), 2);
        QVERIFY(s.next());
        QCOMPARE(s.current(), 0);
        QVERIFY(s.previous());
        QCOMPARE(s.current(), 2);
        QVERIFY(s.previous());
        QCOMPARE(s.current(), 1);
    }

    // 40 pages, the needle on every seventh page (0, 7, ..., 35, twice each), searched from page 30 by the worker.
    void searchWrapsFromPage30()
    {
        pdfviewertest::settings();
        glim_pdf::registerPdfMetaTypes();
        PDFCoordinator coordinator(QLatin1String("[test]"), nullptr);
        PDFWorker* worker = coordinator.worker();
        QSignalSpy ready(&coordinator, &PDFCoordinator::sigWorkerReady);
        coordinator.start();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 30000);
        // The worker answers on its own thread, possibly before this thread would start waiting: the status is
        // delivered here and waited for as a state, never as a signal still to come.
        QObject ctx;
        int status = -1;
        connect(worker, &PDFPageRenderer::sigLoadFileRes, &ctx, [&](char code) { status = code; });
        QMetaObject::invokeMethod(worker, "loadFile", Qt::QueuedConnection, Q_ARG(QString, pdftest::doc("pages40")),
                                  Q_ARG(QString, QString()));
        QTRY_VERIFY_WITH_TIMEOUT(status != -1, 30000);
        QCOMPARE(status, 0);

        PdfSearchState s;
        QList<int> currentPages;
        bool finished = false;
        int total = -1;
        connect(worker, &PDFWorker::sigMatchesFound, &ctx, [&](quint64 g, const QList<PdfSearchMatch>& m) {
            if (s.merge(g, m, false, 30))
                currentPages << s.hits().at(s.current()).page;
        });
        connect(worker, &PDFWorker::sigMatchesAppended, &ctx, [&](quint64 g, const QList<PdfSearchMatch>& m) {
            if (s.merge(g, m, true, 30))
                currentPages << s.hits().at(s.current()).page;
        });
        connect(worker, &PDFWorker::sigSearchFinished, &ctx, [&](quint64 g, int count) {
            if (s.isCurrent(g)) {
                finished = true;
                total = count;
            }
        });
        // An abandoned query first: its late batches must not reach the list.
        const quint64 old = s.restart("Page");
        worker->setSearchGeneration(old);
        QMetaObject::invokeMethod(worker, "requestSearch", Qt::QueuedConnection, Q_ARG(quint64, old), Q_ARG(int, 30),
                                  Q_ARG(QString, QStringLiteral("Page")), Q_ARG(bool, false));
        const quint64 gen = s.restart("needle");
        worker->setSearchGeneration(gen);
        QMetaObject::invokeMethod(worker, "requestSearch", Qt::QueuedConnection, Q_ARG(quint64, gen), Q_ARG(int, 30),
                                  Q_ARG(QString, QStringLiteral("needle")), Q_ARG(bool, false));
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        QCOMPARE(total, 12);
        QCOMPARE(s.hits().size(), 12);
        QList<int> pages;
        for (const auto& m : s.hits())
            pages << m.page;
        QCOMPARE(pages, (QList<int>{0, 0, 7, 7, 14, 14, 21, 21, 28, 28, 35, 35}));
        // The first hit at or after page 30 became current and stayed so while later batches arrived.
        QVERIFY(!currentPages.isEmpty());
        for (int p : currentPages)
            QCOMPARE(p, 35);
        QCOMPARE(s.hits().at(s.current()).page, 35);
        // Stepping on from the last hit wraps to the first page's hit.
        QVERIFY(s.next());
        QVERIFY(s.next());
        QCOMPARE(s.current(), 0);
        QCOMPARE(s.hits().at(s.current()).page, 0);
    }
};

GLIM_TEST_CLASS(TestPdfSearchState)
#include "tst_pdfsearchstate.moc"
