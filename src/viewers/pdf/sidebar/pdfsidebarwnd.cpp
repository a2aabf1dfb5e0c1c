/*
 * Builds a tabbed panel and fills its three pages in stages. The first show, or an earlier
 * locateInThumbnail call, creates the thumbnail view and queues its load. Once that view is ready,
 * the outline is requested from the same render server, while the annotated pages come from a
 * separate helper process that writes its list to a temporary file. Saved scroll positions, dark
 * mode, tab and page sizes wait in m_state and are read as each view is created or becomes ready.
 * The tab buttons form one exclusive group whose toggles switch the stacked page, refresh the
 * icons and animate the button widths.
 */
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"

#include "services/subtask.h"
#include "uikit/themes/apptheme.h"
#include "utilities/anihelper.h"
#include "utilities/utilitiesprj.h"
#include "viewers/pdf/pdflog.h"
#include "viewers/pdf/sidebar/pdfoutline.h"
#include "viewers/pdf/sidebar/pdfrenderserver.h"
#include "viewers/pdf/sidebar/pdfview4annot.h"
#include "viewers/pdf/sidebar/pdfview4thumbnail.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
// The annotation list of a document is one short line per page; a larger file is not from the helper.
constexpr qint64 kMaxAnnotListBytes = 16 * 1024 * 1024;

QString pdfTr(const char* text)
{
    return QCoreApplication::translate("PdfViewer", text);
}

int glyphFor(PdfSidebarTab tab)
{
    switch (tab) {
    case PdfSidebarTab::Thumbnails:
        return 0xE93A;
    case PdfSidebarTab::Outline:
        return 0xE930;
    case PdfSidebarTab::Annotated:
        return 0xE931;
    }
    // Reached only by a number cast to the enum outside its three values.
    return 0;
}
} // namespace

// Keeps the order and any duplicates of the input. For example "3\n7\n" splits into "3", "7" and
// an empty piece, which is skipped, and gives 3 and 7. Negative numbers are rejected here, but the
// upper bound is left to the caller, which knows the page count.
QList<int> parseAnnotatedPages(const QByteArray& data)
{
    QList<int> pages;
    const QList<QByteArray> pieces = data.split('\n');
    for (const QByteArray& piece : pieces) {
        const QString text = QString::fromUtf8(piece).trimmed();
        if (text.isEmpty())
            continue;
        bool ok = false;
        const int page = text.toInt(&ok, 10);
        if (ok && page >= 0)
            pages.append(page);
        else
            GLIM_ERROR(lcPdf) << "bad page index in the annotation list:" << text.left(64);
    }
    return pages;
}

PDFSidebarWnd::PDFSidebarWnd(quint8 viewerIndex, const QString& path, const QString& password, QWidget* parent)
    : QWidget(parent), m_viewerIndex(viewerIndex), m_path(path), m_password(password)
{
    // Has to come first: everything below uses the layouts, buttons and labels it creates.
    buildForm();
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(0);
    m_navLayout->setContentsMargins(0, 0, 0, 0);

    m_widthAnimation = new QVariantAnimation(this);
    m_widthAnimation->setDuration(180);
    m_widthAnimation->setEasingCurve(QEasingCurve::OutQuad);
    // Runs from 0 to 1 for all buttons at once, each moving between the two widths that
    // updateNavButtons stored on it as properties. Going from 29 to 100 at 0.5 gives 29 +
    // lround(35.5) = 65.
    connect(m_widthAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        for (QToolButton* b : std::as_const(m_navButtons)) {
            const int from = b->property("_old_width").toInt();
            const int to = b->property("_target_width").toInt();
            b->setFixedWidth(from + int(std::lround((to - from) * t)));
        }
    });

    m_btnThumbnail->setText(pdfTr("Thumbnails"));
    m_btnThumbnail->setToolTip(pdfTr("Thumbnails"));
    m_btnOutline->setText(pdfTr("Table of Contents"));
    m_btnOutline->setToolTip(pdfTr("Table of Contents"));
    m_btnAnnoted->setText(pdfTr("Highlight and Notes"));
    m_btnAnnoted->setToolTip(pdfTr("Highlight and Notes"));

    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idToggled, this, &PDFSidebarWnd::onNavBtnToggled);
    for (QToolButton* b : m_widgetNav->findChildren<QToolButton*>()) {
        b->hide();
        b->setCheckable(true);
        b->setChecked(false);
        b->setProperty("btn_no_bg", true);
        // No id is passed, so the group assigns negative ones itself; onNavBtnToggled therefore
        // maps an id back through the group instead of treating it as a tab number.
        m_group->addButton(b);
        m_navButtons.append(b);
    }
    updateNavIcons();
    for (QLabel* label : m_stacked->findChildren<QLabel*>()) {
        if (label->objectName().startsWith(QLatin1String("label_loading_"))) {
            // updateDPR finds the labels to scale by this new name, so the two strings have to
            // stay in step.
            label->setObjectName(QStringLiteral("page_placeholder"));
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
        }
    }
}

