/*
 * Shows a tree model as a row of list columns and keeps the row in step with the selection. A
 * selection change in a column goes to onSelectionChanged, which updates the information panel,
 * deletes the columns to the right and appends one for a selected folder. The columns are not
 * stored in a member: columns() reads them from the children of the scrolled widget, so creation
 * and deletion order matter. The current item is kept in the panel's state, and currentNode and
 * currentPath read it from there. setModel has to run before keys, shortcuts or selectPath are
 * used, since they go through `model`.
 */
#include "viewers/dirs/dircolumnview.h"

#include "uikit/themes/apptheme.h"
#include "viewers/dirs/dircolumnviewinfownd.h"
#include "viewers/dirs/diritemdelegate.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/dirviewer.h"
#include "viewers/dirs/treemodel.h"
#include "viewers/picture/wheelscroll.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {
}

DirColumnViewList::DirColumnViewList(QWidget* parent) : QListView(parent)
{
    setItemDelegate(new DirItemDelegate(this));
    // Lets the view measure one item and reuse its size for the rest, so the delegate has to give
    // rows of equal height.
    setUniformItemSizes(true);
    setFrameStyle(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

DirColumnViewList::~DirColumnViewList() = default;

void DirColumnViewList::updateDPR(double)
{
    setViewportMargins(0, 0, 0, 0);
    setSpacing(0);
    doItemsLayout();
    // Laid out a second time from the event loop, when size changes still pending at this call
    // have been delivered. The list is the timer's context, so the call is dropped if the column
    // is deleted first.
    QTimer::singleShot(0, this, [this] { doItemsLayout(); });
}

void DirColumnViewList::mousePressEvent(QMouseEvent* event)
{
    // A click on empty space drops the column's selection and with it the columns to its right.
    if (!indexAt(event->position().toPoint()).isValid() && event->button() == Qt::LeftButton && selectionModel())
        selectionModel()->clearSelection();
    QListView::mousePressEvent(event);
}

DirColumnView::DirColumnView(bool previewAllowed, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DirColumnView"));
    resize(686, 613);
    auto* grid = new QGridLayout(this);
    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setWidgetResizable(true);
    // Created without a parent because setWidget below hands it to the scroll area.
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto* contentsLayout = new QHBoxLayout(scrollAreaWidgetContents);
    layoutLists = new QHBoxLayout;
    layoutLists->setObjectName(QStringLiteral("layout_lists"));
    contentsLayout->addLayout(layoutLists);
    // The stretch takes the space left over, which keeps the columns packed to the left while they
    // are narrower than the area.
    contentsLayout->addStretch(1);
    scrollArea->setWidget(scrollAreaWidgetContents);
    widgetInfo = new DirColumnViewInfoWnd(this);
    widgetInfo->setObjectName(QStringLiteral("widget_info"));
    grid->addWidget(scrollArea, 0, 0);
    grid->addWidget(widgetInfo, 0, 1);
    widgetInfo->infoViewState().previewAllowed = previewAllowed;
}

DirColumnView::~DirColumnView() = default;

QList<DirColumnViewList*> DirColumnView::columns() const
{
    // Children are listed in the order they were added. Columns are appended at the right end and
    // deleted from the right, so this order is also the level order: position 0 is the top level.
    // Raising or reparenting a column would break that.
    return scrollAreaWidgetContents->findChildren<DirColumnViewList*>(Qt::FindDirectChildrenOnly);
}

void DirColumnView::initInfoWnd()
{
    // Starts hidden; updateInfo shows the panel once there is a valid item to describe.
    widgetInfo->hide();
    connect(widgetInfo, &DirColumnViewInfoWnd::sigTypeChanged, this, &DirColumnView::sigInfoViewTypeChanged);
    connect(widgetInfo, &DirColumnViewInfoWnd::sigCopyValue, this, [](const QString& text) { copyToClipboard(text); });
}

// Meant to be called once: each call adds the four shortcuts, the panel's connections and a first
// column.
void DirColumnView::setModel(TreeModel* m)
{
    scrollArea->setFocusPolicy(Qt::NoFocus);
    scrollArea->setFrameStyle(0);
    scrollArea->viewport()->installEventFilter(this);
    initInfoWnd();
    const struct {
        const char* key;
        bool hor;
    } fast[] = {{"Alt+Right", true}, {"Alt+Left", true}, {"Alt+Up", false}, {"Alt+Down", false}};
    // The four actions share two slots. Each slot finds the direction in the shortcut text of the
    // action that sent the signal, so changing a key here means changing the text tested there.
    for (const auto& f : fast) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(QLatin1String(f.key)));
        addAction(action);
        if (f.hor)
            connect(action, &QAction::triggered, this, &DirColumnView::onFolderFastMoveHor);
        else
            connect(action, &QAction::triggered, this, &DirColumnView::onFolderFastMoveVer);
    }
    model = m;
    // An invalid root index stands for the top level of the model.
    appendColumn(QModelIndex());
    if (auto* first = columns().value(0))
        first->setFocus();
}

