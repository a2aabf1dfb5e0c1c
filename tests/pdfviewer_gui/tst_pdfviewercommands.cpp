/*
 * Drives a real PdfViewer inside the Host window and checks what its commands leave behind: the
 * state of the view, the settings, and the toasts recorded by the host. A test creates a Host on a
 * sample document and waits for shown() before touching the viewer, because loading and painting
 * go on in the event loop. The settings object is shared by all tests and hosts, so init() puts
 * its keys back before every test function and data row. Results that arrive later are polled with
 * the QTRY macros; the others are compared directly after the call.
 */
#include "../pdf/pdftestdocs.h"
#include "pdfviewerhost.h"
#include "support/testprogram.h"
#include "uikit/widgets/findbar.h"
#include "viewers/pdf/pdfview/pdfview.h"
#include "viewers/pdf/pdfview/pdfviewport.h"
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using pdfviewertest::Host;

namespace {

// Ready means more than loaded: the host has seen state 1 as the latest non-zero state, and the
// viewport can paint. The viewer pointer is tested first because it turns null when the viewer is
// deleted.
bool shown(const Host& h)
{
    return h.viewer && h.lastState() == 1 && h.viewer->isDocumentLoaded() &&
           h.viewer->mainView()->pdfViewport()->isPaintReady();
}

QString copyTo(const QString& from, const QString& name)
{
    const QString to = glimtest::privateRoot() + QLatin1Char('/') + name;
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first. A failed
    // copy gives an empty path.
    QFile::remove(to);
    return QFile::copy(from, to) ? to : QString();
}

// The texts of a menu's entries, submenus as "title>" followed by their entries.
QStringList menuTexts(const QMenu* menu)
{
    // The marks are appended in a fixed order, " [off]" before " [x]", so a test can compare whole
    // strings. Separators become "-".
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (a->menu())
            out << a->text() + QLatin1Char('>') << menuTexts(a->menu()) << QStringLiteral("<");
        else
            out << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" [off]")) +
                       (a->isChecked() ? QStringLiteral(" [x]") : QString());
    }
    return out;
}

// Returns the entries of the viewer's context menu, or an empty list when none opens. The menu
// blocks the caller while it is open, so a timer started beforehand reads and closes it from
// within.
QStringList contextMenuOf(PdfViewer* viewer)
{
    // Runs inside the menu's own event loop; when no menu opens, it is stopped before it fires.
    QStringList texts;
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, viewer, [&] {
        // The timer may fire before the popup has become active, hence the wait of up to 10
        // seconds.
        glimtest::waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 10000);
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Copy the texts first: closing ends the menu's event loop, and the menu may not
            // outlive it.
            texts = menuTexts(menu);
            menu->close();
        }
    });
    // Has to be started before the event is sent, since sendEvent does not return until the menu
    // is closed.
    probe.start(0);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), viewer->mapToGlobal(QPoint(50, 50)));
    QCoreApplication::sendEvent(viewer, &event);
    probe.stop();
    return texts;
}

} // namespace