// A run still in progress is disconnected before it is ended, so that its finished signal cannot
// call into a panel being destroyed.
PDFSidebarWnd::~PDFSidebarWnd()
{
    if (m_annotTask) {
        m_annotTask->disconnect(this);
        m_annotTask->endGroup();
        m_annotTask->deleteLater();
    }
}

void PDFSidebarWnd::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PDFSidebarWnd"));
    resize(400, 300);
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_widgetNav = new QWidget(this);
    m_widgetNav->setObjectName(QStringLiteral("widget_nav"));
    m_navLayout = new QHBoxLayout(m_widgetNav);
    m_navLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_navLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto makeButton = [this](const char* name) {
        auto* b = new QToolButton(m_widgetNav);
        b->setObjectName(QLatin1String(name));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_navLayout->addWidget(b);
        return b;
    };
    m_btnThumbnail = makeButton("toolButton_thumbnail");
    m_btnOutline = makeButton("toolButton_outline");
    m_btnAnnoted = makeButton("toolButton_annoted");
    m_navLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_gridLayout->addWidget(m_widgetNav, 0, 0);

    m_stacked = new QStackedWidget(this);
    m_stacked->setObjectName(QStringLiteral("stackedWidget"));
    auto makePage = [this](const char* name, const char* layoutName, const char* labelName, QLabel*& label) {
        // Created without a parent; adding the page to the stacked widget gives it one, and with
        // it an owner.
        auto* page = new QWidget();
        page->setObjectName(QLatin1String(name));
        auto* grid = new QGridLayout(page);
        grid->setObjectName(QLatin1String(layoutName));
        label = new QLabel(page);
        label->setObjectName(QLatin1String(labelName));
        grid->addWidget(label, 0, 0);
        m_stacked->addWidget(page);
        return page;
    };
    m_pageOutline = makePage("page_outline", "gridLayout_2", "label_loading_outline", m_labelOutline);
    m_pageAnnoted = makePage("page_annoted", "gridLayout_5", "label_loading_an", m_labelAnnot);
    m_pageThumbnail = makePage("page_thumbnail", "gridLayout_3", "label_loading_tb", m_labelThumb);
    // Index 0 is the outline page because it was added first; initThumbnail switches to the
    // thumbnails when loading starts.
    m_stacked->setCurrentIndex(0);
    m_gridLayout->addWidget(m_stacked, 1, 0);
}

QString PDFSidebarWnd::loadingText()
{
    return QCoreApplication::translate("QObject", "Loading") + QStringLiteral("...");
}

QString PDFSidebarWnd::helperEndedText()
{
    return pdfTr("The page helper ended. A new one starts when pages are needed.");
}

QToolButton* PDFSidebarWnd::navButton(PdfSidebarTab tab) const
{
    switch (tab) {
    case PdfSidebarTab::Thumbnails:
        return m_btnThumbnail;
    case PdfSidebarTab::Outline:
        return m_btnOutline;
    case PdfSidebarTab::Annotated:
        return m_btnAnnoted;
    }
    return nullptr;
}

// Searched for rather than stored, so the result is null until a document with bookmarks has
// delivered them. The tree starts as a child of the panel and is found here only after the page's
// layout has taken it over.
PDFOutline* PDFSidebarWnd::outlineTree() const
{
    return m_pageOutline->findChild<PDFOutline*>();
}