void DirColumnView::appendColumn(const QModelIndex& root)
{
    // The parent has to be the scrolled widget itself, since columns() looks at its direct
    // children.
    auto* list = new DirColumnViewList(scrollAreaWidgetContents);
    list->setModel(model);
    list->setRootIndex(root);
    list->setFixedWidth(int(225 * dpr));
    layoutLists->addWidget(list);
    // Key presses reach the list and wheel events reach its viewport, so the filter is needed on
    // both.
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    // Connected after setModel, because setting a model gives the view a new selection model and a
    // connection to the earlier one would be lost.
    connect(
        list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this, list](const QItemSelection& selected, const QItemSelection&) { onSelectionChanged(list, selected); });
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const QString path = getNodePath(index);
        if (!path.isEmpty())
            emit sigItemDClicked(path);
    });
    if (isVisible()) {
        // Forces the layout to place the new column now. The scroll itself waits for the event
        // loop, when the area has taken in the wider content. With `list` as context the callback
        // is dropped if another selection deletes this column first.
        layoutLists->activate();
        QTimer::singleShot(0, list, [this, list] {
            QScrollBar* bar = scrollArea->horizontalScrollBar();
            animateScrollBar(bar, bar->value(), list->x() + bar->value());
        });
    }
}

// Runs on a list's own selection signal, and is called directly by selectPath when the item was
// selected already and no signal comes.
void DirColumnView::onSelectionChanged(QListView* view, const QItemSelection& selected)
{
    const QModelIndexList idx = selected.indexes();
    const QModelIndex index = idx.isEmpty() ? QModelIndex() : idx.first();
    const QString path = idx.isEmpty() ? QString() : getNodePath(index);
    // Has to precede the signal: listeners that ask for currentPath() get the index stored by this
    // call.
    widgetInfo->updateInfo(index);
    emit sigSelectionChanged(path);
    const QList<DirColumnViewList*> cols = columns();
    const int level = cols.indexOf(static_cast<DirColumnViewList*>(view));
    if (level < 0)
        return;
    // Deletes from the right down to the column after `level`. With four columns and a change in
    // column 1, columns 3 and 2 go. A plain delete, not deleteLater, so that columns() is correct
    // at once for the append below and for selectPath's next step.
    for (int i = cols.size() - 1; i > level; --i)
        delete cols.at(i);
    if (idx.isEmpty())
        return;
    // The status decides whether the folder's content must be requested. With status 1 the column
    // is appended first and then the owner is asked to expand the folder, so the column exists
    // when rows arrive. With status 3 the column is enough. Other values are logged and open no
    // column.
    if (model->hasChildren(index)) {
        const unsigned char status = getNodeStatus(index);
        if (status == 1) {
            appendColumn(index);
            emit sigRequest2ExpandSubFolder(path);
        } else if (status == 3) {
            appendColumn(index);
        } else {
            GLIM_ERROR(lcDir) << status;
        }
    } else if (isNodeDirectory(index)) {
        // A folder without children still gets a column, an empty one.
        appendColumn(index);
    }
}

