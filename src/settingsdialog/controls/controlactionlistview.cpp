/*
 * Fills the Controls page's list from the entries and the draft, filters it by the search text,
 * and keeps a sensible row current with the detail in step. rebuildItems makes all the rows anew,
 * hands them to the model, applies the filter and only then picks the current row, as the choice
 * depends on which rows are hidden. Icons that are not at hand are read in the background and
 * reach the rows later through the model. The model and the detail callbacks must be set before
 * rebuildItems runs.
 */
#include "settingsdialog/controls/controlactionlistview.h"
#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/controls/controlactioneditormanager.h"
#include "settingsdialog/controls/controlactionentries.h"
#include "settingsdialog/controls/controlactionlistmodel.h"
#include "settingsdialog/controls/programicons.h"
#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/settingsstyle.h"

#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// A plug-in's icon file is read only up to this size, and only at the row's icon size.
constexpr qint64 kMaxIconFileBytes = 1024 * 1024;

int px(double v)
{
    // Cuts off the fraction: 16 at ratio 1.1 gives 17. Sides are compared and used in cache keys,
    // so they must all be computed this way to match.
    return static_cast<int>(v);
}

// Runs on a worker: only an absolute regular file of icon size is decoded, and only at the row's size.
QImage readIconImage(const QString& path, int side)
{
    const QFileInfo fi(path);
    // A file of exactly the limit is still read. Each failure gives a null image, which the caller
    // remembers as an empty icon.
    if (!fi.isAbsolute() || !fi.isFile() || fi.size() > kMaxIconFileBytes)
        return {};
    QImageReader reader(path);
    if (!reader.canRead())
        return {};
    // The size has to be set before read. It does not keep the aspect ratio, so a 64 by 32 picture
    // comes out square.
    reader.setScaledSize(QSize(side, side));
    return reader.read();
}

QString iconKey(const QString& path, int side)
{
    // The path is filled in last, so a "%1" inside it is not taken for a place marker.
    return QStringLiteral("%1|%2").arg(side).arg(path);
}

} // namespace

ControlActionListView::ControlActionListView(SettingsPluginPage& page, const ControlActionEntries& entries,
                                             QListView* list, QLineEdit* search, const double& dpr, const int& theme)
    : m_page(page), m_entries(entries), m_list(list), m_search(search), m_dpr(dpr), m_theme(theme)
{
}

void ControlActionListView::setModel(ControlActionListModel* listModel, ControlActionEditorManager* editorManager)
{
    // The manager may be null: the list then has no built-in rows and no shown editor to return
    // to.
    m_listModel = listModel;
    m_editorManager = editorManager;
}

void ControlActionListView::setDetailCallbacks(std::function<void(const QModelIndex&)> showCurrent,
                                               std::function<void()> showEmpty)
{
    // Both functions are called without a test, and an empty std::function throws when called.
    m_showCurrent = std::move(showCurrent);
    m_showEmpty = std::move(showEmpty);
}

QIcon ControlActionListView::pluginIcon(const QString& path, int side)
{
    if (path.isEmpty())
        return {};
    const QString key = iconKey(path, side);
    // A failed read is cached as an empty icon too, so a bad file is not read again at each
    // rebuild.
    if (const auto found = m_pluginIcons.constFind(key); found != m_pluginIcons.cend())
        return *found;
    // A read of this path and size is already under way; its answer will serve every entry with
    // that path, so a second one is not started.
    if (m_iconReads.contains(key))
        return {};
    m_iconReads.insert(key);
    // The watcher is the page's: it goes with the page's children, after this view.
    auto* watcher = new QFutureWatcher<QImage>(&m_page);
    // With the page as context the answer is handled in the page's thread, where the QPixmap may
    // be made; the worker only deals in QImage.
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, &m_page, [this, watcher, path, side, key] {
        watcher->deleteLater();
        m_iconReads.remove(key);
        const QImage image = watcher->result();
        const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
        m_pluginIcons.insert(key, icon);
        // An answer for another ratio than the current one stays in the cache only.
        if (icon.isNull() || !m_listModel || side != px(20 * m_dpr))
            return;
        // The entries are looked through at the time of the answer, as they may have changed since
        // the read began, and several may share one icon file.
        for (const ControlActionEntry& e : m_entries.entries())
            if (!e.retained && e.kind == ControlActionEntry::Canonical &&
                e.metadata.value(QStringLiteral("icon_path")).toString() == path)
                m_listModel->setIconForKey(e.id, icon);
    });
    // The future is set after the connection, so that even a read that ends at once is reported.
    watcher->setFuture(QtConcurrent::run(readIconImage, path, side));
    return {};
}

