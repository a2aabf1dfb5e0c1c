/*
 * Steps through the matches found by the viewer's model and selects them in the view shown. Text
 * typed in the bar goes to the model, whose result signal comes back to onResultChanged(); that
 * sets searchIndex, the bar's status and the selection. findNext() and findPrev() then move
 * searchIndex round the matches. It counts from 0, with -1 for no current match. Model and bar can
 * both be null, so they are checked before use.
 */
#include "viewers/dirs/dirsearch.h"

#include "uikit/widgets/findbar.h"
#include "viewers/dirs/dirgalleryview.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/dirviewerbase.h"
#include "viewers/dirs/treemodel.h"

#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>

DirSearch::DirSearch(DirViewerBase* viewer) : QObject(viewer), viewer(viewer) {}

void DirSearch::bindShortcuts()
{
    // The bar itself is made when it is first opened: its line edit loading its font is work the first frame of
    // a listing would pay for a search most previews never do. F3 is bound here so that, as with a closed bar,
    // it is taken by the viewer rather than reaching the views.
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), viewer);
    // Limits the key to focus in the viewer or its children, so it does not fire for other widgets
    // of the window.
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] {
        if (findBar && findBar->isOpen())
            findBar->requestNext();
    });
    auto* prev = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), viewer);
    prev->setContext(Qt::WidgetWithChildrenShortcut);
    connect(prev, &QShortcut::activated, this, [this] {
        if (findBar && findBar->isOpen())
            findBar->requestPrev();
    });
}

void DirSearch::makeBar()
{
    findBar = new FindBar(viewer);
    findBar->hide();
    connect(findBar, &FindBar::searchTextChanged, this, [this](const QString& text, bool caseSensitive) {
        if (!viewer->model)
            return;
        // Reset before the search, so that its results start at the first match even if they
        // arrive during the call.
        searchIndex = -1;
        viewer->model->search(text, caseSensitive);
    });
    connect(findBar, &FindBar::findNext, this, [this](bool) { findNext(); });
    connect(findBar, &FindBar::findPrev, this, [this](bool) { findPrev(); });
    connect(findBar, &FindBar::statusWidthChanged, this, &DirSearch::positionBar);
    connect(findBar, &FindBar::focusReturnRequested, viewer, &DirViewerBase::focusCurrentView);
    connect(findBar, &FindBar::closed, this, [this] {
        findBar->slideVisible(false);
        clear();
        viewer->focusCurrentView();
    });
}

void DirSearch::showBar()
{
    if (!findBar)
        makeBar();
    placeBar();
    // Closing the bar cleared the model's search, so text still in the bar has to be searched
    // again.
    if (findBar->open() && viewer->model)
        viewer->model->search(findBar->text(), findBar->isCaseSensitive());
}

void DirSearch::positionBar()
{
    // A hidden bar is placed when it is shown: its size would cost the first frame a layout of its own.
    if (findBar && !findBar->isHidden())
        placeBar();
}

void DirSearch::raiseBar()
{
    if (findBar && findBar->isVisible())
        findBar->raise();
}

void DirSearch::placeBar()
{
    if (!findBar)
        return;
    const QStackedWidget* stack = viewer->stack;
    const DirTreeView* treeView = viewer->treeView;
    const DirGalleryView* galleryView = viewer->galleryView;
    // Stays 0 unless the view shown has a visible vertical scroll bar, whose width is then passed
    // on with the viewer's.
    int allowance = 0;
    if (stack && stack->currentWidget() == treeView && treeView->verticalScrollBar()->isVisible())
        allowance = treeView->verticalScrollBar()->width();
    else if (stack && galleryView && stack->currentWidget() == galleryView &&
             galleryView->stripView()->verticalScrollBar()->isVisible())
        allowance = galleryView->stripView()->verticalScrollBar()->width();
    findBar->placeTopRight(viewer->width(), allowance, qMax(1.0, viewer->dpr));
}

void DirSearch::connectModel()
{
    TreeModel* model = viewer->model;
    if (!model)
        return;
    // The model may be connected more than once; the unique connection keeps each result from
    // being handled twice.
    connect(model, &TreeModel::sigSearchResultChanged, this, &DirSearch::onResultChanged, Qt::UniqueConnection);
    if (findBar && !findBar->text().isEmpty())
        model->search(findBar->text(), findBar->isCaseSensitive());
}

void DirSearch::onResultChanged(int count)
{
    if (!findBar)
        return;
    const QString text = findBar->text();
    if (text.isEmpty() || count < 1) {
        searchIndex = -1;
        findBar->setMatchStatus(text, 0, 0);
        return;
    }
    // Keeps the position when the matches change, within the new count: -1 after new text becomes
    // 0, and 7 with 5 matches left becomes 4, shown as 5 of 5.
    searchIndex = qBound(0, searchIndex, count - 1);
    findBar->setMatchStatus(text, searchIndex + 1, count);
    selectResult(searchIndex);
}

void DirSearch::findNext()
{
    TreeModel* model = viewer->model;
    if (!model || model->matchCount() < 1)
        return;
    const int count = int(model->matchCount());
    // Wraps at the end: with 3 matches, index 2 goes to (2 + 1) % 3 = 0.
    searchIndex = searchIndex < 0 ? 0 : (searchIndex + 1) % count;
    selectResult(searchIndex);
    if (findBar)
        findBar->setMatchStatus(findBar->text(), searchIndex + 1, count);
}

void DirSearch::findPrev()
{
    TreeModel* model = viewer->model;
    if (!model || model->matchCount() < 1)
        return;
    const int count = int(model->matchCount());
    // count is added first because % keeps a negative sign in C++: with 3 matches, index 0 goes to
    // (3 + 0 - 1) % 3 = 2.
    searchIndex = searchIndex < 0 ? count - 1 : (count + searchIndex - 1) % count;
    selectResult(searchIndex);
    if (findBar)
        findBar->setMatchStatus(findBar->text(), searchIndex + 1, count);
}

void DirSearch::selectCurrentMatch()
{
    // The index is checked against the present matches, which may be fewer than when it was set.
    if (searchIndex >= 0 && viewer->model && searchIndex < viewer->model->matchCount())
        selectResult(searchIndex);
}

void DirSearch::selectResult(int i)
{
    Node* node = viewer->model ? viewer->model->matchedNode(i) : nullptr;
    if (node)
        viewer->selectNodeInView(node);
}

void DirSearch::clear()
{
    if (viewer->model)
        viewer->model->clearSearch();
    searchIndex = -1;
}