// Moves the selection for one plain arrow key. It returns true on each path, even when nothing
// moves, so the list's built-in arrow handling does not run as well.
bool DirColumnView::handleKey(DirColumnViewList* list, int key)
{
    const QList<DirColumnViewList*> cols = columns();
    const int col = cols.indexOf(list);
    if (col < 0)
        return true;
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const QModelIndex root = list->rootIndex();
        if (!model->hasChildren(root))
            return true;
        const int rows = model->rowCount(root);
        const QModelIndexList sel = list->selectionModel()->selectedIndexes();
        int target = 0;
        // Without a selection, Down starts at the first row and Up at the last: among 5 rows, Up
        // picks row 4. From row 4, Down gives 5, which is out of range, so the selection stays
        // there and does not wrap.
        if (sel.isEmpty())
            target = key == Qt::Key_Down ? 0 : rows - 1;
        else
            target = sel.first().row() + (key == Qt::Key_Down ? 1 : -1);
        if (target < 0 || target >= rows)
            return true;
        const QModelIndex index = model->index(target, 0, root);
        if (index.isValid()) {
            // Clearing emits a change with nothing selected, which deletes the columns to the
            // right; the next line emits a second one that opens the new item's column. `list`
            // survives both, since columns up to its own level are kept.
            list->selectionModel()->clearSelection();
            list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::SelectCurrent);
            list->scrollTo(index, QAbstractItemView::EnsureVisible);
            if (!currentPath().isEmpty())
                emit sigSelectionChanged(currentPath());
        }
        return true;
    }
    if (key == Qt::Key_Right) {
        const QModelIndexList sel = list->selectionModel()->selectedIndexes();
        if (sel.isEmpty()) {
            GLIM_ERROR(lcDir);
            return true;
        }
        // No move into a folder that is still being read.
        if (model->hasChildren(sel.first()) && getNodeStatus(sel.first()) != 3)
            return true;
    }
    // Left goes one column back and Right one forward. At either end of the row there is no such
    // column and the key does nothing.
    const int target = key == Qt::Key_Left ? col - 1 : col + 1;
    if (target < 0 || target >= cols.size())
        return true;
    DirColumnViewList* next = cols.at(target);
    // A column without rows has nothing to select, so the focus does not enter it.
    if (!model->hasChildren(next->rootIndex()))
        return true;
    next->setFocus();
    const QModelIndexList sel = next->selectionModel()->selectedIndexes();
    // A column entered for the first time gets its first row selected, which runs
    // onSelectionChanged and opens the next level. One that has a selection keeps it.
    if (sel.isEmpty()) {
        next->selectionModel()->setCurrentIndex(model->index(0, 0, next->rootIndex()),
                                                QItemSelectionModel::ToggleCurrent);
    } else {
        next->selectionModel()->setCurrentIndex(sel.first(), QItemSelectionModel::SelectCurrent);
        if (!currentPath().isEmpty())
            emit sigSelectionChanged(currentPath());
    }
    // The margin of 50 pixels brings a strip of the neighbouring column into view too.
    scrollArea->ensureWidgetVisible(next, 50, 50);
    return true;
}

