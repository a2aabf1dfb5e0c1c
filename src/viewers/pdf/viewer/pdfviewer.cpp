#include "viewers/pdf/viewer/pdfviewer.h"

#include "framework/extensionrules.h"
#include "framework/viewercontext.h"
#include "framework/viewevent.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/findbar.h"
#include "viewers/pdf/overview/pdfoverviewview.h"
#include "viewers/pdf/pdfsecret.h"
#include "viewers/pdf/pdfvar.h"
#include "viewers/pdf/pdfview/pdfcoordinator.h"
#include "viewers/pdf/pdfview/pdfview.h"
#include "viewers/pdf/pdfview/pdfviewport.h"
#include "viewers/pdf/pdfview/pdfworker.h"
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"
#include "viewers/pdf/viewer/pdflinkpolicy.h"
#include "viewers/pdf/viewer/pdfpasswordwgt.h"
#include "viewers/pdf/viewer/pdfsuffixes.h"
#include "viewers/pdf/viewer/pdfviewerlog.h"
#include "viewers/pdf/viewer/pdfviewermodes.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <utility>

namespace {

QString keySetting(const char* key)
{
    return getSetting(QAnyStringView(key)).toString();
}

bool boolSetting(const char* key)
{
    return getSetting(QAnyStringView(key)).toBool();
}

// Writes a setting through the process-wide store; nothing without one.
void writeSetting(const char* key, const QVariant& value)
{
    if (SettingsHelper* s = SettingsHelper::instance())
        s->setIni(QAnyStringView(key), value);
}

int roundPercent(double scale)
{
    return int(std::lround(scale * 100.0));
}

} // namespace

PdfViewer::PdfViewer(QWidget* parent) : ViewerBase(parent), m_actions(this)
{
    qCDebug(lcPdfViewer) << "[pdf]" << static_cast<const void*>(this);
    if (ViewerContext* ctx = context())
        m_dpr = std::max(1.0, ctx->devicePixelRatio());
}

PdfViewer::~PdfViewer()
{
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
    initActions();
    initControlBar(controlBar);
    updateDPR(contextRatio());
    updateTheme(contextTheme());
    m_coordinator->start();
}

void PdfViewer::init(QBoxLayout* content)
{
    glim_pdf::registerPdfMetaTypes();
    qRegisterMetaType<glim_pdf::PdfSearchMatch>("glim_pdf::PdfSearchMatch");
    qRegisterMetaType<QList<glim_pdf::PdfSearchMatch>>("QVector<glim_pdf::PdfSearchMatch>");

    m_coordinator = new PDFCoordinator(QLatin1String("[v]"), this);
    PDFWorker* w = m_coordinator->worker();
    connect(m_coordinator, &PDFCoordinator::sigWorkerReady, this, &PdfViewer::startLoading);
    connect(w, &PDFWorker::sigMatchesFound, this,
            [this](quint64 g, const QList<glim_pdf::PdfSearchMatch>& m) { onMatches(g, m, false); });
    connect(w, &PDFWorker::sigMatchesAppended, this,
            [this](quint64 g, const QList<glim_pdf::PdfSearchMatch>& m) { onMatches(g, m, true); });
    connect(w, &PDFWorker::sigSearchFinished, this, &PdfViewer::onSearchFinished);
    connect(w, &PDFPageRenderer::sigLoadFileRes, this, &PdfViewer::onLoadFileResult);

    m_view = new PDFView(QLatin1String("[v]"), this);
    PDFViewport* vp = m_view->pdfViewport();
    connect(w, &PDFWorker::sigPageSizes, m_view, &PDFView::setPageSizes);
    connect(w, &PDFWorker::sigMetaInfo, m_view, &PDFView::setMetaInfo);
    connect(vp, &PDFViewport::sigRenderRequest, w, &PDFPageRenderer::request, Qt::QueuedConnection);
    connect(w, &PDFPageRenderer::sigPageReady, vp, &PDFViewport::onPageReady);
    connect(vp, &PDFViewport::sigGenerationChanged, w, &PDFPageRenderer::setLatestGeneration, Qt::DirectConnection);
    connect(vp, &PDFViewport::sigLinksRequest, w, &PDFWorker::requestLinks, Qt::QueuedConnection);
    connect(w, &PDFWorker::sigLinksReady, vp, &PDFViewport::onLinksReady);
    connect(m_view, &PDFView::sigLinkActivated, this, &PdfViewer::onLinkActivated);
    connect(m_view, &PDFView::sigZoomedByWheel, this, [this] { saveRecent(m_password); });

    glim_pdf::color::buildColorTable(contextTheme());

    PdfViewStyle& style = m_view->style();
    style.selectionWidth = m_view->transform().spacing / 4;
    style.shadows = true;
    style.annotations = boolSetting("PDF/annotation");
    const int mode = isPdfSuffix() ? pdf_modes::colorModeSetting() : 0;
    style.darkMode = mode == 1;
    style.eyeCareMode = mode == 2;
    style.eyeCareTint = glim_pdf::color::getColor(glim_pdf::color::ColorKey::EyeCareTint);
    style.darkTint = glim_pdf::color::getColor(glim_pdf::color::ColorKey::DarkTint);
    style.shadowColor = glim_pdf::color::getColor(glim_pdf::color::ColorKey::PageShadow);

    // Per-file state, first part: zoom, rotation and the remembered password.
    {
        const pdf_recent::Entry entry = findRecent(contextPath());
        const QString zoomMode = defaultZoomMode();
        PdfViewTransform t = initialTransform();
        const bool hasEntry = !entry.value(QStringLiteral("path")).toString().isEmpty();
        if (hasEntry)
            m_password = pdf_secret::unprotect(entry.value(QStringLiteral("pwd")).toString());
        if (zoomMode == QLatin1String("default") && entryHasZoom(entry)) {
            t.rotate = entry.value(QStringLiteral("rotate")).toInt();
            t.scale = entry.value(QStringLiteral("zoom")).toDouble();
            t.zoomMode = 3;
        } else if (hasEntry) {
            t.rotate = entry.value(QStringLiteral("rotate")).toInt();
        }
        // A damaged entry must not turn the pages by an odd angle.
        t.rotate = ((t.rotate % 360 + 360) % 360) / 90 * 90;
        qCDebug(lcPdfViewer) << "[pdf]"
                             << "initial_trans" << int(t.zoomMode) << t.scale;
        m_view->setTransform(t);
    }

    vp->setPageGapMode(pdf_modes::pageGapModeSetting());
    vp->setPagesPerRow(pdf_modes::pageLayoutSetting() == QLatin1String("double") ? 2 : 1);

    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pageWidget = new QWidget(this);
    m_pageWidget->setLayout(layout);

    m_sidebar = new PDFSidebarWnd(quint8(viewerContextWndIndex(context())), contextPath(), m_password, this);
    m_sidebar->setAnnotVisible(m_view ? m_view->style().annotations : boolSetting("PDF/annotation"));
    if (boolSetting("PDF/show_sidebar_left")) {
        layout->addWidget(m_sidebar);
        layout->addWidget(m_view);
    } else {
        layout->addWidget(m_view);
        layout->addWidget(m_sidebar);
    }

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_pageWidget);

    m_overview = new PDFOverviewView(quint8(viewerContextWndIndex(context())), this);
    m_overview->syncStyle(style.darkMode, style.eyeCareMode);
    m_overview->updateDPR(contextRatio());
    m_stack->addWidget(m_overview);
    content->addWidget(m_stack);

    connect(m_overview, &PDFOverviewView::sigPageActivated, this, [this](int page) {
        m_stack->setCurrentWidget(m_pageWidget);
        m_view->setFocus();
        m_view->gotoPage(page, false);
    });
    connect(m_overview, &PDFOverviewView::sigRequestClose, this, [this] { showOverview(false); });
    // The overview's render server could not load (or lost its helper): the next opening loads again.
    connect(m_overview->pdfViewport(), &PDFViewport::sigLoadFileFinished, this, [this](bool ok) {
        if (ok)
            return;
        qCWarning(lcPdfViewer) << "[pdf]"
                               << "page overview failed to load, reloads when opened again";
        m_overviewLoaded = false;
    });

    m_sidebar->setVisible(boolSetting("PDF/sidebar"));
    m_sidebar->updateDPR(contextRatio());
    m_sidebar->setMinimapVisible(boolSetting("PDF/show_minimap"));

    connect(m_view, &PDFView::sigCurPageChanged, m_sidebar, &PDFSidebarWnd::onCurPageChanged);
    connect(m_sidebar, &PDFSidebarWnd::sigSwitchPage, this, [this](int page) {
        if (page < 0) {
            GLIM_ERROR(lcPdfViewer) << page;
            return;
        }
        m_view->gotoPage(page, true);
    });
    connect(m_view->verticalScrollBar(), &QAbstractSlider::valueChanged, this, &PdfViewer::syncThumbnails);
    connect(m_view->horizontalScrollBar(), &QAbstractSlider::valueChanged, this, &PdfViewer::syncThumbnails);
    connect(vp, &PDFViewport::sigReseted, this, &PdfViewer::syncThumbnails);
    connect(m_view, &PDFView::sigViewportResized, this, &PdfViewer::syncThumbnails);
    connect(m_sidebar, &PDFSidebarWnd::sigSidebarTabChanged, this, [this](int tab) {
        if (tab == 1)
            syncThumbnails();
    });
    connect(m_sidebar, &PDFSidebarWnd::sigThumbnailLoaded, this, &PdfViewer::syncThumbnails);

    initFindBar();
    connect(m_view, &PDFView::sigViewportResized, this, &PdfViewer::placeFindBar);
}

