/*
 * Ties the page view, its worker and the helper objects together and answers the host's events.
 * loadImpl builds everything and starts the coordinator, whose ready signal leads to startLoading.
 * The worker's status then comes back to onLoadFileResult, which shows the pages, shows the
 * password page or reports a failure. After a success, painting stays off until the host's
 * CT_PostLoaded event has let the scroll position be restored. The helpers are handed this object
 * and share its fields, so the order of creation matters.
 */
#include "viewers/pdf/viewer/pdfviewer.h"

#include "framework/extensionrules.h"
#include "framework/viewercontext.h"
#include "framework/viewevent.h"
#include "settings/settingshelper.h"
#include "uikit/widgets/findbar.h"
#include "viewers/pdf/overview/pdfoverviewview.h"
#include "viewers/pdf/pdfvar.h"
#include "viewers/pdf/pdfview/pdfcoordinator.h"
#include "viewers/pdf/pdfview/pdfview.h"
#include "viewers/pdf/pdfview/pdfviewport.h"
#include "viewers/pdf/pdfview/pdfworker.h"
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"
#include "viewers/pdf/viewer/pdffindcontroller.h"
#include "viewers/pdf/viewer/pdflinkpolicy.h"
#include "viewers/pdf/viewer/pdfpasswordprompt.h"
#include "viewers/pdf/viewer/pdfpasswordwgt.h"
#include "viewers/pdf/viewer/pdfsuffixes.h"
#include "viewers/pdf/viewer/pdfviewercommands.h"
#include "viewers/pdf/viewer/pdfviewerlog.h"
#include "viewers/pdf/viewer/pdfviewermodes.h"
#include "viewers/pdf/viewer/pdfviewerpanels.h"
#include "viewers/pdf/viewer/pdfviewerrecent.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <utility>

namespace {

bool boolSetting(const char* key)
{
    return SettingsHelper::instance()->getIni(QAnyStringView(key)).toBool();
}

} // namespace

PdfViewer::PdfViewer(QWidget* parent) : ViewerBase(parent), m_actions(this), m_recent(new PdfViewerRecent(this))
{
    qCDebug(lcPdfViewer) << "[pdf]" << static_cast<const void*>(this);
    // Without a context the ratio stays at 1.0, and a smaller one is raised to 1.0.
    if (ViewerContext* ctx = context())
        m_dpr = std::max(1.0, ctx->devicePixelRatio());
}

PdfViewer::~PdfViewer()
{
    // Done in the destructor's body because objects parented to this viewer are deleted later, by
    // the base class, and are still there to be read.
    saveRecent(m_password);
    qCDebug(lcPdfViewer) << "[pdf]"
                         << "~" << static_cast<const void*>(this);
}

QStringList PdfViewer::supportedSuffixes()
{
    return glim_pdf::supportedSuffixes();
}

int PdfViewer::recentSelectedPage(const QString& path)
{
    return pdfRecentSelectedPage(path);
}

QString PdfViewer::getViewerName()
{
    return QStringLiteral("PDF");
}

// ---- context --------------------------------------------------------------------------------------------------------

bool PdfViewer::isMainWnd() const
{
    return viewerContextIsMainWnd(context());
}

bool PdfViewer::isPdfSuffix() const
{
    // An exact, case-sensitive match. It is false for an .ai file and when there is no context.
    return context() && context()->suffix() == QLatin1String("pdf");
}

QString PdfViewer::contextPath() const
{
    return context() ? context()->path() : QString();
}

int PdfViewer::contextTheme() const
{
    return context() ? context()->theme() : 0;
}

double PdfViewer::contextRatio() const
{
    return context() ? context()->devicePixelRatio() : 1.0;
}

void PdfViewer::toast(const QString& text)
{
    emit sigCommand(VCT_ShowToastMsg, text);
}

PDFWorker* PdfViewer::worker() const
{
    return m_coordinator ? m_coordinator->worker() : nullptr;
}

bool PdfViewer::isPageWidgetCurrent() const
{
    // Also false while the stack or the page widget does not exist yet, so callers need no check
    // of their own.
    return m_stack && m_pageWidget && m_stack->currentWidget() == m_pageWidget;
}