// Null until the annotation helper has listed at least one usable page. A view given to
// deleteLater is still found until the event loop deletes it.
PDFView4Annot* PDFSidebarWnd::annotView() const
{
    return m_pageAnnoted->findChild<PDFView4Annot*>();
}

// Gives the position as a share of the range, so it can be restored at another size: value 150 of
// maximum 600 is 0.25. A missing bar or an empty range gives 0, which also avoids dividing by
// zero.
double PDFSidebarWnd::scrollRatio(const QScrollBar* bar)
{
    if (!bar || bar->maximum() < 1)
        return 0;
    return double(bar->value()) / bar->maximum();
}

// ---- State the viewer feeds and reads ---------------------------------------------------------------------------

void PDFSidebarWnd::updateDPR(double ratio)
{
    // Stored before anything else because updateNavButtons below reads it, and because an outline
    // built later takes its scale from it.
    m_dpr = ratio;
    setFixedWidth(int(250 * ratio));
    m_navLayout->setSpacing(int(3 * ratio));
    m_navLayout->setContentsMargins(int(6 * ratio), int(4 * ratio), int(6 * ratio), int(4 * ratio));
    updateNavButtons(false);
    QFont f = font();
    // A font's pixel size must be above zero, hence the lower limit of 1 for very small ratios.
    f.setPixelSize(std::max(1, int(12 * ratio)));
    for (QLabel* label : m_stacked->findChildren<QLabel*>()) {
        if (label->objectName().startsWith(QLatin1String("page_placeholder")))
            label->setFont(f);
    }
    if (PDFOutline* tree = outlineTree())
        tree->updateDPR(ratio);
}

void PDFSidebarWnd::updateTheme(int)
{
    updateNavIcons();
    if (m_thumbnail)
        m_thumbnail->updateTheme();
    if (PDFView4Annot* annot = annotView())
        annot->updateTheme();
    if (PDFOutline* tree = outlineTree())
        tree->updateTheme();
}

void PDFSidebarWnd::setColorMode(bool dark)
{
    // Kept even when the method returns early, since views that become ready later take the mode
    // from m_state through setInitialState.
    m_state.dark = dark;
    if (!m_thumbnail || m_thumbnail->pageSizes().isEmpty())
        return;
    m_thumbnail->style().darkMode = dark;
    m_thumbnail->update4Style();
    if (PDFView4Annot* annot = annotView()) {
        annot->style().darkMode = dark;
        annot->update4Style();
    }
}

void PDFSidebarWnd::setMinimapVisible(bool visible)
{
    // Stored first, so a thumbnail view created later starts with the same setting.
    m_state.minimap = visible;
    if (m_thumbnail)
        m_thumbnail->setShowMinimap(visible);
}

void PDFSidebarWnd::setVisiblePageRegions(const QList<VisiblePageRegion>& regions)
{
    if (m_thumbnail)
        m_thumbnail->setVisibleRegions(regions);
}

quint8 PDFSidebarWnd::currentTabType() const
{
    QWidget* page = m_stacked->currentWidget();
    if (page == m_pageThumbnail)
        return quint8(PdfSidebarTab::Thumbnails);
    if (page == m_pageOutline)
        return quint8(PdfSidebarTab::Outline);
    if (page == m_pageAnnoted)
        return quint8(PdfSidebarTab::Annotated);
    return quint8(PdfSidebarTab::Thumbnails);
}

// Before the view has been shown its scroll bar does not yet hold the restored position, so the
// saved ratio is returned. Otherwise, saving the state of a panel that was never opened would
// overwrite the reader's position with 0.
double PDFSidebarWnd::thumbnailScrollPos() const
{
    if (m_thumbnail && m_thumbnail->isShownOnce())
        return scrollRatio(m_thumbnail->verticalScrollBar());
    return m_state.thumbnailScrollRatio;
}

double PDFSidebarWnd::outlineScrollPos() const
{
    if (PDFOutline* tree = outlineTree())
        return scrollRatio(tree->verticalScrollBar());
    return m_state.outlineScrollRatio;
}

double PDFSidebarWnd::annotScrollPos() const
{
    PDFView4Annot* annot = annotView();
    if (annot && annot->isShownOnce())
        return scrollRatio(annot->verticalScrollBar());
    return m_state.annotScrollRatio;
}

