// The PDF viewer as a person sees it, with the real helper processes behind its side views: thumbnails, outline,
// page overview, a search hit and the dark colour mode, each kept as a screenshot; and a helper that dies.
#include "../pdf/pdftestdocs.h"
#include "pdfviewerhost.h"
#include "support/testprogram.h"
#include "uikit/widgets/findbar.h"
#include "viewers/pdf/overview/pdfoverviewview.h"
#include "viewers/pdf/pdfview/pdfview.h"
#include "viewers/pdf/pdfview/pdfviewport.h"
#include "viewers/pdf/sidebar/pdfoutline.h"
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"
#include "viewers/pdf/sidebar/pdfview4thumbnail.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <signal.h>
#include <unistd.h>

using pdfviewertest::Host;

namespace {

// Children of this test process that run the helper.
QList<qint64> helperPids()
{
    QList<qint64> out;
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(e));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1() && text.contains("(glimpdfhelper)"))
            out << pid;
    }
    return out;
}

QString document()
{
    const QString debian = QStringLiteral("/usr/share/doc/libtasn1-doc/libtasn1.pdf");
    return QFile::exists(debian) ? debian : pdftest::doc(QStringLiteral("outline"));
}

bool shown(const Host& h)
{
    return h.viewer && h.lastState() == 1 && h.viewer->isDocumentLoaded() &&
           h.viewer->mainView()->pdfViewport()->isPaintReady() &&
           !h.viewer->mainView()->pdfViewport()->images().isEmpty();
}

// Keeps a screenshot once two grabs in a row agree (the paints have settled).
bool settledShot(QWidget* w, const QString& name, QImage* out = nullptr)
{
    const QString dir = glimtest::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QImage previous;
    const bool ok = glimtest::waitUntil(
        [&] {
            // From the screen, as shown: effects such as the panels' fade-in are not drawn by a widget grab.
            const QImage now = w->screen()->grabWindow(w->winId()).toImage();
            const bool same = !previous.isNull() && now == previous;
            previous = now;
            return same;
        },
        20000);
    previous.save(dir + QLatin1Char('/') + name);
    if (out)
        *out = previous;
    return ok;
}

// Share of pixels darker than mid grey within a rectangle.
double darkShare(const QImage& img, const QRect& r)
{
    int dark = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 4) {
        for (int x = r.left(); x <= r.right(); x += 4) {
            ++all;
            dark += qGray(img.pixel(x, y)) < 128;
        }
    }
    return all ? double(dark) / all : 0.0;
}

} // namespace

class TestPdfViewerLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        auto* s = pdfviewertest::settings();
        s->setIni("PDF/recent_list", QVariant());
        s->setIni("PDF/sidebar", true);
        s->setIni("PDF/color_mode", 0);
        s->setIni("PDF/default_zoom_mode", QStringLiteral("default"));
    }

    void sidePanelsOverviewSearchAndDark()
    {
        Host h(document());
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        PdfViewer* v = h.viewer;
        PDFSidebarWnd* sidebar = v->sidebar();
        QVERIFY(!sidebar->isHidden());
        QVERIFY(v->pageIndicator()->text().endsWith(QStringLiteral("/%1").arg(v->pageCount())));

        // Thumbnails, rendered by their own helper. The outline, once read, takes the panel to its own tab, and
        // thumbnails are drawn only while shown: their tab is chosen after that.
        QTRY_VERIFY_WITH_TIMEOUT(sidebar->outlineTree() && sidebar->outlineTree()->itemModel()->rowCount() > 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(sidebar->navButton(PdfSidebarTab::Thumbnails) &&
                                     sidebar->navButton(PdfSidebarTab::Thumbnails)->isVisible(),
                                 30000);
        sidebar->navButton(PdfSidebarTab::Thumbnails)->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            sidebar->thumbnailView() && !sidebar->thumbnailView()->pdfViewport()->images().isEmpty(), 30000);
        QVERIFY(!helperPids().isEmpty());
        QVERIFY(settledShot(&h.window, QStringLiteral("pdfviewer-thumbnails.png")));

        // The outline, read through the thumbnails' helper.
        QTRY_VERIFY_WITH_TIMEOUT(sidebar->navButton(PdfSidebarTab::Outline) &&
                                     sidebar->navButton(PdfSidebarTab::Outline)->isVisible(),
                                 30000);
        sidebar->navButton(PdfSidebarTab::Outline)->click();
        QTRY_VERIFY_WITH_TIMEOUT(sidebar->outlineTree() && sidebar->outlineTree()->itemModel()->rowCount() > 0, 30000);
        QVERIFY(settledShot(&h.window, QStringLiteral("pdfviewer-outline.png")));

        // A search hit: the find bar shows current/total and the view holds the hits.
        v->action(PdfViewer::Find)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(v->findBar()->isOpen(), 10000);
        QTest::keyClicks(v->findBar()->searchField(), QStringLiteral("the"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !v->searchState().hits().isEmpty() && v->findBar()->currentStatusText().contains(QLatin1Char('/')), 30000);
        QCOMPARE(v->mainView()->pdfViewport()->searchMatches().size(), v->searchState().hits().size());
        QCOMPARE(v->mainView()->pdfViewport()->currentMatch(), v->searchState().current());
        const int hitPage = v->searchState().hits().at(v->searchState().current()).page;
        QTRY_VERIFY_WITH_TIMEOUT(v->mainView()->pdfViewport()->images().contains(hitPage), 30000);
        QVERIFY(settledShot(&h.window, QStringLiteral("pdfviewer-search-hit.png")));
        // Next wraps within the hits and follows them.
        const int before = v->searchState().current();
        v->nextMatch();
        QCOMPARE(v->searchState().current(), (before + 1) % int(v->searchState().hits().size()));

        // Dark colour mode: the page area turns dark.
        v->action(PdfViewer::ColorDark)->trigger();
        QVERIFY(v->action(PdfViewer::ColorDark)->isChecked());
        QCOMPARE(v->colorMode(), 1);
        QCOMPARE(pdfviewertest::settings()->getIni("PDF/color_mode").toInt(), 1);
        QImage dark;
        QVERIFY(settledShot(&h.window, QStringLiteral("pdfviewer-dark.png"), &dark));
        const QRect pages = v->mainView()->geometry().translated(v->mapTo(&h.window, QPoint()));
        QVERIFY2(darkShare(dark, pages.adjusted(4, 4, -40, -40)) > 0.5, "the page area is not dark");
        v->action(PdfViewer::ColorDefault)->trigger();
        QCOMPARE(v->colorMode(), 0);

        // The page overview, with its own helper.
        v->action(PdfViewer::Overview)->trigger();
        QVERIFY(v->isOverviewCurrent());
        QTRY_VERIFY_WITH_TIMEOUT(!v->overview()->pdfViewport()->images().isEmpty(), 30000);
        QVERIFY(settledShot(&h.window, QStringLiteral("pdfviewer-overview.png")));
        v->action(PdfViewer::Overview)->trigger();
        QVERIFY(v->isPageWidgetCurrent());
    }

    void killedHelperFailsOnce()
    {
        Host h(document());
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        PdfViewer* v = h.viewer;
        const QList<qint64> before = helperPids();
        v->action(PdfViewer::Overview)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!v->overview()->pdfViewport()->images().isEmpty(), 30000);
        QVERIFY(v->isOverviewLoaded());
        QList<qint64> fresh;
        QTRY_VERIFY_WITH_TIMEOUT(!(fresh =
                                       [&] {
                                           QList<qint64> n = helperPids();
                                           n.removeIf([&](qint64 p) { return before.contains(p); });
                                           return n;
                                       }())
                                      .isEmpty(),
                                 30000);
        QCOMPARE(fresh.size(), 1);
        QSignalSpy failed(v->overview()->pdfViewport(), &PDFViewport::sigLoadFileFinished);
        QVERIFY(glimtest::holdFound(fresh.first(), QStringLiteral("glimpdfhelper")).signal(SIGKILL));
        QTRY_VERIFY_WITH_TIMEOUT(!v->isOverviewLoaded(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!helperPids().contains(fresh.first()), 30000);
        QCoreApplication::processEvents();
        int failures = 0;
        for (const auto& args : failed)
            failures += !args.first().toBool();
        QCOMPARE(failures, 1);
        // Opening the overview again starts a new helper.
        v->action(PdfViewer::Overview)->trigger();
        v->action(PdfViewer::Overview)->trigger();
        QVERIFY(v->isOverviewCurrent());
        QTRY_VERIFY_WITH_TIMEOUT(v->isOverviewLoaded(), 30000);
    }
};

GLIM_TEST_CLASS(TestPdfViewerLook)
#include "tst_pdfviewerlook.moc"