bool PdfViewer::isOverviewCurrent() const
{
    return m_stack && m_overview && m_stack->currentWidget() == m_overview;
}

// ---- construction ---------------------------------------------------------------------------------------------------

void PdfViewer::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    init(content);
    // Comes after init, as the commands work on the view and helpers made there, and before
    // updateDPR, which skips the control bar while m_commands is null.
    m_commands = new PdfViewerCommands(this);
    m_commands->buildActions();
    m_commands->buildControlBar(controlBar);
    updateDPR(contextRatio());
    updateTheme(contextTheme());
    // Stays last: the load result that follows from it reaches onLoadFileResult, which uses the
    // commands, the prompt and the panels without null checks.
    m_coordinator->start();
}

void PdfViewer::init(QBoxLayout* content)
{
    // Queued connections copy their arguments through Qt's meta-type system, so the types are
    // registered before any signal can carry them.
    glim_pdf::registerPdfMetaTypes();
    qRegisterMetaType<glim_pdf::PdfSearchMatch>("glim_pdf::PdfSearchMatch");
    // QVector is another name for QList in Qt 6; this also makes the type known under that
    // spelling.
    qRegisterMetaType<QList<glim_pdf::PdfSearchMatch>>("QVector<glim_pdf::PdfSearchMatch>");

    m_coordinator = new PDFCoordinator(QLatin1String("[v]"), this);
    PDFWorker* w = m_coordinator->worker();
    connect(m_coordinator, &PDFCoordinator::sigWorkerReady, this, &PdfViewer::startLoading);
    m_find = new PdfFindController(this);
    m_panels = new PdfViewerPanels(this);
    m_prompt = new PdfPasswordPrompt(this);
    // The last argument separates the two signals: false for found hits, true for appended ones.
    // With m_find as context object, the lambda runs in its thread and the connection ends with
    // it.
    connect(w, &PDFWorker::sigMatchesFound, m_find,
            [this](quint64 g, const QList<glim_pdf::PdfSearchMatch>& m) { m_find->onMatches(g, m, false); });
    connect(w, &PDFWorker::sigMatchesAppended, m_find,
            [this](quint64 g, const QList<glim_pdf::PdfSearchMatch>& m) { m_find->onMatches(g, m, true); });
    connect(w, &PDFWorker::sigSearchFinished, m_find, &PdfFindController::onSearchFinished);
    connect(w, &PDFPageRenderer::sigLoadFileRes, this, &PdfViewer::onLoadFileResult);

    m_view = new PDFView(QLatin1String("[v]"), this);
    PDFViewport* vp = m_view->pdfViewport();
    connect(w, &PDFWorker::sigPageSizes, m_view, &PDFView::setPageSizes);
    connect(w, &PDFWorker::sigMetaInfo, m_view, &PDFView::setMetaInfo);
    // Queued, so the viewport goes on at once and the request waits in the event loop of the
    // worker's thread. Link requests work the same way.
    connect(vp, &PDFViewport::sigRenderRequest, w, &PDFPageRenderer::request, Qt::QueuedConnection);
    connect(w, &PDFPageRenderer::sigPageReady, vp, &PDFViewport::onPageReady);
    // Direct, so the new generation is set at once, ahead of requests still waiting in the queue;
    // a queued call would line up behind them. The slot runs in the thread that emits the signal.
    connect(vp, &PDFViewport::sigGenerationChanged, w, &PDFPageRenderer::setLatestGeneration, Qt::DirectConnection);
    connect(vp, &PDFViewport::sigLinksRequest, w, &PDFWorker::requestLinks, Qt::QueuedConnection);
    connect(w, &PDFWorker::sigLinksReady, vp, &PDFViewport::onLinksReady);
    connect(m_view, &PDFView::sigLinkActivated, this, &PdfViewer::onLinkActivated);
    // Reads m_password when the signal arrives, so a value set after init is the one saved.
    connect(m_view, &PDFView::sigZoomedByWheel, this, [this] { saveRecent(m_password); });

    // Has to come before the getColor calls below, which depend on the theme's table.
    glim_pdf::color::buildColorTable(contextTheme());

    PdfViewStyle& style = m_view->style();
    style.selectionWidth = m_view->transform().spacing / 4;
    style.shadows = true;
    style.annotations = boolSetting("PDF/annotation");
    // Only a .pdf takes the stored colour mode; other files start with both flags off. The numbers
    // are those colorMode returns: 1 for dark and 2 for eye care.
    const int mode = isPdfSuffix() ? glim_pdf::modes::colorModeSetting() : 0;
    style.darkMode = mode == 1;
    style.eyeCareMode = mode == 2;
    style.eyeCareTint = glim_pdf::color::getColor(glim_pdf::color::ColorKey::EyeCareTint);
    style.darkTint = glim_pdf::color::getColor(glim_pdf::color::ColorKey::DarkTint);
    style.shadowColor = glim_pdf::color::getColor(glim_pdf::color::ColorKey::PageShadow);

    // Per-file state, first part: zoom, rotation and the remembered password.
    m_recent->restoreTransform();

    vp->setPageGapMode(glim_pdf::modes::pageGapModeSetting());
    vp->setPagesPerRow(glim_pdf::modes::pageLayoutSetting() == QLatin1String("double") ? 2 : 1);

    m_panels->build(content);

    m_find->build();
    connect(m_view, &PDFView::sigViewportResized, this, &PdfViewer::placeFindBar);
}