// The viewer's commands: shortcuts, mode switches and the settings they write, the context menu, the control bar,
// links and copy.
class TestPdfViewerCommands : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        auto* s = pdfviewertest::settings();
        s->setIni("PDF/recent_list", QVariant());
        s->setIni("PDF/default_zoom_mode", QStringLiteral("default"));
        // No custom zoom stored; contextMenuShowsTheZoom() expects the "Custom" entry to be
        // disabled for this value.
        s->setIni("PDF/custom_zoom_value", -1.0);
        s->setIni("PDF/color_mode", 0);
        s->setIni("PDF/sidebar", true);
        s->setIni("PDF/page_gap_mode", QStringLiteral("default"));
        s->setIni("PDF/page_layout", QStringLiteral("single"));
        s->setIni("PDF/annotation", true);
        // shortcutsFromSettings() changes this key, so it needs resetting like the others.
        s->setIni("Keyboard/pdf_fit_width", QStringLiteral("W"));
    }

    void shortcutsFromSettings()
    {
        Host h(pdftest::doc("pages40"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        // An empty key means that the action exists but has no shortcut by default.
        const QList<QPair<int, QString>> expected{
            {PdfViewer::ActualSize, "A"},     {PdfViewer::FitWidth, "W"},      {PdfViewer::FitHeight, "H"},
            {PdfViewer::RotateLeft, "L"},     {PdfViewer::RotateRight, "R"},   {PdfViewer::Annotations, "T"},
            {PdfViewer::ColorCycle, "D"},     {PdfViewer::Sidebar, "O"},       {PdfViewer::PrevPage, "["},
            {PdfViewer::NextPage, "]"},       {PdfViewer::Minimap, "M"},       {PdfViewer::GapCycle, "G"},
            {PdfViewer::LayoutToggle, "P"},   {PdfViewer::Overview, "Ctrl+G"}, {PdfViewer::LocateInThumbnails, "V"},
            {PdfViewer::ZoomIn, "Ctrl+="},    {PdfViewer::ZoomOut, "Ctrl+-"},  {PdfViewer::GotoSelected, ""},
            {PdfViewer::FirstPage, "Home"},   {PdfViewer::LastPage, "End"},    {PdfViewer::Find, "Ctrl+F"},
            {PdfViewer::ZoomModeDefault, ""}, {PdfViewer::GapWavy, ""},        {PdfViewer::LayoutDouble, ""}};
        // The id is passed as the failure message, as the loop alone would not tell which action
        // differed.
        for (const auto& [id, key] : expected)
            QVERIFY2(h.viewer->action(quint8(id))->shortcut() == QKeySequence(key), qPrintable(QString::number(id)));
        // A changed key applies to the next viewer only.
        pdfviewertest::settings()->setIni("Keyboard/pdf_fit_width", QStringLiteral("Ctrl+Shift+W"));
        QCOMPARE(h.viewer->action(PdfViewer::FitWidth)->shortcut(), QKeySequence("W"));
        Host next(pdftest::doc("pages40"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(next), 30000);
        QCOMPARE(next.viewer->action(PdfViewer::FitWidth)->shortcut(), QKeySequence("Ctrl+Shift+W"));
    }

    void switchesWriteSettingsOnlyInTheMainWindow_data()
    {
        QTest::addColumn<bool>("mainWnd");
        QTest::newRow("main window") << true;
        QTest::newRow("separate window") << false;
    }
    void switchesWriteSettingsOnlyInTheMainWindow()
    {
        QFETCH(bool, mainWnd);
        auto* s = pdfviewertest::settings();
        Host h(pdftest::doc("pages40"), mainWnd);
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        PdfViewer* v = h.viewer;
        PDFViewport* vp = v->mainView()->pdfViewport();

        v->action(PdfViewer::Sidebar)->trigger();
        QVERIFY(v->sidebar()->isHidden());
        // The setting starts as true and the command hides the sidebar, so false is expected in
        // the main window, while a separate window leaves true in place.
        QCOMPARE(s->getIni("PDF/sidebar").toBool(), !mainWnd);

        // Starts after "default", the value set by init(), and ends on it, so the full ring is
        // walked and GapDefault must be checked afterwards.
        const QStringList cycle{"solid_divider", "dashed_divider", "wavy_divider", "default"};
        for (const QString& mode : cycle) {
            v->action(PdfViewer::GapCycle)->trigger();
            QCOMPARE(vp->pageGapMode(), mode);
            // Divider modes use no spacing between pages; only the default gap has 12.
            QCOMPARE(v->mainView()->transform().spacing, mode == "default" ? 12.0 : 0.0);
            QCOMPARE(s->getIni("PDF/page_gap_mode").toString(), mainWnd ? mode : QStringLiteral("default"));
        }
        QVERIFY(v->action(PdfViewer::GapDefault)->isChecked());

        v->action(PdfViewer::LayoutToggle)->trigger();
        QCOMPARE(vp->pagesPerRow(), 2);
        QVERIFY(v->action(PdfViewer::LayoutDouble)->isChecked());
        QCOMPARE(s->getIni("PDF/page_layout").toString(), mainWnd ? "double" : "single");

        // Starting from mode 0, three triggers lead through 1 and 2 back to 0.
        for (int expected : {1, 2, 0}) {
            v->action(PdfViewer::ColorCycle)->trigger();
            QCOMPARE(v->colorMode(), expected);
            // Relies on the three colour actions having consecutive ids in the order of the mode
            // numbers.
            QCOMPARE(v->action(PdfViewer::ColorDefault + expected)->isChecked(), true);
            QCOMPARE(s->getIni("PDF/color_mode").toInt(), mainWnd ? expected : 0);
        }

        QVERIFY(v->sidebar()->isAnnotVisible());
        v->action(PdfViewer::Annotations)->trigger();
        // One command reaches two places: the pages stop drawing annotations and the sidebar hides
        // its annotation part.
        QVERIFY(!v->mainView()->style().annotations);
        QVERIFY(!v->sidebar()->isAnnotVisible());
        QCOMPARE(s->getIni("PDF/annotation").toBool(), !mainWnd);
        QCOMPARE(h.sent(VCT_ShowToastMsg).last().toString(), QStringLiteral("Annotation: Off"));

        // "Set Current Zoom as Custom" writes its value in every window.
        v->mainView()->setScale(1.25);
        // A new scale is debounced; the zoom is taken as the custom value only after it has come
        // to rest.
        QTRY_VERIFY_WITH_TIMEOUT(!v->mainView()->isZoomDebouncing(), 10000);
        v->setCurrentZoomAsCustom();
        QCOMPARE(s->getIni("PDF/custom_zoom_value").toDouble(), 1.25);
        // In a separate window the action is checked and the value 1.25 is stored, yet the stored
        // default mode stays as it was.
        QCOMPARE(s->getIni("PDF/default_zoom_mode").toString(), mainWnd ? "custom" : "default");
        QVERIFY(v->action(PdfViewer::ZoomModeCustom)->isChecked());
        QCOMPARE(h.sent(VCT_ShowToastMsg).last().toString(), QStringLiteral("Set Current Zoom as Custom: 125%"));
    }

    void aiFilesStayInTheDefaultColours()
    {
        pdfviewertest::settings()->setIni("PDF/color_mode", 1);
        // The content is the same PDF as in the other tests, so only the .ai ending can cause the
        // difference.
        Host h(copyTo(pdftest::doc("pages40"), "drawing.ai"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        PdfViewer* v = h.viewer;
        QCOMPARE(v->colorMode(), 0);
        QVERIFY(v->action(PdfViewer::ColorDefault)->isChecked());
        // The commands are triggered although they must not act. Neither the viewer's mode 0 nor
        // the stored mode 1 may change, as the stored one still applies to ordinary PDF files.
        v->action(PdfViewer::ColorCycle)->trigger();
        v->action(PdfViewer::ColorDark)->trigger();
        v->action(PdfViewer::ColorEyeCare)->trigger();
        QCOMPARE(v->colorMode(), 0);
        QCOMPARE(pdfviewertest::settings()->getIni("PDF/color_mode").toInt(), 1);
        const QStringList menu = contextMenuOf(v);
        const int at = int(menu.indexOf("Color Mode>"));
        QVERIFY(at >= 0);
        // The closing "<" directly after "Default" shows that the submenu has no other entry.
        QCOMPARE(menu.mid(at, 3), (QStringList{"Color Mode>", "Default [x]", "<"}));
    }

    void contextMenuShowsTheZoom()
    {
        Host h(pdftest::doc("pages40"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        h.viewer->mainView()->setScale(0.75);
        QTRY_VERIFY_WITH_TIMEOUT(!h.viewer->mainView()->isZoomDebouncing(), 10000);
        QStringList menu = contextMenuOf(h.viewer);
        QVERIFY2(menu.contains("Zoom: 75% [off]"), qPrintable(menu.join('|')));
        QVERIFY(menu.contains("Set Current Zoom as Custom (75%)"));
        // Disabled and without a percentage, because init() stored -1.0 as the custom zoom.
        QVERIFY(menu.contains("Custom [off]"));
        QVERIFY(menu.contains("Dark Mode"));
        pdfviewertest::settings()->setIni("PDF/custom_zoom_value", 1.5);
        pdfviewertest::settings()->setIni("PDF/default_zoom_mode", QStringLiteral("custom"));
        // The same viewer shows the new values, so the menu is built from the settings each time
        // it opens.
        menu = contextMenuOf(h.viewer);
        QVERIFY2(menu.contains("Custom (150%) [x]"), qPrintable(menu.join('|')));
        // No menu while the overview is shown.
        h.viewer->toggleOverview();
        // Without a menu sendEvent returns at once, and the probe is stopped before its timeout
        // can run.
        QVERIFY(contextMenuOf(h.viewer).isEmpty());
    }

    void controlBarAndIndicator()
    {
        Host h(pdftest::doc("pages40"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        PdfViewer* v = h.viewer;
        // Pages are counted from zero inside and from one in the text: current page 0 of 40 reads
        // "1/40".
        QCOMPARE(v->pageIndicator()->text(), QStringLiteral("1/40"));
        QVERIFY(v->rotateRightButton()->isHidden());
        QVERIFY(v->encryptedMark()->isHidden());
        const int narrow = v->pageIndicator()->width();
        v->mainView()->setSelectedPage(3, false);
        // Emitted by hand so that the indicator updates at once. Its text then puts the selected
        // page before the current one: index 3 gives "4,1/40", and the label must grow to hold it.
        emit v->mainView()->sigSelectedChanged(3);
        QCOMPARE(v->pageIndicator()->text(), QStringLiteral("4,1/40"));
        QVERIFY(v->pageIndicator()->width() > narrow);
        v->action(PdfViewer::GotoSelected)->trigger();
        // Scrolling to the selected page may take several turns of the event loop, so the current
        // page is polled.
        QTRY_COMPARE_WITH_TIMEOUT(v->mainView()->curPage(), 3, 10000);
        // A one-page document shows the rotate button.
        Host one(pdftest::doc("links"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(one), 30000);
        if (one.viewer->pageCount() == 1)
            QVERIFY(!one.viewer->rotateRightButton()->isHidden());
    }

    void preferredSize_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("ratio");
        QTest::newRow("fit width 1.5") << "fit_width" << 1.5;
        QTest::newRow("default 1.0") << "default" << 1.0;
    }
    void preferredSize()
    {
        QFETCH(QString, mode);
        QFETCH(double, ratio);
        auto* s = pdfviewertest::settings();
        s->setIni("PDF/default_zoom_mode", mode);
        // With no stored width, the expected result uses 960: at ratio 1.5 the size is 960 * 1.5 =
        // 1440 by 700 * 1.5 = 1050.
        s->setIni("PDF/fit_w", 0);
        s->setIni("PDF/fit_h", 700);
        Host h(pdftest::doc("pages40"), true, 0, QSize(1000, 760), ratio);
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        const QSize size = h.viewer->getPreferredSize();
        if (mode == "fit_width") {
            QCOMPARE(size, QSize(1440, 1050));
        } else {
            const QSize m = h.viewer->mainView()->pdfViewport()->minimumSize();
            // Outside the fit mode the size follows the pages: their minimum size plus 40 and the
            // sidebar across, and plus 12 down. With the sidebar off, a fixed 70 replaces both
            // additions to the width.
            QCOMPARE(size, QSize(m.width() + 40 + h.viewer->sidebar()->width(), m.height() + 12));
            h.viewer->action(PdfViewer::Sidebar)->setChecked(false);
            QCOMPARE(h.viewer->getPreferredSize(), QSize(m.width() + 70, m.height() + 12));
        }
        // init() does not touch these two keys, so they are put back here for the tests that
        // follow.
        s->setIni("PDF/fit_w", 960);
        s->setIni("PDF/fit_h", 960);
    }

    void linksAndCopy()
    {
        Host h(pdftest::doc("pages40"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        PdfViewer* v = h.viewer;
        glim_pdf::PdfLink link;
        link.kind = 2;
        link.page = 20;
        v->onLinkActivated(link);
        // One page of tolerance, as the page counted as current after a jump can be a neighbour of
        // the target.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(v->mainView()->curPage() - 20) <= 1, 10000);
        // Valid pages run from 0 to 39, so 40, the page count, is refused with a toast.
        link.page = 40;
        v->onLinkActivated(link);
        QCOMPARE(h.sent(VCT_ShowToastMsg).last().toString(), QStringLiteral("Invalid link destination"));
        // The page left over from the previous step does not matter, because a link of kind 1 is
        // judged by its address.
        link.kind = 1;
        link.url = QStringLiteral("javascript:alert(1)");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("link scheme rejected by whitelist"));
        v->onLinkActivated(link);
        QCOMPARE(h.sent(VCT_ShowToastMsg).last().toString(), QStringLiteral("Blocked link: javascript:alert(1)"));

        v->onCopyTriggered();
        QCOMPARE(h.sent(VCT_ShowToastMsg).last().toString(), QStringLiteral("Please choose a page first"));
        const int page = v->mainView()->curPage();
        // Waits until the page has been rendered, so that there is an image to copy.
        QTRY_VERIFY_WITH_TIMEOUT(v->mainView()->pdfViewport()->images().contains(page), 30000);
        v->mainView()->setSelectedPage(page, false);
        // Emptied first, so an image found later can only come from this copy. It is polled
        // because it may arrive after the call has returned.
        QGuiApplication::clipboard()->clear();
        v->onCopyTriggered();
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->image().isNull(), 10000);
    }

    void searchOfSpacesOrWithoutDocument()
    {
        Host h(pdftest::doc("pages40"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(h), 30000);
        PdfViewer* v = h.viewer;
        v->openFind();
        QTRY_VERIFY_WITH_TIMEOUT(v->findBar()->isOpen(), 10000);
        v->startSearch(QStringLiteral("   "), false);
        QVERIFY(v->searchState().hits().isEmpty());
        v->startSearch(QStringLiteral("needle"), false);
        // Each search carries a generation number; a higher one after the text is deleted marks
        // the results of "needle" as outdated.
        const quint64 gen = v->searchState().generation();
        v->startSearch(QString(), false); // deleting the text: late batches of "needle" are dropped
        QVERIFY(v->searchState().generation() > gen);
        // Sent with its spaces: " and " only matches between two words.
        v->startSearch(QStringLiteral(" and "), false);
        // Hits come in batches, so the count is polled until it reaches 6. The query below must
        // still have both spaces, which shows that it is not trimmed.
        QTRY_COMPARE_WITH_TIMEOUT(v->searchState().hits().size(), 6, 30000);
        QCOMPARE(v->searchState().query(), QStringLiteral(" and "));
        // Closing the bar clears the hits in the view too.
        emit v->findBar()->closed();
        // The hits are held twice, in the search state and in the viewport that paints them. Both
        // must be empty, or old marks would stay on the pages.
        QVERIFY(v->searchState().hits().isEmpty());
        QVERIFY(v->mainView()->pdfViewport()->searchMatches().isEmpty());
    }
};

GLIM_TEST_CLASS(TestPdfViewerCommands)
#include "tst_pdfviewercommands.moc"