// Only stores the values; existing views are not touched. Page sizes are read when the views are
// created, the ratios and dark mode when they become ready.
void PDFSidebarWnd::restoreState(quint8 tabType, double thumbnailRatio, double outlineRatio, double annotRatio,
                                 bool dark, const QList<QSize>& pageSizes)
{
    m_state.tabType = tabType;
    m_state.thumbnailScrollRatio = thumbnailRatio;
    m_state.outlineScrollRatio = outlineRatio;
    m_state.annotScrollRatio = annotRatio;
    m_state.dark = dark;
    m_state.pageSizes = pageSizes;
}

// Before the first load it is enough to store the values, since initThumbnail will use them.
// Afterwards the thumbnail view is hidden and loaded again; its ready signal leads through
// onThumbnailReady to a new outline request. The annotation view is dropped and its helper run
// again with the new password.
void PDFSidebarWnd::reloadWithPassword(const QString& password, const QList<QSize>& pageSizes)
{
    m_password = password;
    m_state.pageSizes = pageSizes;
    if (!m_thumbnail)
        return;
    m_labelThumb->show();
    m_thumbnail->hide();
    m_thumbnail->setPageSizes(pageSizes);
    m_thumbnail->loadFile(m_path, m_password);
    if (PDFView4Annot* annot = annotView())
        annot->deleteLater();
    initAnnot();
}

void PDFSidebarWnd::onCurPageChanged(int page)
{
    if (m_thumbnail)
        m_thumbnail->selectPage(page);
    if (PDFView4Annot* annot = annotView())
        annot->selectPage(page);
    if (PDFOutline* tree = outlineTree())
        tree->syncCurPage(page);
}

// Works before the panel has ever been shown: it starts the loading itself and leaves the page for
// onThumbnailReady if the view cannot scroll yet.
void PDFSidebarWnd::locateInThumbnail(int page)
{
    if (!m_thumbnail)
        ensureLoaded();
    if (!m_btnThumbnail->isChecked())
        m_btnThumbnail->setChecked(true);
    if (m_thumbnail && m_thumbnail->isShownOnce()) {
        m_thumbnail->setSelectedPage(page, true);
        m_thumbnail->centerOnPage(page);
    } else {
        // A single slot, so a later call replaces a page still waiting.
        m_pendingLocatePage = page;
    }
}

// ---- Loading -----------------------------------------------------------------------------------------------------

void PDFSidebarWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ensureLoaded();
}

void PDFSidebarWnd::ensureLoaded()
{
    // The view doubles as the mark that loading has started, so showing the panel again does
    // nothing.
    if (m_thumbnail)
        return;
    initThumbnail();
    if (!m_readyConnected) {
        m_readyConnected = true;
        // The outline has to wait because it uses the thumbnail view's render server. The zero
        // timer lets onThumbnailReady finish first, including its jump to a waiting page.
        connect(this, &PDFSidebarWnd::sigThumbnailLoaded, this,
                [this] { QTimer::singleShot(0, this, &PDFSidebarWnd::initOutline); });
    }
    // Does not wait for the thumbnails, as the annotation list comes from its own process.
    QTimer::singleShot(0, this, &PDFSidebarWnd::initAnnot);
}

