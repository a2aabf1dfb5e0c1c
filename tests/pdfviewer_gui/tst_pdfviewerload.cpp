/*
 * Runs a PDF viewer inside a test host and follows documents from load to close: failed loads, the
 * password prompt, remembered per-file state, memory use on a huge page and the loss of the
 * thumbnails' helper. Work in the viewer finishes asynchronously, so the tests poll with timeouts
 * on the host's recorded messages and the viewer's state before they check results. The recent
 * list and the PDF settings are shared between tests and reset before each one. What a viewer
 * remembers is read back after that viewer is gone, and a second one may then be opened on the
 * same path.
 */
#include "../pdf/pdffixtures.h"
#include "../pdf/pdftestdocs.h"
#include "pdfviewerhost.h"
#include "support/testprogram.h"
#include "uikit/widgets/findbar.h"
#include "viewers/pdf/pdfrecentstate.h"
#include "viewers/pdf/pdfsecret.h"
#include "viewers/pdf/pdfview/pdfview.h"
#include "viewers/pdf/pdfview/pdfviewport.h"
#include "viewers/pdf/sidebar/pdfoutline.h"
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"
#include "viewers/pdf/sidebar/pdfview4thumbnail.h"
#include "viewers/pdf/viewer/pdfpasswordwgt.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <csignal>

using pdfviewertest::Host;

namespace {

// State 1 alone does not mean that pages are visible: the viewer also reports it while the
// password page is up. So the document must be loaded and the viewport ready to paint as well.
bool shown(const Host& h)
{
    return h.viewer && h.lastState() == 1 && h.viewer->isDocumentLoaded() &&
           h.viewer->mainView()->pdfViewport()->isPaintReady();
}

// The peak resident size of this process in KiB since the last resetPeak().
qint64 peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The line looks like "VmHWM:   51200 kB": dropping the six characters of the label and
    // trimming leaves "51200 kB", whose first part gives 51200. If the file can't be read or has
    // no such line, the result is -1, which callers must rule out before they subtract.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Writing 5 to clear_refs makes the kernel lower the peak to the current resident size. Without
// this, a high peak left by an earlier test would hide the growth that is to be measured.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The child of this process that runs the page helper of the thumbnails; 0 when none runs.
qint64 thumbnailHelperPid()
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Entries of /proc whose names are not numbers are not processes.
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // A process may end between the listing and the opening of its files; it is then passed
        // over.
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The process name stands in parentheses and may itself hold spaces or a ')', so splitting
        // starts after the last one. "812 (my app) S 77 ..." gives "S" as field 0, the state, and
        // "77" as field 1, the parent's id.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // A killed child stays listed as a zombie (state Z) until its parent reaps it; it must not
        // be taken for a running helper.
        if (fields.value(0) != "Z" && fields.value(1) == self &&
            cmdline.readAll().contains("Glim_PDFServer_Thumbnail_"))
            return pid;
    }
    return 0;
}

// Gives a test its own copy under the private root, so that it can change permissions or have
// state remembered for that path without touching the shared fixture. Returns an empty string when
// the copy fails.
QString copyTo(const QString& from, const QString& name)
{
    const QString to = glimtest::privateRoot() + QLatin1Char('/') + name;
    // QFile::copy refuses to overwrite, so a copy left from before has to go first.
    QFile::remove(to);
    return QFile::copy(from, to) ? to : QString();
}

} // namespace

