/*
 * Builds the widgets around the viewer's page view and connects them. Page changes and scrolling
 * flow from the view to the sidebar, while a page chosen in the sidebar or the overview comes back
 * as a gotoPage call on the view. The widgets are kept in the viewer's own members; this class
 * remembers just whether the overview was loaded and for which path. The page view must exist
 * before build runs, and build must run before the overview can be shown.
 */
#include "viewers/pdf/viewer/pdfviewerpanels.h"

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "uikit/widgets/findbar.h"
#include "viewers/pdf/overview/pdfoverviewview.h"
#include "viewers/pdf/pdfview/pdfview.h"
#include "viewers/pdf/pdfview/pdfviewport.h"
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"
#include "viewers/pdf/viewer/pdffindcontroller.h"
#include "viewers/pdf/viewer/pdfviewer.h"
#include "viewers/pdf/viewer/pdfviewerlog.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QStackedWidget>

namespace {

bool boolSetting(const char* key)
{
    return SettingsHelper::instance()->getIni(QAnyStringView(key)).toBool();
}

} // namespace

PdfViewerPanels::PdfViewerPanels(PdfViewer* viewer) : QObject(viewer), v(viewer) {}

void PdfViewerPanels::build(QBoxLayout* content)
{
    PDFView* view = v->m_view;
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    v->m_pageWidget = new QWidget(v);
    v->m_pageWidget->setLayout(layout);

    v->m_sidebar = new PDFSidebarWnd(quint8(viewerContextWndIndex(v->context())), v->contextPath(), v->m_password, v);
    PDFSidebarWnd* sidebar = v->m_sidebar;
    sidebar->setAnnotVisible(view ? view->style().annotations : boolSetting("PDF/annotation"));
    // The order of the two addWidget calls decides the side on which the sidebar stands.
    if (boolSetting("PDF/show_sidebar_left")) {
        layout->addWidget(sidebar);
        layout->addWidget(view);
    } else {
        layout->addWidget(view);
        layout->addWidget(sidebar);
    }

    v->m_stack = new QStackedWidget(v);
    v->m_stack->addWidget(v->m_pageWidget);

    const PdfViewStyle& style = view->style();
    v->m_overview = new PDFOverviewView(quint8(viewerContextWndIndex(v->context())), v);
    PDFOverviewView* overview = v->m_overview;
    // The overview is a view of its own, so it needs the page view's dark and eye care style and
    // the pixel ratio handed over.
    overview->syncStyle(style.darkMode, style.eyeCareMode);
    overview->updateDPR(v->contextRatio());
    v->m_stack->addWidget(overview);
    content->addWidget(v->m_stack);

    connect(overview, &PDFOverviewView::sigPageActivated, this, [this](int page) {
        v->m_stack->setCurrentWidget(v->m_pageWidget);
        v->m_view->setFocus();
        v->m_view->gotoPage(page, false);
    });
    connect(overview, &PDFOverviewView::sigRequestClose, this, [this] { showOverview(false); });
    // The overview's render server could not load (or lost its helper): the next opening loads again.
    connect(overview->pdfViewport(), &PDFViewport::sigLoadFileFinished, this, [this](bool ok) {
        if (ok)
            return;
        qCWarning(lcPdfViewer) << "[pdf]"
                               << "page overview failed to load, reloads when opened again";
        // Nothing is retried here; clearing the flag makes showOverview call loadFile again even
        // though the path is unchanged.
        m_overviewLoaded = false;
    });

    sidebar->setVisible(boolSetting("PDF/sidebar"));
    sidebar->updateDPR(v->contextRatio());
    sidebar->setMinimapVisible(boolSetting("PDF/show_minimap"));

    connect(view, &PDFView::sigCurPageChanged, sidebar, &PDFSidebarWnd::onCurPageChanged);
    connect(sidebar, &PDFSidebarWnd::sigSwitchPage, this, [this](int page) {
        if (page < 0) {
            GLIM_ERROR(lcPdfViewer) << page;
            return;
        }
        v->m_view->gotoPage(page, true);
    });
    // Scrolling, a reset and a resize all change which parts of the pages are visible, so each
    // leads to syncThumbnails, which returns early when no thumbnails can be seen.
    connect(view->verticalScrollBar(), &QAbstractSlider::valueChanged, this, &PdfViewerPanels::syncThumbnails);
    connect(view->horizontalScrollBar(), &QAbstractSlider::valueChanged, this, &PdfViewerPanels::syncThumbnails);
    connect(view->pdfViewport(), &PDFViewport::sigReseted, this, &PdfViewerPanels::syncThumbnails);
    connect(view, &PDFView::sigViewportResized, this, &PdfViewerPanels::syncThumbnails);
    connect(sidebar, &PDFSidebarWnd::sigSidebarTabChanged, this, [this](int tab) {
        // Updates were skipped while another tab was in front, so the thumbnails have to catch up
        // when tab 1 appears.
        if (tab == 1)
            syncThumbnails();
    });
    connect(sidebar, &PDFSidebarWnd::sigThumbnailLoaded, this, &PdfViewerPanels::syncThumbnails);
    connect(sidebar, &PDFSidebarWnd::sigHelperEnded, this, [this] { v->toast(PDFSidebarWnd::helperEndedText()); });
}