void PdfViewer::initFindBar()
{
    m_findBar = new FindBar(m_view, 0);
    m_findBar->hide();
    m_findBar->bindShortcuts(this);
    connect(m_findBar, &FindBar::searchTextChanged, this, &PdfViewer::startSearch);
    connect(m_findBar, &FindBar::findNext, this, [this] { nextMatch(); });
    connect(m_findBar, &FindBar::findPrev, this, [this] { previousMatch(); });
    connect(m_findBar, &FindBar::statusWidthChanged, this, &PdfViewer::placeFindBar);
    connect(m_findBar, &FindBar::focusReturnRequested, this, [this] { m_view->setFocus(); });
    connect(m_findBar, &FindBar::closed, this, [this] {
        m_findBar->slideVisible(false);
        clearSearch();
        m_view->setFocus();
    });
    m_view->verticalScrollBar()->installEventFilter(this);
}

void PdfViewer::initActions()
{
    auto* zoomGroup = new QActionGroup(this);
    zoomGroup->setExclusive(true);
    const QString zoomMode = pdf_modes::normalizeZoomMode(defaultZoomMode());
    const std::pair<quint8, const char*> zoomModes[] = {{ZoomModeDefault, "default"},
                                                        {ZoomModeFitWidth, "fit_width"},
                                                        {ZoomModeFitHeight, "fit_height"},
                                                        {ZoomModeCustom, "custom"}};
    const char* zoomTexts[] = {"Default", "Fit Width", "Fit Height", "Custom"};
    for (int i = 0; i < 4; ++i) {
        QAction* a = m_actions.addAction(zoomModes[i].first, QString(), tr(zoomTexts[i]), true);
        zoomGroup->addAction(a);
        a->setChecked(zoomMode == QLatin1String(zoomModes[i].second));
    }

    m_actions.addAction(FitWidth, keySetting("Keyboard/pdf_fit_width"), tr("Fit Width"), false);
    m_actions.addAction(FitHeight, keySetting("Keyboard/pdf_fit_height"), tr("Fit Height"), false);
    m_actions.addAction(ActualSize, keySetting("Keyboard/pdf_actual_size"), tr("Actual Size"), false);
    m_actions.addAction(RotateRight, keySetting("Keyboard/pdf_rotate_right"), tr("Rotate Right"), false);
    m_actions.addAction(RotateLeft, keySetting("Keyboard/pdf_rotate_left"), tr("Rotate Left"), false);
    m_actions.addAction(ZoomIn, keySetting("Keyboard/pdf_zoom_in"), tr("Zoom"), false);
    m_actions.addAction(ZoomOut, keySetting("Keyboard/pdf_zoom_out"), tr("Zoom"), false);

    m_actions.addAction(Sidebar, keySetting("Keyboard/pdf_sidebar"), tr("Sidebar"), true)
        ->setChecked(boolSetting("PDF/sidebar"));
    m_actions.addAction(Minimap, keySetting("Keyboard/pdf_minimap"), tr("Minimap"), true)
        ->setChecked(boolSetting("PDF/show_minimap"));

    auto* gapGroup = new QActionGroup(this);
    gapGroup->setExclusive(true);
    const QString gap = pdf_modes::pageGapModeSetting();
    const std::pair<quint8, const char*> gaps[] = {
        {GapDefault, "default"}, {GapSolid, "solid_divider"}, {GapDashed, "dashed_divider"}, {GapWavy, "wavy_divider"}};
    const char* gapTexts[] = {"Default", "No Gap (Solid Line)", "No Gap (Dashed Line)", "No Gap (Wavy Line)"};
    for (int i = 0; i < 4; ++i) {
        QAction* a = m_actions.addAction(gaps[i].first, QString(), tr(gapTexts[i]), true);
        gapGroup->addAction(a);
        a->setChecked(gap == QLatin1String(gaps[i].second));
    }

    auto* layoutGroup = new QActionGroup(this);
    layoutGroup->setExclusive(true);
    const QString layout = pdf_modes::pageLayoutSetting();
    QAction* single = m_actions.addAction(LayoutSingle, QString(), tr("Single Page"), true);
    layoutGroup->addAction(single);
    single->setChecked(layout == QLatin1String("single"));
    QAction* dbl = m_actions.addAction(LayoutDouble, QString(), tr("Double Page"), true);
    layoutGroup->addAction(dbl);
    dbl->setChecked(layout == QLatin1String("double"));

    m_actions.addAction(Annotations, keySetting("Keyboard/pdf_annot"), tr("Annotations"), true)
        ->setChecked(boolSetting("PDF/annotation"));

    const int color = isPdfSuffix() ? pdf_modes::colorModeSetting() : 0;
    m_actions.addAction(ColorDefault, QString(), tr("Default"), true)->setChecked(color == 0);
    m_actions.addAction(ColorDark, QString(), tr("Dark Mode"), true)->setChecked(color == 1);
    m_actions.addAction(ColorEyeCare, QString(), tr("Eye Care"), true)->setChecked(color == 2);

    m_actions.addAction(ColorCycle, keySetting("Keyboard/pdf_color_mode"), QString(), false);
    m_actions.addAction(GapCycle, keySetting("Keyboard/pdf_page_gap"), QString(), false);
    m_actions.addAction(LayoutToggle, keySetting("Keyboard/pdf_page_layout"), QString(), false);
    m_actions.addAction(Overview, keySetting("Keyboard/pdf_overview"), tr("Page Overview"), false);
    m_actions.addAction(LocateInThumbnails, keySetting("Keyboard/pdf_locate_in_thumbnail"), tr("Locate in Thumbnails"),
                        false);
    m_actions.addAction(GotoSelected, keySetting("Keyboard/pdf_goto_page"), tr("Pages Count"), false);
    m_actions.addAction(NextPage, keySetting("Keyboard/pdf_next_page"), QString(), false);
    m_actions.addAction(PrevPage, keySetting("Keyboard/pdf_prev_page"), QString(), false);
    m_actions.addAction(FirstPage, keySetting("Keyboard/pdf_home"), QString(), false);
    m_actions.addAction(LastPage, keySetting("Keyboard/pdf_end"), QString(), false);
    m_actions.addAction(Find, keySetting("Keyboard/search"), tr("Find"), false);

    auto on = [this](quint8 id, auto&& fn) { connect(m_actions.action(id), &QAction::triggered, this, fn); };
    for (int i = 0; i < 4; ++i) {
        const QString name = QLatin1String(zoomModes[i].second);
        on(zoomModes[i].first, [this, name] { setZoomMode(name); });
    }
    on(FitWidth, [this] {
        if (!isPageWidgetCurrent())
            return;
        m_view->fitWndWidth();
        saveRecent(m_password);
    });
    on(FitHeight, [this] {
        if (!isPageWidgetCurrent())
            return;
        m_view->fitWndHeight();
        saveRecent(m_password);
    });
    on(ActualSize, [this] {
        if (!isPageWidgetCurrent())
            return;
        m_view->fitRealWidth();
        saveRecent(m_password);
    });
    on(RotateRight, [this] {
        if (isPageWidgetCurrent())
            m_view->rotateRight();
    });
    on(RotateLeft, [this] {
        if (isPageWidgetCurrent())
            m_view->rotateLeft();
    });
    on(ZoomIn, [this] {
        if (isPageWidgetCurrent())
            m_view->zoomIn(1);
    });
    on(ZoomOut, [this] {
        if (isPageWidgetCurrent())
            m_view->zoomOut(1);
    });
    on(Sidebar, [this] {
        if (!isPageWidgetCurrent() || !m_sidebar)
            return;
        const bool v = !m_sidebar->isHidden();
        m_sidebar->setVisible(!v);
        if (isMainWnd())
            writeSetting("PDF/sidebar", !v);
        if (!v)
            syncThumbnails();
    });
    on(Minimap, [this](bool checked) {
        if (!isPageWidgetCurrent())
            return;
        if (isMainWnd())
            writeSetting("PDF/show_minimap", checked);
        if (m_sidebar)
            m_sidebar->setMinimapVisible(checked);
        syncThumbnails();
    });
    on(Annotations, [this](bool checked) {
        if (!isPageWidgetCurrent())
            return;
        m_view->style().annotations = checked;
        if (m_sidebar)
            m_sidebar->setAnnotVisible(checked);
        if (isMainWnd())
            writeSetting("PDF/annotation", checked);
        m_view->update4Style();
        toast(checked ? tr("Annotation: On") : tr("Annotation: Off"));
    });
    on(ColorDefault, [this] { setColorMode(0); });
    on(ColorDark, [this] {
        if (isPdfSuffix())
            setColorMode(1);
    });
    on(ColorEyeCare, [this] {
        if (isPdfSuffix())
            setColorMode(2);
    });
    on(ColorCycle, [this] {
        if (!isPageWidgetCurrent() || !isPdfSuffix())
            return;
        setColorMode((colorMode() + 1) % 3);
    });
    on(GotoSelected, [this] {
        if (!isPageWidgetCurrent() || !m_pageIndicator)
            return;
        const QString text = m_pageIndicator->text();
        if (!text.contains(QLatin1Char(',')))
            return;
        const int page = text.split(QLatin1Char(',')).first().toInt() - 1;
        if (page == -1) {
            GLIM_ERROR(lcPdfViewer) << text;
            return;
        }
        m_view->gotoPage(page, true);
    });
    on(NextPage, [this] {
        if (isPageWidgetCurrent())
            m_view->gotoPage(m_view->curPage() + 1, true);
    });
    on(PrevPage, [this] {
        if (isPageWidgetCurrent())
            m_view->gotoPage(m_view->curPage() - 1, true);
    });
    on(FirstPage, [this] {
        if (isOverviewCurrent())
            m_overview->setCurrentPage(0);
        if (isPageWidgetCurrent())
            m_view->verticalScrollBar()->setValue(0);
    });
    on(LastPage, [this] {
        if (isOverviewCurrent()) {
            const int n = m_overview->pageCount();
            if (n - 1 >= 0)
                m_overview->setCurrentPage(n - 1);
        }
        if (isPageWidgetCurrent())
            m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    });
    for (int i = 0; i < 4; ++i) {
        const QString name = QLatin1String(gaps[i].second);
        on(gaps[i].first, [this, name] {
            if (!isPageWidgetCurrent())
                return;
            if (isMainWnd())
                writeSetting("PDF/page_gap_mode", name);
            applyPageGapMode(name);
        });
    }
    on(GapCycle, [this] {
        if (!isPageWidgetCurrent())
            return;
        const QString next = pdf_modes::nextPageGapMode(m_view->pdfViewport()->pageGapMode());
        if (isMainWnd())
            writeSetting("PDF/page_gap_mode", next);
        applyPageGapMode(next);
        setGapAction(next);
    });
    on(LocateInThumbnails, [this] {
        if (!isPageWidgetCurrent() || !m_sidebar)
            return;
        if (m_sidebar->isHidden()) {
            m_sidebar->show();
            m_actions.action(Sidebar)->setChecked(true);
            if (isMainWnd())
                writeSetting("PDF/sidebar", true);
        }
        m_sidebar->locateInThumbnail(m_view->curPage());
    });
    on(LayoutSingle, [this] {
        if (!isPageWidgetCurrent())
            return;
        if (isMainWnd())
            writeSetting("PDF/page_layout", QStringLiteral("single"));
        setPageLayout(QStringLiteral("single"));
    });
    on(LayoutDouble, [this] {
        if (!isPageWidgetCurrent())
            return;
        if (isMainWnd())
            writeSetting("PDF/page_layout", QStringLiteral("double"));
        setPageLayout(QStringLiteral("double"));
    });
    on(LayoutToggle, [this] {
        if (!isPageWidgetCurrent())
            return;
        const QString name =
            m_view->pdfViewport()->pagesPerRow() == 2 ? QStringLiteral("single") : QStringLiteral("double");
        if (isMainWnd())
            writeSetting("PDF/page_layout", name);
        setPageLayout(name);
    });
    on(Overview, [this] { toggleOverview(); });
    on(Find, [this] { openFind(); });
}