void PdfViewer::updatePageIndicator(int curPage, int selectedPage, QAbstractButton* indicator, int pageCount,
                                    double ratio)
{
    if (!indicator)
        return;
    // Pages count from 0 inside and from 1 in the text. Current page 4 with selected page 1 of 20
    // reads "2,5/20"; without a selection (-1) it reads "5/20".
    QString prefix;
    if (selectedPage != -1)
        prefix = QString::number(selectedPage + 1) + QLatin1Char(',');
    indicator->setText(QStringLiteral("%1%2/%3").arg(prefix).arg(curPage + 1).arg(pageCount));
    const QFontMetricsF fm(indicator->font());
    // Fixed to the new text, so it has to be set again whenever the text changes. At ratio 1.5 the
    // button is 36 px wider than its text and 45 px high.
    indicator->setFixedSize(int(fm.horizontalAdvance(indicator->text()) + 24 * ratio), int(30 * ratio));
}

void PdfViewer::loadFileInfoDelayed()
{
    if (!m_loaded) {
        GLIM_ERROR(lcPdfViewer) << "no document";
        return;
    }
    QList<std::pair<QString, QString>> rows;
    for (const QStringList& row : std::as_const(m_view->metaInfo())) {
        // The first entry is the name and the last the value, so a row with a single entry shows
        // it as both. Empty rows are left out, since first() and last() need an entry.
        if (!row.isEmpty())
            rows.append({row.first(), row.last()});
    }
    rows.append({tr("Pages Count"), QLocale::system().toString(m_pageCount)});
    emit sigCommand(VCT_AppendProperty, QVariant::fromValue(rows));
}

// ---- geometry, ratio and theme --------------------------------------------------------------------------------------

QSize PdfViewer::getPreferredSize()
{
    const double r = contextRatio();
    const QString mode = defaultZoomMode();
    // In the fit modes the size comes from the settings, not from the document. A missing, zero or
    // negative side becomes 960, which at ratio 1.5 asks for 1440 pixels.
    if (mode == QLatin1String("fit_width") || mode == QLatin1String("fit_height")) {
        int w = SettingsHelper::instance()->getIni("PDF/fit_w").toInt();
        int h = SettingsHelper::instance()->getIni("PDF/fit_h").toInt();
        if (w <= 0)
            w = 960;
        if (h <= 0)
            h = 960;
        return QSize(int(std::lround(w * r)), int(std::lround(h * r)));
    }
    const QSize m = m_view ? m_view->pdfViewport()->minimumSize() : QSize();
    QAction* sidebar = m_actions.action(Sidebar);
    const bool checked = sidebar && sidebar->isChecked();
    // An open sidebar adds its own width but a smaller margin. At ratio 1, a viewport minimum of
    // 800 by 1000 with a sidebar of 200 gives 1040 by 1012, and without it 870 by 1012.
    const int s = checked && m_sidebar ? m_sidebar->width() : 0;
    const int extra = checked ? int(r * 40) : int(r * 70);
    return QSize(m.width() + extra + s, m.height() + int(12 * r));
}