void PDFSidebarWnd::initThumbnail()
{
    PDF_LOG("[sidebar]") << "initThumbnail";
    m_pageThumbnail->layout()->setContentsMargins(0, 0, 0, 0);
    m_labelThumb->setText(loadingText());
    m_labelThumb->show();
    m_btnThumbnail->show();
    // Toggling the button goes through the group to onNavBtnToggled, which switches the page and
    // announces the tab.
    m_btnThumbnail->setChecked(true);
    m_thumbnail = new PDFView4Thumbnail(m_viewerIndex, 250, this);
    m_thumbnail->setShowMinimap(m_state.minimap);
    m_thumbnail->setPageSizes(m_state.pageSizes);
    connect(m_thumbnail, &PDFView::sigSelectedChanged, this, [this](int page) {
        // A negative index means no page is selected and must not reach the viewer as a page to
        // open.
        if (page >= 0)
            emit sigSwitchPage(page);
    });
    connect(m_thumbnail, &PDFView4Thumbnail::sigReady2Show, this, &PDFSidebarWnd::onThumbnailReady);
    connect(m_thumbnail, &PDFView4Thumbnail::sigHelperEnded, this, [this] {
        m_labelThumb->setText(helperEndedText());
        m_labelThumb->show();
        emit sigHelperEnded();
    });
    connect(m_thumbnail, &PDFView4Thumbnail::sigHelperBack, this, [this] { m_labelThumb->hide(); });
    m_thumbnail->hide();
    m_pageThumbnail->layout()->addWidget(m_thumbnail);
    m_stacked->setCurrentWidget(m_pageThumbnail);
    // The view is the timer's context, so the load is dropped if the view is deleted first. Path
    // and password are captured by value and do not depend on the panel.
    QTimer::singleShot(0, m_thumbnail,
                       [view = m_thumbnail, path = m_path, pwd = m_password] { view->loadFile(path, pwd); });
}

void PDFSidebarWnd::onThumbnailReady()
{
    m_labelThumb->hide();
    // Applied while the view is still hidden, so it does not appear at the top and then jump.
    m_thumbnail->setInitialState(m_state.thumbnailScrollRatio, m_state.dark ? 1 : 0);
    m_thumbnail->show();
    if (m_state.tabType == quint8(PdfSidebarTab::Thumbnails))
        m_btnThumbnail->setChecked(true);
    emit sigThumbnailLoaded();
    if (m_pendingLocatePage >= 0) {
        m_thumbnail->setSelectedPage(m_pendingLocatePage, true);
        m_thumbnail->centerOnPage(m_pendingLocatePage);
        // Reset so that the next ready signal, as after reloadWithPassword, does not jump to this
        // page again.
        m_pendingLocatePage = -1;
    }
}

void PDFSidebarWnd::initOutline()
{
    PDF_LOG("[sidebar]") << "initOutline";
    m_pageOutline->layout()->setContentsMargins(0, 0, 0, 0);
    m_labelOutline->setText(loadingText());
    m_labelOutline->show();
    // The tab stays hidden until bookmarks arrive, so the early returns below leave a document
    // without an outline tab.
    m_btnOutline->hide();
    if (!m_thumbnail || !m_thumbnail->pdfViewport() || !m_thumbnail->pdfViewport()->renderServer()) {
        GLIM_ERROR(lcPdf) << "no thumbnail view or render server for the outline";
        return;
    }
    auto* server = qobject_cast<PDFRenderServer*>(m_thumbnail->pdfViewport()->renderServer());
    if (!server) {
        GLIM_ERROR(lcPdf) << "the thumbnail renderer is not a render server";
        return;
    }
    // This method runs again after each thumbnail load. Without the disconnect the slot would be
    // connected twice and would build the tree twice for one answer.
    disconnect(server, &PDFRenderServer::sigReadBookmarksDataReady, this, nullptr);
    connect(server, &PDFRenderServer::sigReadBookmarksDataReady, this, &PDFSidebarWnd::onReadBookmarksDataReady);
    // Called by name through the event loop, so readBookmarks has to remain a slot or invokable;
    // renaming it would fail at run time, not when compiling.
    QMetaObject::invokeMethod(server, "readBookmarks", Qt::QueuedConnection);
}