void PdfViewer::setGapAction(const QString& mode)
{
    const std::pair<quint8, const char*> gaps[] = {
        {GapDefault, "default"}, {GapSolid, "solid_divider"}, {GapDashed, "dashed_divider"}, {GapWavy, "wavy_divider"}};
    for (const auto& [id, name] : gaps) {
        if (mode == QLatin1String(name))
            m_actions.action(id)->setChecked(true);
    }
}

void PdfViewer::initControlBar(QHBoxLayout* controlBar)
{
    m_separator = createBarSeparator(this);
    m_pageIndicator = m_actions.createButton(GotoSelected, QString(), tr("Pages Count"));
    connect(m_view, &PDFView::sigCurPageChanged, this, [this] { refreshIndicator(); });
    connect(m_view, &PDFView::sigSelectedChanged, this, [this] { refreshIndicator(); });

    m_encryptedMark = new QLabel(this);
    m_encryptedMark->setToolTip(tr("Encrypted"));
    m_encryptedMark->setText(QString(QChar(0xE922)));
    m_encryptedMark->setVisible(!m_password.isEmpty());

    m_fitWidthButton = m_actions.createButton(FitWidth, QString(QChar(0xE90A)), tr("Fit Width"));
    m_actualSizeButton = m_actions.createButton(ActualSize, QString(QChar(0xE909)), tr("Actual Size"));
    m_rotateRightButton = m_actions.createButton(RotateRight, QString(QChar(0xE916)), tr("Rotate Right"));
    const bool left = boolSetting("PDF/show_sidebar_left");
    m_sidebarButton = m_actions.createButton(Sidebar, QString(QChar(left ? 0xE907 : 0xE93B)), tr("Sidebar"));
    if (!boolSetting("PDF/show_sidebar_button"))
        m_sidebarButton->hide();
    for (QToolButton* b : {m_pageIndicator, m_fitWidthButton, m_actualSizeButton, m_rotateRightButton, m_sidebarButton})
        b->setProperty("btn_no_bg", true);

    controlBar->addStretch(0);
    controlBar->addWidget(m_sidebarButton);
    controlBar->addWidget(m_rotateRightButton);
    controlBar->addWidget(m_fitWidthButton);
    controlBar->addWidget(m_actualSizeButton);
    controlBar->addWidget(m_separator);
    controlBar->addWidget(m_pageIndicator);
    controlBar->addWidget(m_encryptedMark);
}