void PdfViewerPanels::onOpened()
{
    // An overview that is not loaded can be left alone, because showOverview hands over the page
    // sizes at each opening.
    if (v->m_overview && m_overviewLoaded)
        v->m_overview->setPageSizes(v->m_view->pageSizes());
}

void PdfViewerPanels::toggleOverview()
{
    if (!v->m_loaded)
        return;
    if (v->isPageWidgetCurrent())
        showOverview(true);
    else if (v->isOverviewCurrent())
        showOverview(false);
}

void PdfViewerPanels::showOverview(bool open)
{
    PDFOverviewView* overview = v->m_overview;
    if (!open) {
        // Closing while the pages are already in front does nothing, so the keyboard focus is not
        // taken from another widget.
        if (v->isOverviewCurrent()) {
            v->m_stack->setCurrentWidget(v->m_pageWidget);
            v->m_view->setFocus();
        }
        return;
    }
    if (!v->m_loaded || !overview)
        return;
    // The find bar is hidden before the test for an overview that is already open, so it goes away
    // in that case too.
    FindBar* bar = v->m_find->bar();
    if (bar && bar->isVisible())
        bar->slideVisible(false);
    if (v->isOverviewCurrent())
        return;
    const QString path = v->contextPath();
    // The path is compared as well, so a viewer that has moved on to another file loads it anew.
    // The flag is set when loading is requested, not when it succeeds; the sigLoadFileFinished
    // handler in build clears it after a failure.
    if (!m_overviewLoaded || m_overviewPath != path) {
        overview->loadFile(path, v->m_password);
        m_overviewLoaded = true;
        m_overviewPath = path;
    }
    v->m_stack->setCurrentWidget(overview);
    // This runs at each opening, also without a load, so the overview follows the page reached
    // since it was last open.
    overview->setPageSizes(v->m_view->pageSizes());
    overview->setSelectedPage(v->m_view->curPage());
    overview->setCurrentPage(v->m_view->curPage());
    overview->setFocus();
}

void PdfViewerPanels::syncThumbnails()
{
    PDFSidebarWnd* sidebar = v->m_sidebar;
    // The regions are worked out only when the sidebar is shown, has its minimap on and stands on
    // tab 1, as this slot runs at every scroll step.
    if (!sidebar || sidebar->isHidden() || !sidebar->isMinimapVisible() || sidebar->currentTabType() != 1)
        return;
    sidebar->setVisiblePageRegions(v->m_view->visiblePageRegions());
}