void ControlActionListView::setProgramIcon(ControlActionListItem& row, const QString& program)
{
    // Without an answer yet, the row notes the program, and the model's setIconForProgram fills in
    // the icon when it comes.
    if (const std::optional<QIcon> icon = ProgramIcons::shared()->icon(program))
        row.icon = *icon;
    else
        row.iconProgram = program;
}

void ControlActionListView::rebuildItems()
{
    QString oldKey;
    QString oldRowId;
    // The current row has to be noted before setItems replaces the rows. With no current row both
    // strings stay empty and their lookups below are passed over.
    const QModelIndex old = currentIndex();
    if (old.isValid()) {
        oldKey = old.data(CapabilityItemRole::ReferenceIdRole).toString();
        oldRowId = old.data(CapabilityItemRole::RowIdRole).toString();
    }

    QList<ControlActionListItem> rows;
    // One item serves both headings; only its title and row id change for the second, so the
    // section and pinned flags carry over.
    ControlActionListItem header;
    header.kind = ControlActionItemKind::Section;
    header.section = header.pinned = true;
    header.title = pluginTr("Built-in Controls");
    header.rowId = QStringLiteral("section:builtin");
    rows << header;
    if (m_editorManager) {
        const QColor glyphColor = app_theme::getColor(3);
        for (const ControlActionEntry& e : glim_settings_plugin::control_entries::builtinControlEntries(
                 m_editorManager->openWithDefaultEnabled(), m_editorManager->revealInExplorerEnabled(),
                 m_editorManager->sameTypeNavigationEnabled())) {
            ControlActionListItem r;
            r.kind = ControlActionItemKind::Builtin;
            r.title = e.metadata.value(QStringLiteral("name")).toString();
            r.rowId = QStringLiteral("builtin:") + e.builtinKey;
            r.key = e.id;
            r.description = e.metadata.value(QStringLiteral("description")).toString();
            r.builtin = r.pinned = true;
            r.enabled = e.enabled;
            r.icon = QIcon(app_theme::iconPixmap(e.metadata.value(QStringLiteral("builtin_icon")).toInt(),
                                                 px(20 * m_dpr), glyphColor));
            rows << r;
        }
    }
    header.title = pluginTr("Controls");
    header.rowId = QStringLiteral("section:custom");
    rows << header;
    for (const ControlActionEntry& e : m_entries.entries()) {
        ControlActionListItem r;
        r.title = e.metadata.value(QStringLiteral("name")).toString();
        r.key = e.id;
        r.enabled = e.enabled;
        // Retained is asked before the kind, so an entry with that flag becomes a pinned row
        // without a drag handle whatever its kind.
        if (e.retained) {
            r.kind = ControlActionItemKind::Retained;
            r.rowId = QStringLiteral("retained:") + e.id;
            r.description = e.metadata.value(QStringLiteral("description")).toString();
            r.pinned = true;
            r.icon = QIcon(app_theme::iconPixmap(0xE915, px(16 * m_dpr), warningTextColor(m_theme)));
        } else if (e.kind == ControlActionEntry::Canonical) {
            r.kind = ControlActionItemKind::Canonical;
            r.rowId = QStringLiteral("canonical:") + e.id;
            r.showHandle = true;
            r.icon = pluginIcon(e.metadata.value(QStringLiteral("icon_path")).toString(), px(20 * m_dpr));
            const QString path = e.metadata.value(QStringLiteral("path")).toString();
            // The program's icon stands in until (or unless) the package's own icon file gives one.
            if (r.icon.isNull() && !path.isEmpty())
                setProgramIcon(r, path);
        } else {
            r.kind = ControlActionItemKind::Custom;
            r.rowId = QStringLiteral("custom:") + e.id;
            r.showHandle = true;
            setProgramIcon(r, e.action.executable);
        }
        rows << r;
    }
    ExtensionSettingsDraft& d = m_page.draft();
    // The row of the action being written appears once the draft holds a switch for it or a
    // promoted id. Its program is the draft's source path, else that of the promoted action; with
    // neither, the title is "(New Action)" and no icon is asked for. Its key stays empty, so it is
    // found by its row id.
    if (d.newActionEnabled().has_value() || !d.promotedNewActionId().isEmpty()) {
        QString exe = d.newActionSourcePath();
        if (exe.isEmpty() && !d.promotedNewActionId().isEmpty()) {
            for (const auto& p : d.newUserControlActions())
                if (p.first == d.promotedNewActionId()) {
                    exe = p.second.executable;
                    break;
                }
        }
        ControlActionListItem r;
        r.kind = ControlActionItemKind::NewAction;
        r.title = glim_settings_plugin::control_entries::newActionDisplayName(exe);
        r.rowId = kNewControlRow;
        if (!exe.isEmpty())
            setProgramIcon(r, exe);
        rows << r;
    }
    m_listModel->setItems(rows);
    // The filter must run before the choice below, since the first lookups take only rows it
    // leaves visible.
    applySearchFilter(m_search->text());

    // The row to show again: the shown editor's action, the previous row, then the first sensible row.
    const QList<ControlActionListItem>& items = m_listModel->items();
    auto find = [&](const std::function<bool(const ControlActionListItem&)>& take, bool visibleOnly) {
        for (int i = 0; i < items.size(); ++i)
            if ((!visibleOnly || !isRowHidden(i)) && take(items.at(i)))
                return i;
        return -1;
    };
    // Retained rows and the new action's row pass this test as well; only headings and built-in
    // controls fail it.
    auto ordinary = [](const ControlActionListItem& r) {
        return !r.builtin && !r.section && !r.key.startsWith(QLatin1String("builtin."));
    };
    int row = -1;
    const QString shownId = m_editorManager ? m_editorManager->currentActionId() : QString();
    if (!shownId.isEmpty())
        row = find([&](const ControlActionListItem& r) { return r.key == shownId; }, true);
    if (row < 0 && !oldRowId.isEmpty())
        row = find([&](const ControlActionListItem& r) { return r.rowId == oldRowId; }, true);
    // The row id contains the row's type, so a control whose package went missing changes from
    // "canonical:x" to "retained:x". The unchanged key x still finds it.
    if (row < 0 && !oldKey.isEmpty())
        row = find([&](const ControlActionListItem& r) { return r.key == oldKey; }, true);
    if (row < 0)
        row = find(ordinary, true);
    if (row < 0)
        row = CapabilityListHelper::firstSelectableRow(m_listModel, [this](int r) { return isRowHidden(r); });
    // When the search hides every row, a hidden one is made current, so the detail still has
    // something to show. The target is invalid only if the list holds nothing but headings.
    if (row < 0 && !items.isEmpty()) {
        row = find(ordinary, false);
        if (row < 0)
            row = find([](const ControlActionListItem& r) { return !r.section; }, false);
    }
    const QModelIndex target = row >= 0 ? m_listModel->index(row) : QModelIndex();
    // Showing the detail can move the focus or destroy the focused widget, which the QPointer then
    // reports as null. Otherwise the focus goes back, so that a rebuild doesn't interrupt typing.
    QPointer<QWidget> focus = QApplication::focusWidget();
    m_list->setCurrentIndex(target);
    // Called directly rather than left to the selection's signals. The callback must accept an
    // invalid index.
    m_showCurrent(target);
    if (focus && focus->isVisible() && focus->isEnabled())
        focus->setFocus();
}