void PdfViewer::updateDPR(double ratio)
{
    m_dpr = std::max(1.0, ratio);
    // Before init there is nothing to scale. Once the view exists, the sidebar is expected to
    // exist too and is used unchecked.
    if (!m_view)
        return;
    m_sidebar->updateDPR(ratio);
    placeFindBar();
    // PDF lengths are in points, 72 to the inch, while the screen is taken as 96 pixels to the
    // inch. A ratio of 1.5 thus gives 1.5 * 96 / 72 = 2 device pixels per point.
    m_view->transform().devicePixelRatio = ratio * 96.0 / 72.0;
    // Without an open document the ratio is only stored in the transform.
    if (m_loaded)
        m_view->update4Transform();
    if (m_commands)
        m_commands->updateControlBarDPR(ratio);
    if (PdfPasswordWgt* page = passwordPage())
        page->updateDPR(ratio);
    if (m_overview)
        m_overview->updateDPR(ratio);
}

void PdfViewer::updateTheme(int theme)
{
    // Rebuilt even when there is no view yet, and ahead of every colour read below, so that no
    // colour of the previous theme is picked up.
    glim_pdf::color::buildColorTable(theme);
    if (!m_view)
        return;
    using glim_pdf::color::ColorKey;
    m_sidebar->updateTheme(theme);
    PdfViewStyle& style = m_view->style();
    if (m_overview)
        m_overview->syncStyle(style.darkMode, style.eyeCareMode);
    style.selectionColor = glim_pdf::color::getColor(ColorKey::Selection);
    // Dark mode wins over eye care if both flags are set, the same order as in colorMode.
    const QColor bg = style.darkMode      ? glim_pdf::color::getColor(ColorKey::DarkModeBackground)
                      : style.eyeCareMode ? glim_pdf::color::getColor(ColorKey::EyeCareBackground)
                                          : glim_pdf::color::getColor(ColorKey::PageAreaBackground);
    style.background = QBrush(bg, Qt::SolidPattern);
    style.glyphColor = glim_pdf::color::getColor(ColorKey::PlaceholderGlyph);
    style.eyeCareTint = glim_pdf::color::getColor(ColorKey::EyeCareTint);
    style.darkTint = glim_pdf::color::getColor(ColorKey::DarkTint);
    style.shadowColor = glim_pdf::color::getColor(ColorKey::PageShadow);
    if (m_loaded)
        m_view->update4Style();
    QPalette pal = m_view->palette();
    pal.setBrush(QPalette::Window, style.background);
    pal.setBrush(QPalette::Base, style.background);
    m_view->setPalette(pal);
    m_view->verticalScrollBar()->setProperty("theme_background_color", style.background);
    m_view->horizontalScrollBar()->setProperty("theme_background_color", style.background);
    // passwordPage never creates the page, so a page made later has to be given the theme and
    // ratio separately.
    if (PdfPasswordWgt* page = passwordPage())
        page->updateTheme(theme);
}

// ---- loading and password -------------------------------------------------------------------------------------------

void PdfViewer::startLoading()
{
    // The view gets the path and password before the worker is asked, so it is prepared when
    // results come in.
    m_view->loadFile(contextPath(), m_password);
    // Called by name and queued, so it runs in the worker's thread. The name and both argument
    // types are matched only at run time: a renamed slot still compiles but is no longer called.
    QMetaObject::invokeMethod(worker(), "loadFile", Qt::QueuedConnection, Q_ARG(QString, contextPath()),
                              Q_ARG(QString, m_password));
}