void PdfViewer::refreshIndicator()
{
    updatePageIndicator(m_view->curPage(), m_view->selectedPage(), m_pageIndicator, pageCount(), contextRatio());
}

void PdfViewer::updatePageIndicator(int curPage, int selectedPage, QAbstractButton* indicator, int pageCount,
                                    double ratio)
{
    if (!indicator)
        return;
    QString prefix;
    if (selectedPage != -1)
        prefix = QString::number(selectedPage + 1) + QLatin1Char(',');
    indicator->setText(QStringLiteral("%1%2/%3").arg(prefix).arg(curPage + 1).arg(pageCount));
    const QFontMetricsF fm(indicator->font());
    indicator->setFixedSize(int(fm.horizontalAdvance(indicator->text()) + 24 * ratio), int(30 * ratio));
}

void PdfViewer::showPageControls()
{
    m_actions.action(Sidebar)->setEnabled(true);
    m_sidebarButton->setVisible(boolSetting("PDF/show_sidebar_button"));
    m_actions.action(RotateRight)->setEnabled(true);
    m_rotateRightButton->setVisible(m_loaded && m_pageCount == 1);
    m_actions.action(FitWidth)->setEnabled(true);
    m_fitWidthButton->show();
    m_actions.action(ActualSize)->setEnabled(true);
    m_actualSizeButton->show();
    if (QAction* find = m_actions.action(Find))
        find->setEnabled(true);
    m_separator->show();
    m_pageIndicator->show();
    m_encryptedMark->setVisible(!m_password.isEmpty());
}