void ControlActionListView::applySearchFilter(const QString& text)
{
    const QString needle = text.trimmed();
    const bool filtering = !needle.isEmpty();
    if (m_listModel)
        m_listModel->setFilterActive(filtering);
    // Dragging is off during a search, as a drop between visible rows could jump over hidden ones.
    m_list->setDragEnabled(!filtering);
    if (!m_listModel)
        return;
    auto has = [&needle](const QString& s) { return s.contains(needle, Qt::CaseInsensitive); };
    const QList<ControlActionListItem>& items = m_listModel->items();
    for (int i = 0; i < items.size(); ++i) {
        const ControlActionListItem& r = items.at(i);
        bool hidden = false;
        if (r.section) {
            // Headings disappear during a search, so no heading stands over an empty group.
            hidden = filtering;
        } else if (filtering) {
            const ControlActionEntry* e = m_entries.entryOf(r.key);
            // Rows whose key finds no entry, such as the built-in ones made in rebuildItems, are
            // matched by what the row itself holds.
            if (!e) {
                hidden = !(has(r.title) || has(r.key) || has(r.description));
            } else {
                // A custom action is searched by its action, other kinds by their metadata, where
                // a missing key gives an empty text that matches nothing. Arguments are joined by
                // spaces, so "q f" finds the arguments "-q" and "file".
                const bool user = e->kind == ControlActionEntry::UserAction;
                const QString path = user ? e->action.executable : e->metadata.value(QStringLiteral("path")).toString();
                const QStringList args =
                    user ? e->action.arguments : e->metadata.value(QStringLiteral("arguments")).toStringList();
                const QStringList exts =
                    user ? e->action.extensions : e->metadata.value(QStringLiteral("extensions")).toStringList();
                hidden = !(has(e->metadata.value(QStringLiteral("name")).toString()) || has(e->id) || has(path) ||
                           has(args.join(QLatin1Char(' '))) || has(exts.join(QLatin1Char(' '))));
            }
        }
        m_list->setRowHidden(i, hidden);
    }
    // A caller that blocks the list's signals gets the rows hidden and shown, but the current row
    // and the detail stay untouched.
    if (m_list->signalsBlocked())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && !isRowHidden(current.row()) && !current.data(CapabilityItemRole::SectionRole).toBool())
        return;
    int row = -1;
    // Built-in rows are not picked here: if a search leaves only them visible and none was
    // current, the list ends without a current row and the empty detail is shown.
    for (int i = 0; i < items.size() && row < 0; ++i)
        if (!isRowHidden(i) && !items.at(i).section && !items.at(i).builtin)
            row = i;
    const QModelIndex target = row >= 0 ? m_listModel->index(row) : QModelIndex();
    // The change is made silently and the detail updated by hand, so it is not also updated
    // through the selection's signals.
    setCurrentSilently(target);
    if (target.isValid())
        m_showCurrent(target);
    else
        m_showEmpty();
}