bool DirColumnView::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false passes the key on to the watched widget. That happens for keys other than
    // arrows, for events on a viewport, and before a model is set.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Left && key != Qt::Key_Up && key != Qt::Key_Right && key != Qt::Key_Down)
            return false;
        auto* list = qobject_cast<DirColumnViewList*>(watched);
        if (!list || !model)
            return false;
        if (static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier)
            return false; // the fast-move shortcuts
        return handleKey(list, key);
    }
    if (event->type() == QEvent::Wheel)
        return handleWheel(watched, static_cast<QWheelEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

// Sorts wheel events three ways: horizontal movement scrolls the row of columns wherever the
// pointer is, plain vertical movement is left to the widget under it, and vertical movement with
// Alt scrolls the list under the pointer.
bool DirColumnView::handleWheel(QObject* watched, QWheelEvent* event)
{
    if (wheelDeltaHorizontal(event) != 0) {
        scrollBarByWheelHorizontal(scrollArea->horizontalScrollBar(), event);
        event->accept();
        return true;
    }
    if (!(event->modifiers() & Qt::AltModifier))
        return false;
    // The watched object is normally a list's viewport, so the list is its parent. Over the area's
    // own viewport the event is accepted without scrolling.
    if (watched != scrollArea->viewport()) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (auto* list = w ? qobject_cast<DirColumnViewList*>(w->parentWidget()) : nullptr)
            scrollBarByWheelVertical(list->verticalScrollBar(), event);
    }
    event->accept();
    return true;
}

void DirColumnView::onFolderFastMoveHor()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot does
    // nothing.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QList<DirColumnViewList*> cols = columns();
    if (cols.size() <= 1)
        return;
    // The portable text is not translated, so the search for "Right" works in any interface
    // language.
    const bool toRight = action->shortcut().toString(QKeySequence::PortableText).contains(QLatin1String("Right"));
    DirColumnViewList* target = toRight ? cols.last() : cols.first();
    const QModelIndexList sel = target->selectionModel()->selectedIndexes();
    // A target column with no selection leaves the focus and the scroll position as they are.
    if (sel.isEmpty())
        return;
    target->selectionModel()->setCurrentIndex(sel.first(), QItemSelectionModel::SelectCurrent);
    target->setFocus();
    QScrollBar* bar = scrollArea->horizontalScrollBar();
    animateScrollBar(bar, bar->value(), toRight ? bar->maximum() : 0);
}

void DirColumnView::onFolderFastMoveVer()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const bool toEnd = action->shortcut().toString(QKeySequence::PortableText).contains(QLatin1String("Down"));
    DirColumnViewList* target = nullptr;
    for (DirColumnViewList* c : columns()) {
        // The jump acts on the column that has the keyboard focus. When none has it, the shortcut
        // has no effect.
        if (c->hasFocus())
            target = c;
    }
    if (!target)
        return;
    const int rows = model->rowCount(target->rootIndex());
    if (rows == 0)
        return;
    // Rows count from 0, so with 20 rows Down goes to row 19 and Up to row 0.
    const QModelIndex index = model->index(toEnd ? rows - 1 : 0, 0, target->rootIndex());
    target->selectionModel()->clearSelection();
    target->selectionModel()->setCurrentIndex(index, QItemSelectionModel::SelectCurrent);
    QScrollBar* bar = target->verticalScrollBar();
    animateScrollBar(bar, bar->value(), toEnd ? bar->maximum() : 0);
}