void PdfViewer::loadFileInfoDelayed()
{
    if (!m_loaded) {
        GLIM_ERROR(lcPdfViewer) << "no document";
        return;
    }
    QList<std::pair<QString, QString>> rows;
    for (const QStringList& row : std::as_const(m_view->metaInfo())) {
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
    if (mode == QLatin1String("fit_width") || mode == QLatin1String("fit_height")) {
        int w = getSetting("PDF/fit_w").toInt();
        int h = getSetting("PDF/fit_h").toInt();
        if (w <= 0)
            w = 960;
        if (h <= 0)
            h = 960;
        return QSize(int(std::lround(w * r)), int(std::lround(h * r)));
    }
    const QSize m = m_view ? m_view->pdfViewport()->minimumSize() : QSize();
    QAction* sidebar = m_actions.action(Sidebar);
    const bool checked = sidebar && sidebar->isChecked();
    const int s = checked && m_sidebar ? m_sidebar->width() : 0;
    const int extra = checked ? int(r * 40) : int(r * 70);
    return QSize(m.width() + extra + s, m.height() + int(12 * r));
}

void PdfViewer::updateDPR(double ratio)
{
    m_dpr = std::max(1.0, ratio);
    if (!m_view)
        return;
    m_sidebar->updateDPR(ratio);
    placeFindBar();
    m_view->transform().devicePixelRatio = ratio * 96.0 / 72.0;
    if (m_loaded)
        m_view->update4Transform();
    if (m_encryptedMark) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_encryptedMark, m_actualSizeButton, m_fitWidthButton,
                                                          m_rotateRightButton, m_sidebarButton}) {
            w->setFont(app_theme::iconFont(int(22 * ratio)));
            if (w != m_encryptedMark)
                w->setFixedSize(int(30 * ratio), int(30 * ratio));
        }
        QFont text = QApplication::font();
        text.setPixelSize(int(14 * ratio));
        m_separator->setFont(text);
        m_pageIndicator->setFont(text);
        const QFontMetricsF fm(text);
        m_pageIndicator->setFixedSize(int(fm.horizontalAdvance(m_pageIndicator->text()) + 24 * ratio), int(30 * ratio));
    }
    if (PdfPasswordWgt* page = ensurePasswordPage(false))
        page->updateDPR(ratio);
    if (m_overview)
        m_overview->updateDPR(ratio);
}

void PdfViewer::updateTheme(int theme)
{
    glim_pdf::color::buildColorTable(theme);
    if (!m_view)
        return;
    using glim_pdf::color::ColorKey;
    m_sidebar->updateTheme(theme);
    PdfViewStyle& style = m_view->style();
    if (m_overview)
        m_overview->syncStyle(style.darkMode, style.eyeCareMode);
    style.selectionColor = glim_pdf::color::getColor(ColorKey::Selection);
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
    if (PdfPasswordWgt* page = ensurePasswordPage(false))
        page->updateTheme(theme);
}

// ---- loading and password -------------------------------------------------------------------------------------------

void PdfViewer::startLoading()
{
    m_view->loadFile(contextPath(), m_password);
    QMetaObject::invokeMethod(worker(), "loadFile", Qt::QueuedConnection, Q_ARG(QString, contextPath()),
                              Q_ARG(QString, m_password));
}

void PdfViewer::onLoadFileResult(char status)
{
    if (status == 0) {
        m_loaded = true;
        m_pageCount = int(m_view->pageSizes().size());
        const pdf_recent::Entry entry = findRecent(contextPath());
        const bool hasEntry = !entry.value(QStringLiteral("path")).toString().isEmpty();
        if (hasEntry) {
            const int selected = entry.value(QStringLiteral("index_selected")).toInt();
            if (selected >= 0)
                m_view->setSelectedPage(selected, false);
        }
        const bool dark = isPdfSuffix() && pdf_modes::colorModeSetting() == 1;
        m_sidebar->restoreState(quint8(entry.value(QStringLiteral("sidebar_type")).toInt()),
                                entry.value(QStringLiteral("catalog_scroll_thumbnail")).toDouble(),
                                entry.value(QStringLiteral("catalog_scroll_outline")).toDouble(),
                                entry.value(QStringLiteral("catalog_scroll_annot")).toDouble(), dark,
                                m_view->pageSizes());
        if (m_passwordRetryPending) {
            m_sidebar->reloadWithPassword(m_password, m_view->pageSizes());
            m_passwordRetryPending = false;
        }
        if (m_overview && m_overviewLoaded)
            m_overview->setPageSizes(m_view->pageSizes());
        showPageControls();
        refreshIndicator();
        m_view->pdfViewport()->setPaintReady(false);
        m_stack->setCurrentWidget(m_pageWidget);
        emit sigCommand(VCT_StateChange, 1);
        return;
    }
    if (status == 3) {
        if (m_findBar && m_findBar->isVisible()) {
            m_findBar->slideVisible(false);
            clearSearch();
        }
        if (QAction* find = m_actions.action(Find))
            find->setEnabled(false);
        PdfPasswordWgt* page = ensurePasswordPage(true);
        if (m_stack->currentWidget() != page) {
            m_stack->setCurrentWidget(page);
            m_actions.action(Sidebar)->setEnabled(false);
            m_sidebarButton->hide();
            m_actions.action(RotateRight)->setEnabled(false);
            m_rotateRightButton->hide();
            m_actions.action(FitWidth)->setEnabled(false);
            m_fitWidthButton->hide();
            m_actions.action(ActualSize)->setEnabled(false);
            m_actualSizeButton->hide();
            m_separator->hide();
            m_pageIndicator->hide();
        }
        page->showRetryHint();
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
    default:
        return tr("This document cannot be opened");
    }
}

PdfPasswordWgt* PdfViewer::passwordPage() const
{
    return const_cast<PdfViewer*>(this)->ensurePasswordPage(false);
}

PdfPasswordWgt* PdfViewer::ensurePasswordPage(bool create)
{
    if (!m_stack)
        return nullptr;
    PdfPasswordWgt* found = nullptr;
    for (int i = 0; i < m_stack->count(); ++i) {
        if (auto* p = qobject_cast<PdfPasswordWgt*>(m_stack->widget(i)))
            found = p;
    }
    if (found || !create)
        return found;
    auto* page = new PdfPasswordWgt(contextPath(), m_stack);
    page->updateTheme(contextTheme());
    page->updateDPR(contextRatio());
    m_stack->addWidget(page);
    connect(
        page, &PdfPasswordWgt::sigCancel, this,
        [this] { emit sigCommand(VCT_LoadViewerWithNewType, QStringLiteral("Unknown")); }, Qt::DirectConnection);
    connect(
        page, &PdfPasswordWgt::sigRetryWithPassword, this,
        [this](const QString& password) {
            m_password = password;
            m_passwordRetryPending = true;
            QMetaObject::invokeMethod(worker(), "loadFile", Qt::QueuedConnection, Q_ARG(QString, contextPath()),
                                      Q_ARG(QString, m_password));
        },
        Qt::DirectConnection);
    return page;
}