void PdfViewer::onLoadFileResult(char status)
{
    // Status 0 means opened, 3 means a password is needed, and any other value is a failure.
    if (status == 0) {
        m_loaded = true;
        // The count is read from the view, so sigPageSizes has to be delivered before this result.
        m_pageCount = int(m_view->pageSizes().size());
        m_recent->restoreOpened();
        m_prompt->onOpened();
        m_panels->onOpened();
        m_commands->showPageControls();
        m_commands->refreshIndicator();
        // Keeps the view from painting at the wrong scroll position; customEvent turns painting on
        // again after restoring it.
        m_view->pdfViewport()->setPaintReady(false);
        // Goes before the state change is reported, because customEvent ignores CT_PostLoaded
        // unless the page widget is current, and painting would then stay off.
        m_stack->setCurrentWidget(m_pageWidget);
        emit sigCommand(VCT_StateChange, 1);
        return;
    }
    if (status == 3) {
        m_prompt->showLocked();
        // The same state as for an opened document, so the host does not take the fallback meant
        // for state 2.
        emit sigCommand(VCT_StateChange, 1);
        return;
    }
    // The host falls back to another viewer; say why the document did not open.
    toast(loadFailureText(status));
    emit sigCommand(VCT_StateChange, 2);
}

QString PdfViewer::loadFailureText(int status)
{
    switch (status) {
    case 1:
        return tr("This file cannot be opened");
    case 2:
        return tr("This file is damaged or is not a PDF document");
    case 4:
        return tr("This document uses a security method that is not supported");
    case 6:
        return tr("The pages of this document cannot be read");
    // Takes every status without a text of its own. onLoadFileResult does not come here with 0 or
    // 3.
    default:
        return tr("This document cannot be opened");
    }
}

PdfPasswordWgt* PdfViewer::passwordPage() const
{
    // Asks with false, so the answer is null until the prompt has made its page.
    return m_prompt ? m_prompt->page(false) : nullptr;
}

// ---- host events ----------------------------------------------------------------------------------------------------

void PdfViewer::customEvent(QEvent* event)
{
    ViewerBase::customEvent(event);
    // The type has to be checked before the cast below, which is unchecked.
    if (event->type() != ViewEvent::kType)
        return;
    const int kind = static_cast<ViewEvent*>(event)->kind();
    if (kind == ViewEvent::CT_BeforeSeparate) {
        if (m_loaded)
            saveRecent(m_password);
        return;
    }
    if (kind != ViewEvent::CT_PostLoaded || !isPageWidgetCurrent())
        return;
    qCDebug(lcPdfViewer) << "[pdf]"
                         << "CT_PostLoaded";
    const QString mode = defaultZoomMode();
    // The fit modes depend on the size the view has now, so the zoom is applied here, before the
    // scroll position is restored.
    if (mode == QLatin1String("fit_width") || mode == QLatin1String("fit_height"))
        m_commands->applyZoomModeToCurrentView(mode);
    // Waits for the next turn of the event loop, so that layout work from this event can finish
    // before the scroll bars are set. With this as context, the call is dropped if the viewer goes
    // first.
    QTimer::singleShot(0, this, [this] {
        m_recent->restoreScroll();
        m_view->updateCurPage();
        // Comes after the scroll position and the current page are set, so the first paint already
        // shows the right place.
        m_view->pdfViewport()->setPaintReady(true);
        loadFileInfoDelayed();
    });
}