void PDFSidebarWnd::onReadBookmarksDataReady(const QList<PdfBookmarkNode>& bookmarks)
{
    m_labelOutline->hide();
    if (PDFOutline* old = outlineTree()) {
        m_pageOutline->layout()->removeWidget(old);
        // Detached at once because deleteLater acts only later; until then outlineTree would still
        // find the old tree beside the new one.
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (bookmarks.isEmpty()) {
        m_btnOutline->hide();
        return;
    }
    m_btnOutline->show();
    auto* tree = new PDFOutline(this);
    tree->setScrollRatio(m_state.outlineScrollRatio);
    connect(tree, &PDFOutline::sigNewPageClicked, this, &PDFSidebarWnd::sigSwitchPage);
    tree->setBookmarks(bookmarks);
    // The tree did not exist during earlier updateDPR and updateTheme calls, so it catches up
    // here.
    tree->updateDPR(m_dpr);
    tree->updateTheme();
    m_pageOutline->layout()->addWidget(tree);
    // A saved tab of 0 counts as the outline. Checking the button unchecks the others through the
    // exclusive group and brings up this page.
    if (m_state.tabType == 0 || m_state.tabType == quint8(PdfSidebarTab::Outline))
        m_btnOutline->setChecked(true);
    // Runs after the check, so it stops the animation that the toggle started and sets the final
    // widths at once.
    updateNavButtons(false);
}

void PDFSidebarWnd::initAnnot()
{
    PDF_LOG("[sidebar]") << "initAnnot";
    if (m_annotTask) {
        // Disconnected before it is ended, so a replaced run cannot report its result as if it
        // were the new one.
        m_annotTask->disconnect(this);
        m_annotTask->endGroup();
        m_annotTask->deleteLater();
        m_annotTask.clear();
    }
    m_pageAnnoted->layout()->setContentsMargins(0, 0, 0, 0);
    m_labelAnnot->setText(loadingText());
    m_labelAnnot->show();
    m_btnAnnoted->hide();

    auto* task = new SubTask("annot", true, nullptr);
    m_annotTask = task;
    const QString out = getAutoDelDirPath() + GetRandomStr(10) + QStringLiteral(".txt");
    // A leftover file of the same name could otherwise be read as this run's result if the helper
    // wrote nothing.
    if (QFile::exists(out))
        QFile::remove(out);
    connect(task, &QProcess::finished, this, &PDFSidebarWnd::onAnnotHelperProFinished);
    // As for the render server, a password goes through standard input, never the command line.
    QStringList args{QStringLiteral("0"), out, m_path};
    if (!m_password.isEmpty())
        args.append(QStringLiteral("-"));
    task->setProgram(PDFRenderServer::helperProgram());
    // The output path has to stay the second argument: onAnnotHelperProFinished reads it back from
    // there.
    task->setArguments(args);
    task->run();
    if (!m_password.isEmpty())
        task->write(m_password.toUtf8());
    // Closed with or without a password, so a helper reading its input sees the end instead of
    // waiting. QProcess sends pending data before closing.
    task->closeWriteChannel();
}

void PDFSidebarWnd::onAnnotHelperProFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (!process)
        return;
    // Cleared only if the finished process is the current one, so a newer run stays tracked.
    if (process == m_annotTask.data())
        m_annotTask.clear();
    if (exitCode != 0 || exitStatus != QProcess::NormalExit) {
        // The same result in two forms: where exit codes keep only their low eight bits, -3
        // arrives as 253. It is an ordinary outcome, so it is not logged as an error.
        if (exitCode == -3 || exitCode == 253)
            PDF_LOG("[sidebar]") << "annotation not found";
        else
            GLIM_ERROR(lcPdf) << "annotation helper failed" << exitCode << exitStatus;
        m_labelAnnot->hide();
        return;
    }
    const QStringList args = process->arguments();
    const QString out = args.value(1);
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        GLIM_ERROR(lcPdf) << "cannot open the annotation list" << out;
        m_labelAnnot->hide();
        return;
    }
    // The limit bounds the memory an unexpectedly large file can take.
    const QByteArray data = file.read(kMaxAnnotListBytes);
    file.close();
    QFile::remove(out);
    QList<int> pages = parseAnnotatedPages(data);
    // Indices past the document's last page would be placed as empty pages and asked of the helper.
    const int count = int(m_state.pageSizes.size());
    // With no page sizes known there is nothing to compare against, so the filter is skipped. With
    // 10 pages, index 9 stays and index 10 is removed.
    if (count > 0) {
        pages.removeIf([count](int page) {
            if (page < count)
                return false;
            GLIM_ERROR(lcPdf) << "annotated page past the last page:" << page << count;
            return true;
        });
    }
    // Checked after the filter, since it may have removed every entry; the tab button then stays
    // hidden.
    if (pages.isEmpty()) {
        GLIM_ERROR(lcPdf) << "the annotation list holds no page";
        m_labelAnnot->hide();
        return;
    }
    m_btnAnnoted->show();
    auto* view = new PDFView4Annot(pages, m_viewerIndex, 250, this);
    view->setPageSizes(m_state.pageSizes);
    view->hide();
    m_pageAnnoted->layout()->addWidget(view);
    connect(view, &PDFView::sigSelectedChanged, this, [this](int page) {
        if (page >= 0)
            emit sigSwitchPage(page);
    });
    // Connected before loadFile below, so the ready signal cannot be missed. The connection ends
    // with the view, which keeps the captured pointer valid whenever this runs.
    connect(view, &PDFView4Thumbnail::sigReady2Show, this, [this, view] {
        view->setInitialState(m_state.annotScrollRatio, m_state.dark ? 1 : 0);
        m_labelAnnot->hide();
        view->show();
        if (m_state.tabType == quint8(PdfSidebarTab::Annotated))
            m_btnAnnoted->setChecked(true);
    });
    view->loadFile(m_path, m_password);
    updateNavButtons(false);
}