// ---- host events ----------------------------------------------------------------------------------------------------

void PdfViewer::customEvent(QEvent* event)
{
    ViewerBase::customEvent(event);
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
    if (mode == QLatin1String("fit_width") || mode == QLatin1String("fit_height"))
        applyZoomModeToCurrentView(mode);
    QTimer::singleShot(0, this, [this] {
        restoreScroll(findRecent(contextPath()));
        m_view->updateCurPage();
        m_view->pdfViewport()->setPaintReady(true);
        loadFileInfoDelayed();
    });
}

bool PdfViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (m_view && watched == m_view->verticalScrollBar() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        placeFindBar();
    return ViewerBase::eventFilter(watched, event);
}

// ---- modes ----------------------------------------------------------------------------------------------------------

QString PdfViewer::defaultZoomMode()
{
    return pdf_modes::defaultZoomModeSetting();
}

bool PdfViewer::isDefaultZoomMode(const QString& mode)
{
    return pdf_modes::normalizeZoomMode(mode) == QLatin1String("default");
}

PdfViewTransform PdfViewer::initialTransform()
{
    const pdf_modes::InitialZoom z = pdf_modes::initialZoomFromSettings();
    PdfViewTransform t;
    t.scale = z.scale;
    t.zoomMode = z.zoomMode;
    t.spacing = z.spacing;
    return t;
}

void PdfViewer::setZoomMode(const QString& modeIn)
{
    const QString mode = pdf_modes::normalizeZoomMode(modeIn);
    const std::pair<quint8, const char*> modes[] = {{ZoomModeDefault, "default"},
                                                    {ZoomModeFitWidth, "fit_width"},
                                                    {ZoomModeFitHeight, "fit_height"},
                                                    {ZoomModeCustom, "custom"}};
    for (const auto& [id, name] : modes) {
        if (QAction* a = m_actions.action(id); a && mode == QLatin1String(name))
            a->setChecked(true);
    }
    if (isMainWnd())
        writeSetting("PDF/default_zoom_mode", mode);
    applyZoomModeToCurrentView(mode);
    if (isVisible())
        saveRecent(m_password);
}

void PdfViewer::applyZoomModeToCurrentView(const QString& mode)
{
    if (!m_view || !isPageWidgetCurrent() || !m_loaded)
        return;
    if (mode == QLatin1String("fit_width")) {
        qCDebug(lcPdfViewer) << "[pdf]"
                             << "applyZoomModeToCurrentView fitWndWidth";
        m_view->fitWndWidth();
    } else if (mode == QLatin1String("fit_height")) {
        qCDebug(lcPdfViewer) << "[pdf]"
                             << "applyZoomModeToCurrentView fitWndHeight";
        m_view->fitWndHeight();
    } else if (mode == QLatin1String("custom")) {
        const double scale = initialTransform().scale;
        qCDebug(lcPdfViewer) << "[pdf]"
                             << "applyZoomModeToCurrentView kDefaultZoomModeCustom" << scale;
        m_view->transform().scale = scale;
        m_view->update4Transform();
    } else {
        qCDebug(lcPdfViewer) << "[pdf]"
                             << "applyZoomModeToCurrentView fitRealWidth";
        m_view->fitRealWidth();
    }
}

void PdfViewer::setCurrentZoomAsCustom()
{
    const double scale = m_view->transform().scale;
    writeSetting("PDF/custom_zoom_value", scale);
    setZoomMode(QStringLiteral("custom"));
    toast(tr("Set Current Zoom as Custom") + QStringLiteral(": %1%").arg(roundPercent(scale)));
}

int PdfViewer::colorMode() const
{
    if (!m_view)
        return 0;
    const PdfViewStyle& s = m_view->style();
    return s.darkMode ? 1 : (s.eyeCareMode ? 2 : 0);
}

void PdfViewer::setColorMode(int mode)
{
    if (!isPageWidgetCurrent())
        return;
    m_actions.action(ColorDefault)->setChecked(mode == 0);
    m_actions.action(ColorDark)->setChecked(mode == 1);
    m_actions.action(ColorEyeCare)->setChecked(mode == 2);
    PdfViewStyle& style = m_view->style();
    style.darkMode = mode == 1;
    style.eyeCareMode = mode == 2;
    style.eyeCareTint = glim_pdf::color::getColor(glim_pdf::color::ColorKey::EyeCareTint);
    style.darkTint = glim_pdf::color::getColor(glim_pdf::color::ColorKey::DarkTint);
    updateTheme(contextTheme());
    if (isMainWnd())
        writeSetting("PDF/color_mode", mode);
    m_sidebar->setColorMode(style.darkMode);
}

void PdfViewer::applyPageGapMode(const QString& modeIn)
{
    const QString mode = pdf_modes::normalizePageGapMode(modeIn);
    m_view->pdfViewport()->setPageGapMode(mode);
    m_view->transform().spacing = pdf_modes::pageSpacingFor(mode);
    m_view->update4Transform();
}

void PdfViewer::setPageLayout(const QString& layoutIn)
{
    const QString layout = pdf_modes::normalizePageLayout(layoutIn);
    const int perRow = layout == QLatin1String("double") ? 2 : 1;
    const int page = m_view->curPage();
    PDFViewport* vp = m_view->pdfViewport();
    if (perRow != vp->pagesPerRow()) {
        vp->setPagesPerRow(perRow);
        if (m_view->transform().zoomMode == 1)
            m_view->fitWndWidth();
        if (m_loaded && page >= 0)
            m_view->gotoPage(page, false);
    }
    m_actions.action(LayoutSingle)->setChecked(layout == QLatin1String("single"));
    m_actions.action(LayoutDouble)->setChecked(layout == QLatin1String("double"));
}

void PdfViewer::toggleOverview()
{
    if (!m_loaded)
        return;
    if (isPageWidgetCurrent())
        showOverview(true);
    else if (isOverviewCurrent())
        showOverview(false);
}

void PdfViewer::showOverview(bool open)
{
    if (!open) {
        if (isOverviewCurrent()) {
            m_stack->setCurrentWidget(m_pageWidget);
            m_view->setFocus();
        }
        return;
    }
    if (!m_loaded || !m_overview)
        return;
    if (m_findBar && m_findBar->isVisible())
        m_findBar->slideVisible(false);
    if (isOverviewCurrent())
        return;
    if (!m_overviewLoaded || m_overviewPath != contextPath()) {
        m_overview->loadFile(contextPath(), m_password);
        m_overviewLoaded = true;
        m_overviewPath = contextPath();
    }
    m_stack->setCurrentWidget(m_overview);
    m_overview->setPageSizes(m_view->pageSizes());
    m_overview->setSelectedPage(m_view->curPage());
    m_overview->setCurrentPage(m_view->curPage());
    m_overview->setFocus();
}