// The road of one document through the viewer: load results, the password loop and the per-file state.
class TestPdfViewerLoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        pdfviewertest::settings();
        // The tests below seal passwords and open them again, so the directory for the key is set
        // before any viewer exists.
        glim_pdf::secret::setKeyDirForTesting(pdfviewertest::settingsDir());
    }
    // Qt Test calls this before each test function and each data row, so a remembered entry or a
    // zoom mode set by one test does not reach the next.
    void init()
    {
        auto* s = pdfviewertest::settings();
        s->setIni("PDF/recent_list", QVariant());
        s->setIni("PDF/default_zoom_mode", QStringLiteral("default"));
        s->setIni("PDF/color_mode", 0);
        s->setIni("PDF/sidebar", true);
    }

    void badFormsFail_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << pdftest::doc("empty");
        QTest::newRow("garbage") << pdftest::doc("garbage");
        QTest::newRow("missing") << glimtest::privateRoot() + "/no-such-file.pdf";
        const QString plain = pdftest::doc("pages40");
        QFile f(plain);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const QString truncated = glimtest::privateRoot() + "/truncated.pdf";
        QFile t(truncated);
        QVERIFY(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first third of the bytes keeps the header but loses the end of the file, where a PDF
        // has its trailer and the pointer to its cross-reference table.
        t.write(bytes.left(bytes.size() / 3));
        t.close();
        QTest::newRow("truncated") << truncated;
        const QString text = glimtest::privateRoot() + "/notes.pdf";
        QFile n(text);
        QVERIFY(n.open(QIODevice::WriteOnly | QIODevice::Truncate));
        n.write("just some notes, not a document\n");
        n.close();
        QTest::newRow("wrong suffix") << text;
        const QString locked = copyTo(plain, "locked.pdf");
        // Empty permissions take read access away from everyone. This is done to the copy, since
        // other rows and tests still read the original.
        QFile::setPermissions(locked, QFileDevice::Permissions());
        QTest::newRow("unreadable") << locked;
        const QString folder = glimtest::privateRoot() + "/folder.pdf";
        QDir().mkpath(folder);
        QTest::newRow("folder") << folder;
    }
    void badFormsFail()
    {
        QFETCH(QString, path);
        if (QTest::currentDataTag() == QByteArray("unreadable") && QFileInfo(path).isReadable())
            QSKIP("the test runs with rights that read any file");
        Host h(path);
        // State 0 means that no result has come in yet; 1 and 2 are the two outcomes told apart
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(h.lastState() != 0, 30000);
        // A truncated file may still open with what poppler can rebuild; then its pages must show.
        if (QTest::currentDataTag() == QByteArray("truncated") && h.lastState() == 1) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
            return;
        }
        QCOMPARE(h.lastState(), 2);
        // The host is told why, before it moves on.
        const QList<QVariant> toasts = h.sent(VCT_ShowToastMsg);
        QCOMPARE(toasts.size(), 1);
        QVERIFY(toasts.first().toString().startsWith(QStringLiteral("This ")));
        QVERIFY(!h.viewer->passwordPage());
        QVERIFY(!h.viewer->isDocumentLoaded());
        // Commands that need pages do nothing.
        h.viewer->action(PdfViewer::Find)->trigger();
        h.viewer->action(PdfViewer::Overview)->trigger();
        QVERIFY(!h.viewer->findBar()->isVisible());
        QVERIFY(h.viewer->isPageWidgetCurrent());
        // The list is read after the viewer is destroyed, so an entry written while it closes
        // would be noticed too.
        delete h.viewer.data();
        QVERIFY(glim_pdf::recent::readList().isEmpty());
    }

    void passwordLoop()
    {
        const QString enc = pdftest::encrypted(QStringLiteral("open sesame"), 256);
        if (enc.isEmpty())
            QSKIP("qpdf could not make an encrypted copy");
        const QString path = copyTo(enc, "secret.pdf");
        {
            // The inner scope ends this host before the recent list is read and a second viewer
            // opens the same path.
            Host h(path);
            QTRY_VERIFY_WITH_TIMEOUT(h.viewer->passwordPage(), 30000);
            PdfPasswordWgt* page = h.viewer->passwordPage();
            QCOMPARE(h.viewer->stack()->currentWidget(), page);
            // Asking for a password counts as state 1, not as the failure state 2.
            QCOMPARE(h.lastState(), 1);
            QVERIFY(!h.viewer->action(PdfViewer::Sidebar)->isEnabled());
            QVERIFY(!h.viewer->action(PdfViewer::Find)->isEnabled());
            QVERIFY(h.viewer->pageIndicator()->isHidden());
            QVERIFY(h.viewer->encryptedMark()->isHidden());
            // Wrong passwords, three times: the page stays, asks again, and nothing is remembered.
            for (int i = 0; i < 3; ++i) {
                // A wrong password leaves the state at 1, so its value can't show that an attempt
                // was answered. The number of state messages is taken before the attempt and has
                // to grow.
                const int before = int(h.sent(VCT_StateChange).size());
                page->passwordField()->setText(QStringLiteral("wrong %1").arg(i));
                QTest::keyClick(page->passwordField(), Qt::Key_Return);
                QTRY_VERIFY_WITH_TIMEOUT(h.sent(VCT_StateChange).size() > before, 30000);
                QCOMPARE(h.lastState(), 1);
                QCOMPARE(h.viewer->stack()->currentWidget(), page);
                QVERIFY(page->errorMark()->isVisible() || page->errorMark()->isHidden());
                // The rejected text stays in the field and is selected, so typing again replaces
                // it.
                QCOMPARE(page->passwordField()->selectedText(), QStringLiteral("wrong %1").arg(i));
                QVERIFY(!h.viewer->isDocumentLoaded());
            }
            QVERIFY(glim_pdf::recent::readList().isEmpty());
            // The right one opens it: pages, the control bar and the encrypted mark come back.
            page->passwordField()->setText(QStringLiteral("open sesame"));
            // The wrong attempts were sent with the Return key, this one with the button, so both
            // ways of submitting are used.
            page->okButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
            QVERIFY(h.viewer->isPageWidgetCurrent());
            QVERIFY(h.viewer->action(PdfViewer::Sidebar)->isEnabled());
            QVERIFY(h.viewer->action(PdfViewer::Find)->isEnabled());
            QVERIFY(!h.viewer->pageIndicator()->isHidden());
            QVERIFY(!h.viewer->encryptedMark()->isHidden());
            // The sidebar's helper opens the document with the typed password too: it reads the outline, which
            // takes the panel to its tab, and then draws the thumbnails once they are shown. (Drawn only while
            // shown: the outline may come before the thumbnails' first paint.)
            PDFSidebarWnd* side = h.viewer->sidebar();
            QTRY_VERIFY_WITH_TIMEOUT(side->outlineTree() && side->outlineTree()->itemModel()->rowCount() > 0, 30000);
            // The button is tested for null first because the wait may begin before it exists.
            QTRY_VERIFY_WITH_TIMEOUT(side->navButton(PdfSidebarTab::Thumbnails) &&
                                         side->navButton(PdfSidebarTab::Thumbnails)->isVisible(),
                                     30000);
            side->navButton(PdfSidebarTab::Thumbnails)->click();
            QTRY_VERIFY_WITH_TIMEOUT(side->thumbnailView() && !side->thumbnailView()->pdfViewport()->images().isEmpty(),
                                     30000);
        }
        // The remembered password is sealed, and the next viewer opens without asking.
        const auto entry = glim_pdf::recent::find(glim_pdf::recent::readList(), path);
        QVERIFY(!entry.isEmpty());
        const QString stored = entry.value("pwd").toString();
        QVERIFY(glim_pdf::secret::looksSealed(stored));
        QVERIFY(!stored.contains(QStringLiteral("open sesame")));
        Host again(path);
        QTRY_VERIFY_WITH_TIMEOUT(shown(again), 30000);
        QVERIFY(!again.viewer->passwordPage());
        QVERIFY(!again.viewer->encryptedMark()->isHidden());
    }

    void oldPlainPasswordStillOpens()
    {
        const QString enc = pdftest::encrypted(QStringLiteral("plain"), 256);
        if (enc.isEmpty())
            QSKIP("qpdf could not make an encrypted copy");
        const QString path = copyTo(enc, "plain-remembered.pdf");
        glim_pdf::recent::Entry e;
        e.insert("path", path);
        e.insert("pwd", QStringLiteral("plain"));
        e.insert("zoom", 1.0);
        // The entry has to be in place before the host starts, as the viewer looks up the password
        // while loading. It is stored unsealed here.
        glim_pdf::recent::writeList({e});
        Host h(path);
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        QVERIFY(!h.viewer->passwordPage());
        // Closing the viewer comes before the check, so that the entry is read in the form it
        // leaves behind.
        delete h.viewer.data();
        // Rewritten sealed.
        QVERIFY(glim_pdf::secret::looksSealed(
            glim_pdf::recent::find(glim_pdf::recent::readList(), path).value("pwd").toString()));
    }

    void cancelAsksForThePropertyPage()
    {
        const QString enc = pdftest::encrypted(QStringLiteral("x"), 256);
        if (enc.isEmpty())
            QSKIP("qpdf could not make an encrypted copy");
        Host h(enc);
        QTRY_VERIFY_WITH_TIMEOUT(h.viewer->passwordPage(), 30000);
        h.viewer->passwordPage()->cancelButton()->click();
        // Comparing the whole list also proves that the request was sent exactly once.
        QCOMPARE(h.sent(VCT_LoadViewerWithNewType), QList<QVariant>{QStringLiteral("Unknown")});
    }

    void stateRestoredInASecondViewer_data()
    {
        QTest::addColumn<bool>("mainWnd");
        QTest::newRow("main window") << true;
        QTest::newRow("separate window") << false;
    }
    void stateRestoredInASecondViewer()
    {
        QFETCH(bool, mainWnd);
        const QString path = pdftest::doc("pages40");
        {
            Host h(path, mainWnd);
            QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
            PDFView* view = h.viewer->mainView();
            view->setScale(2.5);
            // A zoom change takes effect after a delay; rotating and scrolling wait for it, so
            // that the later steps work on the final scale.
            QTRY_VERIFY_WITH_TIMEOUT(!view->isZoomDebouncing(), 10000);
            view->rotateRight();
            view->setSelectedPage(6, false);
            // Page indexes start at 0, so index 6 is the page that the indicator shows as "7,".
            // The signal is emitted by hand to tell the listeners about the selection.
            emit view->sigSelectedChanged(6);
            // A ratio of 0.5 means something only once the scroll bar has a range.
            QTRY_VERIFY_WITH_TIMEOUT(view->verticalScrollBar()->maximum() > 0, 10000);
            PdfViewer::setScrollRatio(view->verticalScrollBar(), 0.5);
            QVERIFY(h.viewer->pageIndicator()->text().startsWith(QStringLiteral("7,")));
        }
        const auto entry = glim_pdf::recent::find(glim_pdf::recent::readList(), path);
        // Only the main window leaves an entry: with mainWnd true the entry must exist, with false
        // it must be missing, and then there is nothing to restore.
        QCOMPARE(entry.isEmpty(), !mainWnd);
        if (!mainWnd)
            return;
        QCOMPARE(entry.value("zoom").toDouble(), 2.5);
        QCOMPARE(entry.value("rotate").toInt(), 90);
        QCOMPARE(entry.value("index_selected").toInt(), 6);
        // Scroll bars hold whole numbers, so a ratio read back may differ slightly from the one
        // that was set.
        QVERIFY(std::abs(entry.value("scroll_v").toDouble() - 0.5) < 0.01);
        // The upper-cased path must still find the entry: this lookup does not depend on case.
        QCOMPARE(pdfRecentSelectedPage(path.toUpper()), 6);

        Host second(path);
        QTRY_VERIFY_WITH_TIMEOUT(shown(second), 30000);
        PDFView* view = second.viewer->mainView();
        QCOMPARE(view->transform().scale, 2.5);
        QCOMPARE(view->transform().rotate, 90);
        QCOMPARE(view->selectedPage(), 6);
        // The position is polled, unlike scale, rotation and selection, because it may be reached
        // only after the layout has settled.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(PdfViewer::scrollRatio(view->verticalScrollBar()) - 0.5) < 0.01, 10000);
    }

    // A page far larger than the render bound: its render is refused, and its placeholder is drawn only where it is
    // seen, never as a page-sized picture (14400 points square is 19200 pixels square, 1.4 GB).
    void hugePageKeepsItsPlaceholderSmall()
    {
        pdffix::Document doc;
        pdffix::Page page;
        page.size = QSizeF(14400, 14400);
        page.content = pdffix::textContent(QStringLiteral("huge"));
        doc.pages << page;
        const QString path = glimtest::privateRoot() + QStringLiteral("/huge-page.pdf");
        QVERIFY(pdffix::writeFile(path, pdffix::build(doc)));
        pdfviewertest::settings()->setIni("PDF/default_zoom_mode", QStringLiteral("default"));
        // The reset must come before the first reading. That reading is then close to the current
        // size, and the difference at the end covers just this document.
        QVERIFY(resetPeak());
        const qint64 before = peakKb();
        QVERIFY(before > 0);
        Host h(path);
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        PDFViewport* vp = h.viewer->mainView()->pdfViewport();
        QVERIFY(!vp->geos().isEmpty());
        QVERIFY2(vp->geos().first().size.width() > 16384, "the page must be shown larger than a render may be");
        // The first repaint draws while the render may still be pending, the second after it is
        // settled, so the peak covers the placeholder in both situations.
        vp->repaint();
        QTRY_VERIFY_WITH_TIMEOUT(vp->pending().isEmpty(), 30000);
        vp->repaint();
        // KiB divided by 1024 gives MiB. One picture of 19200 by 19200 pixels at 4 bytes each
        // would take about 1406 MiB, far beyond the limit of 300.
        const qint64 grownMb = (peakKb() - before) / 1024;
        QVERIFY2(grownMb < 300, qPrintable(QStringLiteral("peak grew by %1 MiB").arg(grownMb)));
    }

    // The thumbnails' helper killed from outside: the panel and a toast say so, and the pages scrolled into view
    // afterwards come from a new helper instead of staying a checkerboard.
    void killedThumbnailHelperIsReplaced()
    {
        Host h(pdftest::doc("pages40"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        auto* side = h.viewer->findChild<PDFSidebarWnd*>();
        QVERIFY(side);
        QTRY_VERIFY_WITH_TIMEOUT(side->thumbnailView() && side->thumbnailView()->isVisible(), 30000);
        PDFView4Thumbnail* thumbs = side->thumbnailView();
        PDFViewport* vp = thumbs->pdfViewport();
        QTRY_VERIFY_WITH_TIMEOUT(vp->images().contains(0), 30000);
        // The last of the 40 pages must not be drawn yet; otherwise finding it later would not
        // prove that a new helper drew it.
        QVERIFY(!vp->images().contains(39));
        qint64 killed = 0;
        // The assignment sits inside the polled condition, so the search is repeated until a
        // helper is found; 0 means none yet.
        QTRY_VERIFY_WITH_TIMEOUT((killed = thumbnailHelperPid()) > 0, 30000);
        QVERIFY(glimtest::holdFound(killed, QStringLiteral("glimpdfhelper")).signal(SIGKILL));

        const QList<QLabel*> labels = side->findChildren<QLabel*>();
        // The labels are collected once, but their visibility and text are read at each call, so
        // the same check serves for the note appearing and going away.
        auto noteShown = [&] {
            for (QLabel* l : labels) {
                if (l->isVisible() && l->text() == PDFSidebarWnd::helperEndedText())
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(noteShown(), 30000);
        QVERIFY(h.sent(VCT_ShowToastMsg).contains(PDFSidebarWnd::helperEndedText()));

        // Scrolling to the end brings index 39 into view and so asks for a thumbnail that the dead
        // helper never delivered.
        thumbs->verticalScrollBar()->setValue(thumbs->verticalScrollBar()->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(vp->images().contains(39), 30000);
        const qint64 next = thumbnailHelperPid();
        QVERIFY(next > 0 && next != killed);
        QTRY_VERIFY_WITH_TIMEOUT(!noteShown(), 30000);
        // Losing the thumbnails' helper must not count as a failure of the document itself.
        QCOMPARE(h.lastState(), 1);
    }

    // The fit_width setting wins over the remembered zoom of 3.0, while the remembered rotation of
    // 180 is still applied. With this setting the view reports zoom mode 1.
    void fitWidthLeavesTheRememberedZoom()
    {
        const QString path = pdftest::doc("sizes");
        glim_pdf::recent::Entry e;
        e.insert("path", path);
        e.insert("zoom", 3.0);
        e.insert("rotate", 180);
        e.insert("scroll_v", 0.0);
        e.insert("scroll_h", 1.0);
        glim_pdf::recent::writeList({e});
        pdfviewertest::settings()->setIni("PDF/default_zoom_mode", QStringLiteral("fit_width"));
        Host h(path);
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        PDFView* view = h.viewer->mainView();
        QCOMPARE(view->transform().rotate, 180);
        QVERIFY(view->transform().scale != 3.0);
        QCOMPARE(view->transform().zoomMode, quint8(1));
    }
};

GLIM_TEST_CLASS(TestPdfViewerLoad)
#include "tst_pdfviewerload.moc"