bool PdfViewer::eventFilter(QObject* watched, QEvent* event)
{
    // The vertical scroll bar takes width when it appears, so the find bar is placed anew. The
    // event is only watched and still goes on to the base class.
    if (m_view && watched == m_view->verticalScrollBar() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        placeFindBar();
    return ViewerBase::eventFilter(watched, event);
}

// ---- modes ----------------------------------------------------------------------------------------------------------

QString PdfViewer::defaultZoomMode()
{
    return glim_pdf::modes::defaultZoomModeSetting();
}

bool PdfViewer::isDefaultZoomMode(const QString& mode)
{
    return glim_pdf::modes::normalizeZoomMode(mode) == QLatin1String("default");
}

PdfViewTransform PdfViewer::initialTransform()
{
    const glim_pdf::modes::InitialZoom z = glim_pdf::modes::initialZoomFromSettings();
    // Fields not set here keep the defaults of PdfViewTransform.
    PdfViewTransform t;
    t.scale = z.scale;
    t.zoomMode = z.zoomMode;
    t.spacing = z.spacing;
    return t;
}

void PdfViewer::setCurrentZoomAsCustom()
{
    m_commands->setCurrentZoomAsCustom();
}

int PdfViewer::colorMode() const
{
    if (!m_view)
        return 0;
    const PdfViewStyle& s = m_view->style();
    // The reverse of the mapping in init.
    return s.darkMode ? 1 : (s.eyeCareMode ? 2 : 0);
}

void PdfViewer::toggleOverview()
{
    if (m_panels)
        m_panels->toggleOverview();
}

bool PdfViewer::isOverviewLoaded() const
{
    return m_panels && m_panels->isOverviewLoaded();
}

void PdfViewer::syncThumbnails()
{
    if (m_panels)
        m_panels->syncThumbnails();
}

// ---- links ----------------------------------------------------------------------------------------------------------

void PdfViewer::onLinkActivated(const glim_pdf::PdfLink& link)
{
    // The decision is made apart from the viewer, from the link and the number of pages; the
    // switch only carries it out.
    const glim_pdf::links::LinkDecision d = glim_pdf::links::decide(link, m_view->pdfViewport()->pageCount());
    switch (d.kind) {
    case glim_pdf::links::LinkDecision::Kind::OpenUrl:
        if (!QDesktopServices::openUrl(d.url))
            toast(tr("Failed to open link"));
        break;
    case glim_pdf::links::LinkDecision::Kind::GotoPage:
        m_view->centerOnPage(d.page);
        break;
    case glim_pdf::links::LinkDecision::Kind::Toast:
        // The address goes to the log, while the user sees only the decision's message.
        if (d.rejectedByScheme)
            qCWarning(lcPdfViewer) << "link scheme rejected by whitelist:" << link.url;
        toast(d.message);
        break;
    case glim_pdf::links::LinkDecision::Kind::Nothing:
        break;
    }
}

// ---- context menu and copy ------------------------------------------------------------------------------------------

void PdfViewer::onCopyTriggered()
{
    if (!isPageWidgetCurrent())
        return;
    if (m_view->selectedPage() == -1) {
        toast(tr("Please choose a page first"));
        return;
    }
    // The image is the one already rendered for the selected page. If there is none, the clipboard
    // keeps its content and only the log tells of it.
    const QImage image = m_view->selectedImage();
    if (image.isNull()) {
        GLIM_ERROR(lcPdfViewer) << "no rendered image of page" << m_view->selectedPage();
        return;
    }
    QGuiApplication::clipboard()->setImage(image, QClipboard::Clipboard);
}

void PdfViewer::contextMenuEvent(QContextMenuEvent* event)
{
    if (!isPageWidgetCurrent() || !m_loaded)
        return;
    m_commands->execContextMenu(event->globalPos());
}

// ---- search ---------------------------------------------------------------------------------------------------------

void PdfViewer::startSearch(const QString& text, bool caseSensitive)
{
    // The search calls down to openFind pass straight on to m_find, so they may be used only after
    // loadImpl.
    m_find->start(text, caseSensitive);
}

void PdfViewer::nextMatch()
{
    m_find->next();
}

void PdfViewer::previousMatch()
{
    m_find->previous();
}

void PdfViewer::clearSearch()
{
    m_find->clear();
}

void PdfViewer::openFind()
{
    m_find->open();
}

void PdfViewer::placeFindBar()
{
    // Resizes and ratio changes can call for this at any time, so a missing find controller is
    // simply skipped.
    if (m_find)
        m_find->place();
}

FindBar* PdfViewer::findBar() const
{
    return m_find ? m_find->bar() : nullptr;
}

const PdfSearchState& PdfViewer::searchState() const
{
    // One empty state shared by all viewers, so that a caller gets a valid reference even before
    // init.
    static const PdfSearchState none;
    return m_find ? m_find->state() : none;
}

// ---- per-file state -------------------------------------------------------------------------------------------------

double PdfViewer::scrollRatio(const QScrollBar* bar)
{
    return PdfViewerRecent::scrollRatio(bar);
}

void PdfViewer::setScrollRatio(QScrollBar* bar, double ratio)
{
    PdfViewerRecent::setScrollRatio(bar, ratio);
}

void PdfViewer::saveRecent(const QString& password)
{
    m_recent->save(password);
}