void PdfViewer::syncThumbnails()
{
    if (!m_sidebar || m_sidebar->isHidden() || !m_sidebar->isMinimapVisible() || m_sidebar->currentTabType() != 1)
        return;
    m_sidebar->setVisiblePageRegions(m_view->visiblePageRegions());
}

// ---- links ----------------------------------------------------------------------------------------------------------

void PdfViewer::onLinkActivated(const glim_pdf::PdfLink& link)
{
    const pdf_links::LinkDecision d = pdf_links::decide(link, m_view->pdfViewport()->pageCount());
    switch (d.kind) {
    case pdf_links::LinkDecision::Kind::OpenUrl:
        if (!QDesktopServices::openUrl(d.url))
            toast(tr("Failed to open link"));
        break;
    case pdf_links::LinkDecision::Kind::GotoPage:
        m_view->centerOnPage(d.page);
        break;
    case pdf_links::LinkDecision::Kind::Toast:
        if (d.rejectedByScheme)
            qCWarning(lcPdfViewer) << "link scheme rejected by whitelist:" << link.url;
        toast(d.message);
        break;
    case pdf_links::LinkDecision::Kind::Nothing:
        break;
    }
}

// ---- context menu and copy ------------------------------------------------------------------------------------------

void PdfViewer::contextMenuEvent(QContextMenuEvent* event)
{
    if (!isPageWidgetCurrent() || !m_loaded)
        return;
    const double scale = m_view->transform().scale;
    bool customValid = false;
    const double custom = pdf_modes::customZoomSetting(&customValid);
    const bool customAvailable = customValid && custom > 0;

    QMenu menu(this);
    QMenu* zoom = menu.addMenu(tr("Zoom"));
    zoom->addAction(QStringLiteral("%1: %2%").arg(tr("Zoom")).arg(roundPercent(scale)))->setEnabled(false);
    zoom->addSeparator();
    connect(zoom->addAction(tr("Actual Size")), &QAction::triggered, m_actions.action(ActualSize), &QAction::trigger);
    connect(zoom->addAction(tr("Fit Width")), &QAction::triggered, m_actions.action(FitWidth), &QAction::trigger);
    connect(zoom->addAction(tr("Fit Height")), &QAction::triggered, m_actions.action(FitHeight), &QAction::trigger);
    zoom->addSeparator();
    for (double preset : {0.5, 1.0, 1.5, 2.0}) {
        connect(zoom->addAction(QStringLiteral("%1%").arg(roundPercent(preset))), &QAction::triggered, this,
                [this, preset] {
                    m_view->setScale(preset);
                    saveRecent(m_password);
                });
    }
    menu.addAction(m_actions.action(LocateInThumbnails));
    menu.addAction(m_actions.action(Overview));
    menu.addSeparator();
    connect(menu.addAction(tr("Rotate Right")), &QAction::triggered, m_actions.action(RotateRight), &QAction::trigger);
    connect(menu.addAction(tr("Rotate Left")), &QAction::triggered, m_actions.action(RotateLeft), &QAction::trigger);
    menu.addSeparator();
    menu.addAction(m_actions.action(Annotations));
    menu.addAction(m_actions.action(Sidebar));
    menu.addAction(m_actions.action(Minimap));
    QMenu* color = menu.addMenu(tr("Color Mode"));
    color->addAction(m_actions.action(ColorDefault));
    if (isPdfSuffix()) {
        color->addAction(m_actions.action(ColorDark));
        color->addAction(m_actions.action(ColorEyeCare));
    }
    QMenu* gap = menu.addMenu(tr("Page Gap"));
    gap->addAction(m_actions.action(GapDefault));
    gap->addSeparator();
    gap->addAction(m_actions.action(GapSolid));
    gap->addAction(m_actions.action(GapDashed));
    gap->addAction(m_actions.action(GapWavy));
    QMenu* layout = menu.addMenu(tr("Page Layout"));
    layout->addAction(m_actions.action(LayoutSingle));
    layout->addAction(m_actions.action(LayoutDouble));
    QMenu* display = menu.addMenu(tr("Default Display Mode"));
    display->addAction(m_actions.action(ZoomModeDefault));
    display->addAction(m_actions.action(ZoomModeFitWidth));
    display->addAction(m_actions.action(ZoomModeFitHeight));
    QAction* customEntry = display->addAction(
        customAvailable ? QStringLiteral("%1 (%2%)").arg(tr("Custom")).arg(roundPercent(custom)) : tr("Custom"));
    customEntry->setCheckable(true);
    customEntry->setChecked(customAvailable && defaultZoomMode() == QLatin1String("custom"));
    customEntry->setEnabled(customAvailable);
    connect(customEntry, &QAction::triggered, this, [this] { setZoomMode(QStringLiteral("custom")); });
    display->addSeparator();
    connect(
        display->addAction(QStringLiteral("%1 (%2%)").arg(tr("Set Current Zoom as Custom")).arg(roundPercent(scale))),
        &QAction::triggered, this, [this] { setCurrentZoomAsCustom(); });
    if (QAction* find = m_actions.action(Find)) {
        menu.addSeparator();
        menu.addAction(find);
    }
    menu.exec(event->globalPos());
}

void PdfViewer::onCopyTriggered()
{
    if (!isPageWidgetCurrent())
        return;
    if (m_view->selectedPage() == -1) {
        toast(tr("Please choose a page first"));
        return;
    }
    const QImage image = m_view->selectedImage();
    if (image.isNull()) {
        GLIM_ERROR(lcPdfViewer) << "no rendered image of page" << m_view->selectedPage();
        return;
    }
    QGuiApplication::clipboard()->setImage(image, QClipboard::Clipboard);
}

// ---- search ---------------------------------------------------------------------------------------------------------

void PdfViewer::startSearch(const QString& text, bool caseSensitive)
{
    const quint64 gen = m_search.restart(text);
    if (PDFWorker* w = worker())
        w->setSearchGeneration(gen);
    m_view->pdfViewport()->clearSearchMatches();
    if (text.trimmed().isEmpty() || !m_loaded) {
        m_findBar->setSearching(false);
        m_findBar->setMatchStatus(QString(), 0, 0);
        return;
    }
    m_findBar->setSearching(true);
    QMetaObject::invokeMethod(worker(), "requestSearch", Qt::QueuedConnection, Q_ARG(quint64, gen),
                              Q_ARG(int, m_view->curPage()), Q_ARG(QString, text), Q_ARG(bool, caseSensitive));
}