// ---- Tabs --------------------------------------------------------------------------------------------------------

QWidget* PDFSidebarWnd::pageForButton(QAbstractButton* button) const
{
    if (button == m_btnThumbnail)
        return m_pageThumbnail;
    if (button == m_btnOutline)
        return m_pageOutline;
    if (button == m_btnAnnoted)
        return m_pageAnnoted;
    return nullptr;
}

// An exclusive switch toggles two buttons, the old one off and the new one on. The off toggle
// returns early, so one switch gives one page change, one animation and one signal. A call that
// does not come from the group skips the page change and only refreshes the buttons and reports
// the current tab.
void PDFSidebarWnd::onNavBtnToggled(int btn_id, bool checked)
{
    if (sender() == m_group) {
        if (!checked)
            return;
        QWidget* page = pageForButton(m_group->button(btn_id));
        if (!page) {
            GLIM_ERROR(lcPdf) << "unknown tab button" << btn_id;
        } else {
            m_stacked->setCurrentWidget(page);
            Ani::FadeIn(page, 150);
        }
    }
    // Icons come first because they also set the button texts, which updateNavButtons measures.
    updateNavIcons();
    updateNavButtons(true);
    emit sigSidebarTabChanged(currentTabType());
}

void PDFSidebarWnd::updateNavIcons()
{
    const int size = int(22 * m_dpr);
    for (QToolButton* b : std::as_const(m_navButtons)) {
        const bool checked = b->isChecked();
        // Only the checked button shows its name. The text of the others is cleared, so the
        // tooltip is the lasting copy to restore it from.
        b->setText(checked ? b->toolTip() : QString());
        PdfSidebarTab tab = PdfSidebarTab::Thumbnails;
        if (b == m_btnOutline)
            tab = PdfSidebarTab::Outline;
        else if (b == m_btnAnnoted)
            tab = PdfSidebarTab::Annotated;
        b->setIcon(QIcon(app_theme::iconPixmap(glyphFor(tab), size, app_theme::getColor(checked ? 32 : 4))));
    }
}

// Computes a target width per button, then either sets it at once or animates towards it. At ratio
// 1 an unchecked button is 7 + 22 = 29 wide, and a checked one with 60 pixels of text is 60 + 22 +
// 14 = 96.
void PDFSidebarWnd::updateNavButtons(bool animated)
{
    if (!animated)
        m_widthAnimation->stop();
    const QFontMetricsF fm(font());
    const double p = 7 * m_dpr;
    const double s = 22 * m_dpr;
    for (QToolButton* b : std::as_const(m_navButtons)) {
        b->setIconSize(QSize(int(s), int(s)));
        b->setFont(font());
        b->setFixedHeight(int(fm.height() + 2 * p));
        // The present width, even in the middle of an animation, so a quick second switch
        // continues from where the buttons are.
        b->setProperty("_old_width", b->width());
        const int target = b->isChecked() ? int(fm.horizontalAdvance(b->text()) + s + 2 * p) : int(p + s);
        b->setProperty("_target_width", target);
        if (!animated)
            b->setFixedWidth(target);
    }
    if (animated) {
        m_widthAnimation->stop();
        m_widthAnimation->setStartValue(0.0);
        m_widthAnimation->setEndValue(1.0);
        m_widthAnimation->start();
    }
}