void DirColumnView::animateScrollBar(QScrollBar* bar, int from, int to)
{
    // A hidden bar means there is nothing to scroll, so no animation is started.
    if (!bar || !bar->isVisible())
        return;
    auto* anim = new QPropertyAnimation(bar, "value");
    anim->setParent(nullptr);
    anim->setDuration(300);
    anim->setStartValue(from);
    anim->setEndValue(to);
    anim->setEasingCurve(QEasingCurve::OutQuad);
    // The animation has no parent; this flag makes it delete itself when it ends.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Selects a chain of indexes from the top level down, one per column. Selecting level i makes
// onSelectionChanged open column i + 1, which is why columns() is read again on each turn. Returns
// false for an empty chain, an invalid index or a column that did not open; levels selected before
// that point stay selected.
bool DirColumnView::selectPath(const QList<QModelIndex>& indexes)
{
    if (indexes.isEmpty())
        return false;
    for (int i = 0;; ++i) {
        if (i >= indexes.size())
            return true;
        const QList<DirColumnViewList*> cols = columns();
        if (i >= cols.size() || !indexes.at(i).isValid()) {
            GLIM_ERROR(lcDir) << i;
            return false;
        }
        DirColumnViewList* col = cols.at(i);
        // A column may be showing another folder than the one this index lies in, so it is pointed
        // at the index's parent first.
        if (col->rootIndex() != indexes.at(i).parent())
            col->setRootIndex(indexes.at(i).parent());
        // Read before the call below, after which the item would count as selected in any case.
        const bool wasSelected = col->selectionModel()->isSelected(indexes.at(i));
        col->selectionModel()->setCurrentIndex(indexes.at(i), QItemSelectionModel::ClearAndSelect);
        // An item that was selected already emits no change; at the last level the deeper columns and the panel
        // must still follow it (a search result above the current item).
        if (wasSelected && i + 1 == indexes.size())
            onSelectionChanged(col, QItemSelection(indexes.at(i), indexes.at(i)));
        col->scrollTo(indexes.at(i), QAbstractItemView::EnsureVisible);
    }
}

Node* DirColumnView::currentNode() const
{
    // The panel stores the index even while it is hidden or switched off, so this works without a
    // visible panel. With nothing selected the index is invalid.
    return getItemNode(widgetInfo->infoViewState().currentIndex);
}

QString DirColumnView::currentPath() const
{
    const Node* node = currentNode();
    return node ? node->path : QString();
}

QString DirColumnView::infoPath() const
{
    return widgetInfo->currentPath();
}

Node* DirColumnView::nodeAtGlobalPos(const QPoint& globalPos, bool select)
{
    // childAt gives the innermost widget under the point, often a list's viewport. The loop climbs
    // from there until it meets a column or reaches this view.
    QWidget* w = childAt(mapFromGlobal(globalPos));
    DirColumnViewList* col = nullptr;
    for (; w && w != this; w = w->parentWidget()) {
        if ((col = qobject_cast<DirColumnViewList*>(w)))
            break;
        if ((col = qobject_cast<DirColumnViewList*>(w->parentWidget())))
            break;
    }
    if (!col)
        return nullptr;
    // indexAt expects viewport coordinates. Empty space below the last row gives an invalid index.
    const QModelIndex index = col->indexAt(col->viewport()->mapFromGlobal(globalPos));
    Node* node = getItemNode(index);
    if (!node)
        return nullptr;
    // Selecting runs onSelectionChanged, which may delete columns to the right; `col` itself
    // stays. An item already selected is left alone, so the deeper columns remain open.
    if (select && !col->selectionModel()->isSelected(index))
        col->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    return node;
}

void DirColumnView::setInfoViewVisible(bool on)
{
    widgetInfo->infoViewState().enabled = on;
    // Hidden first, then updateInfo shows it again if there is an item. The index kept up to date
    // while the panel was off tells it what to show.
    widgetInfo->hide();
    if (on)
        widgetInfo->updateInfo(widgetInfo->infoViewState().currentIndex);
}

void DirColumnView::setInfoViewIsProperty(bool on)
{
    // Stores the choice without turning the page; the panel reads it when it next shows another
    // item.
    widgetInfo->infoViewState().isProperty = on;
}

void DirColumnView::updateDPR(double ratio)
{
    // Kept for columns appended later, which take their width from it.
    dpr = ratio;
    layout()->setContentsMargins(int(9 * ratio), 0, int(9 * ratio), int(9 * ratio));
    scrollAreaWidgetContents->layout()->setContentsMargins(0, 0, 0, 0);
    layoutLists->setContentsMargins(0, 0, 0, 0);
    layoutLists->setSpacing(0);
    for (DirColumnViewList* c : columns()) {
        // The product is truncated: at a ratio of 1.5 a column is 337 pixels wide, from 337.5.
        c->setFixedWidth(int(225 * ratio));
        c->updateDPR(ratio);
    }
    widgetInfo->updateDPR(ratio);
}

void DirColumnView::updateTheme(int theme)
{
    scrollArea->horizontalScrollBar()->setProperty("theme_background_color", app_theme::getColor(2));
    widgetInfo->updateTheme(theme);
}