void PdfViewer::onMatches(quint64 generation, const QList<glim_pdf::PdfSearchMatch>& matches, bool append)
{
    if (!m_search.merge(generation, matches, append, m_view->curPage()))
        return;
    m_view->pdfViewport()->setSearchMatches(m_search.hits());
    if (append) {
        m_view->pdfViewport()->setCurrentMatch(m_search.current());
        updateMatchStatus();
    } else {
        gotoCurrentMatch();
    }
}

void PdfViewer::onSearchFinished(quint64 generation, int totalCount)
{
    if (!m_search.isCurrent(generation))
        return;
    m_findBar->setSearching(false);
    if (totalCount == 0 || m_search.hits().isEmpty()) {
        m_findBar->setMatchStatus(m_search.query(), 0, 0);
        m_search.clearHits();
        m_view->pdfViewport()->clearSearchMatches();
    } else {
        updateMatchStatus();
    }
}

void PdfViewer::updateMatchStatus()
{
    m_findBar->setMatchStatus(m_search.query(), m_search.current() + 1, int(m_search.hits().size()));
}

void PdfViewer::gotoCurrentMatch()
{
    const int i = m_search.current();
    if (i < 0 || i >= m_search.hits().size())
        return;
    m_view->pdfViewport()->setCurrentMatch(i);
    updateMatchStatus();
    const glim_pdf::PdfSearchMatch& hit = m_search.hits().at(i);
    if (!hit.rects.isEmpty())
        m_view->scrollToPageRect(hit.page, hit.rects.first());
}

void PdfViewer::nextMatch()
{
    if (m_search.next())
        gotoCurrentMatch();
}

void PdfViewer::previousMatch()
{
    if (m_search.previous())
        gotoCurrentMatch();
}

void PdfViewer::clearSearch()
{
    m_findBar->setSearching(false);
    m_findBar->setMatchStatus(QString(), 0, 0);
    const quint64 gen = m_search.restart(QString());
    if (PDFWorker* w = worker())
        w->setSearchGeneration(gen);
    m_view->pdfViewport()->clearSearchMatches();
}

void PdfViewer::openFind()
{
    if (!m_loaded || !isPageWidgetCurrent() || !m_findBar)
        return;
    placeFindBar();
    const bool wasOpen = m_findBar->isOpen();
    if (!wasOpen)
        m_findBar->slideVisible(true);
    m_findBar->activate();
    if (!wasOpen && !m_findBar->text().isEmpty())
        startSearch(m_findBar->text(), m_findBar->isCaseSensitive());
}

void PdfViewer::placeFindBar()
{
    if (!m_findBar || !m_view)
        return;
    const double r = m_dpr;
    const int margin = int(std::lround(r * 16));
    const int top = int(std::lround(r * 12));
    const QScrollBar* bar = m_view->verticalScrollBar();
    const int s = bar && bar->isVisible() ? bar->width() : 0;
    const int available = m_view->width() - 2 * margin - s;
    if (available <= 0)
        return;
    const QSize hint = m_findBar->sizeHint();
    const int w = std::min(available, hint.width());
    m_findBar->setAnchorRect(QRect(m_view->width() - w - margin - s, top, w, hint.height()));
    if (m_findBar->isVisible())
        m_findBar->raise();
}

// ---- per-file state -------------------------------------------------------------------------------------------------

pdf_recent::Entry PdfViewer::findRecent(const QString& path)
{
    return pdf_recent::find(pdf_recent::readList(), path);
}

bool PdfViewer::entryHasZoom(const pdf_recent::Entry& entry)
{
    return pdf_recent::entryHasZoom(entry);
}

double PdfViewer::scrollRatio(const QScrollBar* bar)
{
    if (!bar || bar->maximum() < 1)
        return 0.0;
    return double(bar->value()) / double(bar->maximum());
}

void PdfViewer::setScrollRatio(QScrollBar* bar, double ratio)
{
    if (!bar || bar->maximum() <= 0 || !std::isfinite(ratio))
        return;
    ratio = std::clamp(ratio, 0.0, 1.0);
    bar->setValue(int(std::lround(bar->maximum() * ratio)));
}

void PdfViewer::restoreScroll(const pdf_recent::Entry& entry)
{
    const bool fitWidth = defaultZoomMode() == QLatin1String("fit_width");
    if (!entry.value(QStringLiteral("path")).toString().isEmpty()) {
        setScrollRatio(m_view->verticalScrollBar(), entry.value(QStringLiteral("scroll_v")).toDouble());
        if (!fitWidth)
            setScrollRatio(m_view->horizontalScrollBar(), entry.value(QStringLiteral("scroll_h")).toDouble());
    } else if (!fitWidth) {
        QScrollBar* h = m_view->horizontalScrollBar();
        h->setValue(h->maximum() / 2);
    }
}

void PdfViewer::saveRecent(const QString& password)
{
    const QString path = contextPath();
    if (path.isEmpty() || !isMainWnd() || !m_loaded || !m_view)
        return;
    pdf_recent::Entry e;
    e.insert(QStringLiteral("path"), path);
    e.insert(QStringLiteral("pwd"), pdf_secret::protect(password));
    e.insert(QStringLiteral("zoom"), m_view->transform().scale);
    e.insert(QStringLiteral("scroll_v"), scrollRatio(m_view->verticalScrollBar()));
    e.insert(QStringLiteral("scroll_h"), scrollRatio(m_view->horizontalScrollBar()));
    int selected = -1;
    if (m_pageIndicator) {
        const QString text = m_pageIndicator->text();
        if (text.contains(QLatin1Char(',')))
            selected = text.section(QLatin1Char(','), 0, 0).toInt() - 1;
    }
    e.insert(QStringLiteral("index_selected"), selected);
    e.insert(QStringLiteral("rotate"), m_view->transform().rotate);
    e.insert(QStringLiteral("sidebar_type"), int(m_sidebar->currentTabType()));
    e.insert(QStringLiteral("catalog_scroll_thumbnail"), m_sidebar->thumbnailScrollPos());
    e.insert(QStringLiteral("catalog_scroll_outline"), m_sidebar->outlineScrollPos());
    e.insert(QStringLiteral("catalog_scroll_annot"), m_sidebar->annotScrollPos());
    pdf_recent::writeList(pdf_recent::withEntry(pdf_recent::readList(), e));
}