QModelIndex ControlActionListView::currentIndex() const
{
    return m_list->currentIndex();
}

bool ControlActionListView::isRowHidden(int row) const
{
    return m_list->isRowHidden(row);
}

int ControlActionListView::emptyState() const
{
    const CapabilityListHelper::ListPresence presence =
        CapabilityListHelper::listPresence(m_listModel, [this](int r) { return isRowHidden(r); });
    const bool searching = !m_search->text().trimmed().isEmpty();
    // 0 means there is something to show, 1 an empty list without a search, 2 a search without a
    // match. The hidden flags are read as they stand, so applySearchFilter must have run for the
    // present text.
    return searching ? (presence.hasVisibleItems ? 0 : 2) : (presence.hasItems ? 0 : 1);
}

void ControlActionListView::selectRow(const QString& key)
{
    // The search goes first, as it may be hiding the wanted row; it is cleared even if no row
    // matches. The items are read only afterwards.
    m_search->clear();
    if (!m_listModel)
        return;
    const QList<ControlActionListItem>& items = m_listModel->items();
    for (int i = 0; i < items.size(); ++i) {
        const ControlActionListItem& r = items.at(i);
        // The key may be an entry id, a row id or kNewControlRow. An empty one matches nothing,
        // though headings and the new action's row have empty keys.
        const bool take = (key == kNewControlRow && r.rowId == kNewControlRow) || (!key.isEmpty() && key == r.key) ||
                          (!key.isEmpty() && key == r.rowId);
        if (take) {
            m_list->setCurrentIndex(m_listModel->index(i));
            return;
        }
    }
}

void ControlActionListView::setCurrentKey(const QString& key)
{
    if (!m_listModel)
        return;
    const QList<ControlActionListItem>& items = m_listModel->items();
    // Unlike selectRow, this compares keys only, leaves the search as it is and may make a hidden
    // row current.
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).key == key) {
            m_list->setCurrentIndex(m_listModel->index(i));
            break;
        }
}

void ControlActionListView::setCurrentRowIdSilently(const QString& rowId)
{
    if (!m_listModel)
        return;
    const QList<ControlActionListItem>& items = m_listModel->items();
    for (int i = 0; i < items.size(); ++i) {
        // Goes by row id because the new action's row has no key. The detail is not updated, which
        // is left to the caller.
        if (items.at(i).rowId != rowId)
            continue;
        setCurrentSilently(m_listModel->index(i));
        break;
    }
}

void ControlActionListView::setCurrentSilently(const QModelIndex& index)
{
    QItemSelectionModel* selection = m_list->selectionModel();
    // The selection model is what announces a new current row, so its signals are blocked, not the
    // list's. The former state is put back, so a block set by a caller outlasts this call. The
    // list must already have its model, or there is no selection model to ask.
    const bool blocked = selection->blockSignals(true);
    m_list->setCurrentIndex(index);
    selection->blockSignals(blocked);
}
