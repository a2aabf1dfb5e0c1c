// The Controls page's list and detail: rows from the entries, the search filter and the empty states, the detail of
// the current row with the editor and footer that fit its kind, selection by id, and the checks before a commit.
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemdelegate.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/controls/controlactioneditormanager.h"
#include "settingsdialog/controls/controlactionlistmodel.h"
#include "settingsdialog/controls/programicons.h"
#include "settingsdialog/controls/settingswndcontrolsdetail.h"
#include "settingsdialog/controls/settingswndpluginscontrol.h"
#include "settingsdialog/extensions/pluginformatvalidator.h"
#include "settingsdialog/settingsstyle.h"
#include "ui_settingswndpluginscontrol.h"

#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/zerowidthspaces.h"
#include "utilities/utilitiesprj.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Row id of the draft action that has no saved entry. It begins with "custom:", so
// onCurrentActionChanged counts the row among the custom ones, and selectRow and displayName
// accept the same string in place of an action id.
const QString kNewRow = QStringLiteral("custom:new");
// A plug-in's icon file is read only up to this size, and only at the row's icon size.
constexpr qint64 kMaxIconFileBytes = 1024 * 1024;

// Cuts the fraction off instead of rounding: 20 * 1.25 gives 25, while 16 * 1.1 = 17.6 gives 17.
// Icon sizes are part of the cache key and are compared when a read ends, so each size has to come
// through this one function.
int px(double v)
{
    return static_cast<int>(v);
}

// Runs on a worker: only an absolute regular file of icon size is decoded, and only at the row's size.
QImage readIconImage(const QString& path, int side)
{
    // These checks come before the decoder sees the file. A file of exactly kMaxIconFileBytes
    // still passes. Each refusal returns a null image, which the caller stores as "no icon" for
    // this path and size.
    const QFileInfo fi(path);
    if (!fi.isAbsolute() || !fi.isFile() || fi.size() > kMaxIconFileBytes)
        return {};
    QImageReader reader(path);
    if (!reader.canRead())
        return {};
    // The size must be set before read(), so that scaling is part of decoding. It is a plain
    // square, so the aspect ratio isn't kept: a 64x32 picture comes out as 20x20 for side 20.
    reader.setScaledSize(QSize(side, side));
    return reader.read();
}

QString iconKey(const QString& path, int side)
{
    // The path is filled in last, so a "%1" inside a file name is left as it is. Side 25 and path
    // C:/a.png give "25|C:/a.png", which keeps the icons for different screen ratios apart.
    return QStringLiteral("%1|%2").arg(side).arg(path);
}

// Trimming also drops the '\r' left by a Windows line end. A text that starts with a line break
// gives an empty string, so callers need a fallback.
QString firstLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

// Answers at once from the cache, or returns an empty icon and starts a read whose result reaches
// the rows later through setIconForKey. The cache and the set of pending reads are touched only on
// the page's thread; the worker gets just the path and the size.
QIcon SettingsWndPluginsControl::pluginIcon(const QString& path, int side)
{
    if (path.isEmpty())
        return {};
    const QString key = iconKey(path, side);
    if (const auto found = m_pluginIcons.constFind(key); found != m_pluginIcons.cend())
        return *found;
    // A read for this key is already running. Its finish handler updates each entry with the same
    // path, so a second read would add nothing.
    if (m_iconReads.contains(key))
        return {};
    m_iconReads.insert(key);
    // The watcher is a child of the page and the handler has the page as its context, so no result
    // is delivered to a destroyed page. The handler is connected before setFuture, so even a very
    // quick read can't finish unnoticed.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path, side, key] {
        watcher->deleteLater();
        m_iconReads.remove(key);
        const QImage image = watcher->result();
        const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
        // A null icon is stored too: later calls find it in the cache and don't read a missing or
        // broken file again.
        m_pluginIcons.insert(key, icon);
        // An answer for another ratio than the current one stays in the cache only.
        if (icon.isNull() || !m_listModel || side != px(20 * m_dpr))
            return;
        // Rows are found by path among the present entries, not by an index kept from the start of
        // the read, because the list may have been rebuilt meanwhile and several entries can share
        // one icon file. A failed read doesn't get here, so the program's icon stays on the row.
        for (const ControlActionEntry& e : std::as_const(m_entries))
            if (!e.retained && e.kind == ControlActionEntry::Canonical &&
                e.metadata.value(QStringLiteral("icon_path")).toString() == path)
                m_listModel->setIconForKey(e.id, icon);
    });
    watcher->setFuture(QtConcurrent::run(readIconImage, path, side));
    return {};
}

// Sets either the icon, if it is at hand, or the program whose icon is still wanted. The row
// doesn't wait for the lookup.
void SettingsWndPluginsControl::setProgramIcon(ControlActionListItem& row, const QString& program)
{
    if (const std::optional<QIcon> icon = ProgramIcons::shared()->icon(program))
        row.icon = *icon;
    else
        row.iconProgram = program;
}

// Builds the whole list anew in a fixed order: built-in controls, entries in the order of
// m_entries, then the draft action. It then chooses a row to show and fills the detail from it.
// The row id prefix tells the kinds apart, while the key carries the bare action id.
void SettingsWndPluginsControl::rebuildItems()
{
    QString oldKey;
    QString oldRowId;
    const QModelIndex old = currentIndex();
    // The identity is copied into strings because an index taken before setItems can't be relied
    // on after it.
    if (old.isValid()) {
        oldKey = old.data(CapabilityItemRole::ReferenceIdRole).toString();
        oldRowId = old.data(CapabilityItemRole::RowIdRole).toString();
    }

    QList<ControlActionListItem> rows;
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
    // The list holds a copy of the first header, so the same object can be given new texts for the
    // second section without changing the first.
    header.title = pluginTr("Controls");
    header.rowId = QStringLiteral("section:custom");
    rows << header;
    for (const ControlActionEntry& e : std::as_const(m_entries)) {
        ControlActionListItem r;
        r.title = e.metadata.value(QStringLiteral("name")).toString();
        r.key = e.id;
        r.enabled = e.enabled;
        // Retained is tested before the kind, so such an entry becomes a pinned warning row
        // without a drag handle whatever its kind is.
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
    ExtensionSettingsDraft& d = draft();
    // The draft row appears once its switch has been set or it has been given an id. If the page
    // has no program for it, the one stored in the draft under that id is used. The key stays
    // empty, which is how onCurrentActionChanged knows this row from a saved custom action.
    if (d.newActionEnabled().has_value() || !newActionId().isEmpty()) {
        QString exe = newActionExecutable();
        if (exe.isEmpty() && !newActionId().isEmpty()) {
            for (const auto& p : d.newUserControlActions())
                if (p.first == newActionId()) {
                    exe = p.second.executable;
                    break;
                }
        }
        ControlActionListItem r;
        r.kind = ControlActionItemKind::NewAction;
        r.title = glim_settings_plugin::control_entries::newActionDisplayName(exe);
        r.rowId = kNewRow;
        if (!exe.isEmpty())
            setProgramIcon(r, exe);
        rows << r;
    }
    m_listModel->setItems(rows);
    // The hidden flags must be set for the new rows before the choice below, since find skips
    // hidden rows when visibleOnly is true.
    applySearchFilter(ui->lineEdit_action_search->text());

    // The row to show again: the shown editor's action, the previous row, then the first sensible row.
    const QList<ControlActionListItem>& items = m_listModel->items();
    auto find = [&](const std::function<bool(const ControlActionListItem&)>& take, bool visibleOnly) {
        for (int i = 0; i < items.size(); ++i)
            if ((!visibleOnly || !isRowHidden(i)) && take(items.at(i)))
                return i;
        return -1;
    };
    // Takes entries and the draft row, but no header or built-in control. The empty key of the
    // draft row passes the prefix test.
    auto ordinary = [](const ControlActionListItem& r) {
        return !r.builtin && !r.section && !r.key.startsWith(QLatin1String("builtin."));
    };
    // Each step runs only if those before it found nothing. The row id is tried before the key
    // because it is more exact; the key still finds an action whose kind has changed. For example,
    // "retained:a" that is now "canonical:a" fails by row id but matches by key "a".
    int row = -1;
    const QString shownId = m_editorManager ? m_editorManager->currentActionId() : QString();
    if (!shownId.isEmpty())
        row = find([&](const ControlActionListItem& r) { return r.key == shownId; }, true);
    if (row < 0 && !oldRowId.isEmpty())
        row = find([&](const ControlActionListItem& r) { return r.rowId == oldRowId; }, true);
    if (row < 0 && !oldKey.isEmpty())
        row = find([&](const ControlActionListItem& r) { return r.key == oldKey; }, true);
    if (row < 0)
        row = find(ordinary, true);
    if (row < 0)
        row = CapabilityListHelper::firstSelectableRow(m_listModel, [this](int r) { return isRowHidden(r); });
    // The filter hides every row that could be chosen, so the choice is repeated among the hidden
    // ones: first an ordinary row, then anything that isn't a header.
    if (row < 0 && !items.isEmpty()) {
        row = find(ordinary, false);
        if (row < 0)
            row = find([](const ControlActionListItem& r) { return !r.section; }, false);
    }
    const QModelIndex target = row >= 0 ? m_listModel->index(row) : QModelIndex();
    // Showing the detail can move the focus or delete the focused widget. The guarded pointer
    // turns null in the second case, and the focus is given back only to a widget that can still
    // take it.
    QPointer<QWidget> focus = QApplication::focusWidget();
    ui->listView_actions->setCurrentIndex(target);
    // Called directly because setting the index that is already current emits no change, yet the
    // detail must be filled from the new rows. The invalid previous index means there is no row to
    // go back to.
    onCurrentActionChanged(target, QModelIndex());
    if (focus && focus->isVisible() && focus->isEnabled())
        focus->setFocus();
}

// Hides the rows that don't match, then makes sure that the current row is a visible one. Text
// made only of spaces counts as no filter. Headers disappear while a filter is active, as they
// can't match anything themselves.
void SettingsWndPluginsControl::applySearchFilter(const QString& text)
{
    const QString needle = text.trimmed();
    const bool filtering = !needle.isEmpty();
    if (m_listModel)
        m_listModel->setFilterActive(filtering);
    // No dragging while filtered: two neighbours on screen may have hidden rows between them, so a
    // drop position would not be clear in the full list.
    ui->listView_actions->setDragEnabled(!filtering);
    if (!m_listModel)
        return;
    auto has = [&needle](const QString& s) { return s.contains(needle, Qt::CaseInsensitive); };
    const QList<ControlActionListItem>& items = m_listModel->items();
    for (int i = 0; i < items.size(); ++i) {
        const ControlActionListItem& r = items.at(i);
        bool hidden = false;
        if (r.section) {
            hidden = filtering;
        } else if (filtering) {
            const ControlActionEntry* e = entryOf(r.key);
            // A row without an entry, such as a built-in control, is matched on its own title, key
            // and description. Rows with an entry are matched on name, id, path, arguments and
            // extensions instead, so their description isn't searched.
            if (!e) {
                hidden = !(has(r.title) || has(r.key) || has(r.description));
            } else {
                // A user action keeps these values in its action, a plug-in in its metadata. Lists
                // are joined with spaces, so a search can run across neighbouring items: arguments
                // "-q" and "80" are found by "-q 80".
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
        ui->listView_actions->setRowHidden(i, hidden);
    }
    // With the view's signals blocked only the hidden flags are updated; the choice of the current
    // row and its detail is left to the caller.
    if (ui->listView_actions->signalsBlocked())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && !isRowHidden(current.row()) && !current.data(CapabilityItemRole::SectionRole).toBool())
        return;
    // Built-in rows are passed over here. If they are the only matches and none is current
    // already, row stays -1 and the empty state is shown beside them.
    int row = -1;
    for (int i = 0; i < items.size() && row < 0; ++i)
        if (!isRowHidden(i) && !items.at(i).section && !items.at(i).builtin)
            row = i;
    const QModelIndex target = row >= 0 ? m_listModel->index(row) : QModelIndex();
    QItemSelectionModel* selection = ui->listView_actions->selectionModel();
    // Blocked so that the change isn't also reported by the selection model: the detail is filled
    // once, by the direct call below. The earlier blocking state is put back instead of a plain
    // false, in case a caller had blocked it too.
    const bool blocked = selection->blockSignals(true);
    ui->listView_actions->setCurrentIndex(target);
    selection->blockSignals(blocked);
    if (target.isValid())
        onCurrentActionChanged(target, QModelIndex());
    else
        showControlEmptyState();
}

void SettingsWndPluginsControl::showControlEmptyState()
{
    if (m_detailPanel) {
        const CapabilityListHelper::ListPresence presence =
            CapabilityListHelper::listPresence(m_listModel, [this](int r) { return isRowHidden(r); });
        const bool searching = !ui->lineEdit_action_search->text().trimmed().isEmpty();
        // State 0 means there are rows but none is chosen, 1 that the list has no items, 2 that
        // the search hides them all. With items present and a search that matches none the result
        // is 2; with a blank search and no items it is 1, the only state that gets the "Add" text.
        const int state = searching ? (presence.hasVisibleItems ? 0 : 2) : (presence.hasItems ? 0 : 1);
        releaseEditor();
        m_detailPanel->showEmptyDetail();
        m_detailPanel->showListState(state, state == 1 ? pluginTr("Add") : QString());
    }
    ui->stackedWidget_detail->setCurrentWidget(ui->page_detail_canonical);
    // The footer is shared by all rows, so the values of the last row are cleared and its controls
    // disabled. Otherwise a switch or delete button could stay active with no action behind it.
    if (m_footer) {
        m_footer->setCheckEnabled(false);
        m_footer->setEnabledChecked(false);
        if (m_detailPanel) {
            m_detailPanel->setCloseAfterSuccessVisible(false);
            m_detailPanel->setCloseAfterSuccessEnabled(false);
            m_detailPanel->setCloseAfterSuccessChecked(false);
        }
        m_footer->setRemoveToolTip(pluginTr("Delete"));
        m_footer->setRemoveVisible(false);
        m_footer->setRemoveEnabled(false);
    }
}

// Fills the detail again for the same row, after data behind it has changed. The entry is looked
// up anew, and an editor that already shows this action stays in place.
void SettingsWndPluginsControl::refreshCurrentDetail()
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && !isRowHidden(current.row()) && !current.data(CapabilityItemRole::SectionRole).toBool())
        onCurrentActionChanged(current, QModelIndex());
    else
        showControlEmptyState();
}

// Decides what the detail shows. The editor is released first unless it belongs to the new row;
// then invalid rows, headers, built-in controls, the draft and saved entries are handled in that
// order, each with its own return.
void SettingsWndPluginsControl::onCurrentActionChanged(const QModelIndex& current, const QModelIndex& previous)
{
    const QString rowId = current.data(CapabilityItemRole::RowIdRole).toString();
    const QString key = current.data(CapabilityItemRole::ReferenceIdRole).toString();
    const bool section = current.data(CapabilityItemRole::SectionRole).toBool();
    const bool builtin = current.data(CapabilityItemRole::BuiltinRole).toBool();
    const bool custom = current.isValid() && !section && !builtin && rowId.startsWith(QLatin1String("custom:"));
    if (m_editorManager) {
        const QString shown = m_editorManager->currentActionId();
        // The editor stays if it already shows this action. For the draft both ids are empty; for
        // a saved action they must be equal, so key "a" with shown "a" keeps it and key "b"
        // releases it. Retained and plug-in rows lack the "custom:" prefix and so release it.
        const bool keep =
            custom && ((rowId == kNewRow && shown.isEmpty() && key.isEmpty()) || (!key.isEmpty() && key == shown));
        if (!keep)
            releaseEditor();
    }
    if (!current.isValid()) {
        showControlEmptyState();
        return;
    }
    if (section) {
        if (previous.isValid() && !previous.data(CapabilityItemRole::SectionRole).toBool()) {
            QItemSelectionModel* selection = ui->listView_actions->selectionModel();
            // A header can't remain the current row. Signals are blocked so that going back to the
            // previous row doesn't enter this method again.
            const bool blocked = selection->blockSignals(true);
            ui->listView_actions->setCurrentIndex(previous);
            selection->blockSignals(blocked);
        } else {
            showControlEmptyState();
        }
        return;
    }
    ui->stackedWidget_detail->setCurrentWidget(ui->page_detail_canonical);
    if (builtin) {
        showBuiltinDetail(current);
        return;
    }
    if (rowId == kNewRow && key.isEmpty()) {
        showNewActionDetail();
        return;
    }
    const ControlActionEntry* entry = entryOf(key);
    // The row may name an action that m_entries no longer holds; nothing can be shown for it.
    if (!entry) {
        showControlEmptyState();
        return;
    }
    showEntryDetail(*entry);
}

void SettingsWndPluginsControl::showBuiltinDetail(const QModelIndex& current)
{
    // The switch is read from the editor manager, not from the enabled flag in the row, which
    // dates from the last rebuild.
    const bool on = builtinSwitch(current.data(CapabilityItemRole::RowIdRole).toString());
    if (m_detailPanel) {
        // The panel is reused for each kind of row, so the editor, format check and argument
        // variables of the row before must be taken off first.
        m_detailPanel->setTrailingWidget(nullptr);
        m_detailPanel->setFormatValidator({});
        m_detailPanel->setArgumentVariables({});
        CapabilityDetailData data;
        data.title = current.data(Qt::DisplayRole).toString();
        data.stateText = pluginTr("Built-in");
        data.stateColor = app_theme::getColorForTheme(1, m_theme);
        data.description = current.data(CapabilityItemRole::DescriptionRole).toString();
        data.formats = {QStringLiteral("${type_all}")};
        m_detailPanel->setDetail(data);
    }
    setFooterState(true, on, QStringLiteral("checkBox_enabled"), false, false, false, true, QString(), false);
}

void SettingsWndPluginsControl::showNewActionDetail()
{
    ExtensionSettingsDraft& d = draft();
    QString exe = newActionExecutable();
    const QString id = newActionId();
    QStringList arguments{QStringLiteral("${input_file}")};
    QString note;
    // The draft's stored values are read only if the page itself has no program. Stored arguments
    // replace the default only if there are any, so the input file placeholder remains for an
    // action saved without arguments.
    if (exe.isEmpty() && !id.isEmpty()) {
        for (const auto& p : d.newUserControlActions()) {
            if (p.first != id)
                continue;
            exe = p.second.executable;
            if (!p.second.arguments.isEmpty())
                arguments = p.second.arguments;
            note = p.second.note;
            break;
        }
    }
    if (m_detailPanel) {
        CapabilityDetailData data;
        data.title = glim_settings_plugin::control_entries::newActionDisplayName(exe);
        data.stateText = pluginTr("Custom");
        data.stateColor = app_theme::getColorForTheme(1, m_theme);
        data.formatsVisible = false;
        m_detailPanel->setDetail(data);
        m_detailPanel->setArgumentVariables(controlArgumentVariables());
    }
    if (m_editorManager) {
        SettingsWndControlsDetail* editor = m_editorManager->showNewEditor(editorHost());
        if (editor && m_detailPanel) {
            attachEditor(editor);
            // Only an editor without a program is filled, so what the user has typed isn't
            // overwritten. The manager's signals are blocked meanwhile, so that it doesn't report
            // this filling as an edit.
            if (editor->executable().isEmpty() && !exe.isEmpty()) {
                const QSignalBlocker block(m_editorManager);
                editor->setData(exe, {}, arguments, note);
            }
        }
    }
    // The draft's own switch comes first, then the override stored under its id, then true. With
    // id "a", no switch set and an override of false the result is false; without an id it is
    // true. The close option below follows the same order.
    const bool enabled = d.newActionEnabled().value_or(id.isEmpty() ? true : d.enabledOverride(id).value_or(true));
    const bool close =
        d.newActionCloseAfterSuccess().value_or(id.isEmpty() ? true : d.controlBehaviourOverride(id).value_or(true));
    setFooterState(true, enabled, QStringLiteral("action_enabled_"), true, true, close, true,
                   pluginTr("Delete draft control"), true);
}

// Shows one of three forms: a retained entry as a diagnosis that can only be deleted, a plug-in
// with the data of its record, and a user action with its editor. As in rebuildItems, retained is
// tested before the kind.
void SettingsWndPluginsControl::showEntryDetail(const ControlActionEntry& entry)
{
    const QString name = entry.metadata.value(QStringLiteral("name")).toString();
    auto deleteTip = [&entry](const QString& title) {
        return pluginTr("Delete control \"%1\"").arg(title.isEmpty() ? entry.id : title);
    };
    if (entry.retained) {
        if (m_detailPanel) {
            m_detailPanel->setTrailingWidget(nullptr);
            m_detailPanel->setFormatValidator({});
            m_detailPanel->setArgumentVariables({});
            const QString description = entry.metadata.value(QStringLiteral("description")).toString();
            const QString path = entry.metadata.value(QStringLiteral("path")).toString();
            CapabilityDetailData data;
            data.title = name;
            // The subtitle takes one line and the Diagnostics row the whole text: "Bad
            // manifest\nmissing id" gives the subtitle "Bad manifest".
            data.subtitle = firstLine(description).isEmpty() ? pluginTr("Unavailable") : firstLine(description);
            data.stateText = pluginTr("Unavailable");
            data.stateColor = warningTextColor(m_theme);
            // Nothing of the plug-in can be read: no formats to show.
            data.formatsVisible = false;
            data.infoRows = {{pluginTr("Plugin ID"), insertZeroWidthSpaces(entry.id)},
                             {pluginTr("Diagnostics"), description}};
            if (!path.isEmpty()) {
                data.infoRows.append({pluginTr("Path"), insertZeroWidthSpaces(path)});
                // A retained entry's path is its package folder: nothing to stat here.
                data.packageDir = path;
            }
            m_detailPanel->setDetail(data);
        }
        // The enable box is off and locked whatever the entry's own flag says. The close option is
        // shown with its stored value but can't be changed; deleting remains possible.
        setFooterState(false, false, QStringLiteral("checkBox_enabled"), true, false, entry.closeAfterSuccess, false,
                       deleteTip(name), true);
        return;
    }
    // A change not yet committed wins over the value that the entry was loaded with.
    const bool close = draft().controlBehaviourOverride(entry.id).value_or(entry.closeAfterSuccess);
    if (entry.kind == ControlActionEntry::Canonical) {
        // Starts as the entry's name, which serves the delete tip when there is no panel. With a
        // panel the tip uses the title built for the detail, so both show the same text.
        QString title = name;
        if (m_detailPanel) {
            m_detailPanel->setTrailingWidget(nullptr);
            m_detailPanel->setFormatValidator({});
            m_detailPanel->setArgumentVariables({});
            const ExtensionRecord* record = glim_settings_plugin::control_entries::findRecord(records(), entry.id);
            CapabilityPageHelper::DetailOptions options;
            options.showInfoRows = true;
            options.showOutputHint = false;
            const CapabilityDetailData data = CapabilityPageHelper::buildCapabilityDetail(
                records(), stateService(), &draft().overrides(), entry.id, ExtensionCapability::Control, entry.metadata,
                m_theme, &options);
            CapabilityPageHelper::configureDetailEditors(m_detailPanel, ExtensionCapability::Control, record);
            m_detailPanel->setDetail(data);
            title = data.title;
        }
        setFooterState(true, entry.enabled, QStringLiteral("checkBox_enabled"), true, true, close, false,
                       deleteTip(title), true);
        return;
    }
    if (m_detailPanel) {
        CapabilityDetailData data;
        data.title = name;
        data.stateText = pluginTr("Custom");
        data.stateColor = app_theme::getColorForTheme(1, m_theme);
        data.formatsVisible = false;
        m_detailPanel->setDetail(data);
        m_detailPanel->setArgumentVariables(controlArgumentVariables());
        SettingsWndControlsDetail* editor =
            m_editorManager ? m_editorManager->showEditor(entry.id, editorHost()) : nullptr;
        // Without an editor the trailing place is emptied, so that the panel doesn't go on showing
        // the one from another action.
        if (editor)
            attachEditor(editor);
        else
            m_detailPanel->setTrailingWidget(nullptr);
    }
    // One check box serves all rows and is renamed for each. An action that isn't registered or
    // has no id is named by its program after a bar, as in "action_enabled_|C:/t/a.exe"; a
    // registered one with id "a1" gives "action_enabled_a1".
    const QString checkName = (!entry.registered || entry.id.isEmpty())
                                  ? QStringLiteral("action_enabled_|") + entry.action.executable
                                  : QStringLiteral("action_enabled_") + entry.id;
    setFooterState(true, entry.enabled, checkName, true, true, close, true, deleteTip(name), true);
}

// The detail methods set the footer and the close option together here, so nothing is left over
// from the row before. A hidden close option is also unchecked, whatever closeChecked says. The
// remove tip is changed only when the button is shown.
void SettingsWndPluginsControl::setFooterState(bool checkEnabled, bool checked, const QString& checkName,
                                               bool closeVisible, bool closeEnabled, bool closeChecked, bool launch,
                                               const QString& removeTip, bool removable)
{
    if (!m_footer)
        return;
    m_footer->setCheckEnabled(checkEnabled);
    m_footer->setEnabledChecked(checked);
    if (QCheckBox* box = m_footer->enabledCheckBox())
        box->setObjectName(checkName);
    if (m_detailPanel) {
        if (closeVisible)
            m_detailPanel->setCloseAfterSuccessText(launch);
        m_detailPanel->setCloseAfterSuccessVisible(closeVisible);
        m_detailPanel->setCloseAfterSuccessEnabled(closeEnabled);
        m_detailPanel->setCloseAfterSuccessChecked(closeVisible && closeChecked);
    }
    if (removable)
        m_footer->setRemoveToolTip(removeTip);
    m_footer->setRemoveVisible(removable);
    m_footer->setRemoveEnabled(removable);
}

QWidget* SettingsWndPluginsControl::editorHost() const
{
    if (!m_detailPanel)
        return nullptr;
    // Found by object name. If the panel has no child of that name, the panel itself becomes the
    // host; without a panel there is none.
    QWidget* trailing = m_detailPanel->findChild<QWidget*>(QStringLiteral("widget_trailing"));
    return trailing ? trailing : m_detailPanel;
}

// Needs a detail panel: both callers test for it first. The variables and the format check are set
// before the panel receives the editor along with its two inner editors for formats and arguments.
void SettingsWndPluginsControl::attachEditor(SettingsWndControlsDetail* editor)
{
    editor->setHeroHidden(true);
    editor->setVariables(controlArgumentVariables());
    editor->setFormatValidator(glim_settings_plugin::makePluginFormatValidator({ExtensionCapability::Control}));
    m_detailPanel->attachEditors(editor, editor->formatsEditor(), editor->argumentsEditor());
}

// May run twice for one change of row, from onCurrentActionChanged and again from
// showControlEmptyState, so it has to work when nothing is attached.
void SettingsWndPluginsControl::releaseEditor()
{
    // The panel lets go of the editor first, so that parking it leaves it with the manager.
    if (m_detailPanel)
        m_detailPanel->setTrailingWidget(nullptr);
    if (m_editorManager)
        m_editorManager->hideEditor();
}

bool SettingsWndPluginsControl::builtinSwitch(const QString& rowId) const
{
    if (!m_editorManager)
        return false;
    // Only the end of the id is compared, so the row id with its "builtin:" prefix can be passed
    // as it is. An unknown id reads as off. The three endings must stay the same as in
    // setBuiltinSwitch, which ignores an id it doesn't know.
    if (rowId.endsWith(QLatin1String("open_with_default")))
        return m_editorManager->openWithDefaultEnabled();
    if (rowId.endsWith(QLatin1String("reveal_in_explorer")))
        return m_editorManager->revealInExplorerEnabled();
    if (rowId.endsWith(QLatin1String("same_type_navigation")))
        return m_editorManager->sameTypeNavigationEnabled();
    return false;
}

void SettingsWndPluginsControl::setBuiltinSwitch(const QString& id, bool value)
{
    if (!m_editorManager)
        return;
    if (id.endsWith(QLatin1String("open_with_default")))
        m_editorManager->setOpenWithDefaultEnabled(value);
    else if (id.endsWith(QLatin1String("reveal_in_explorer")))
        m_editorManager->setRevealInExplorerEnabled(value);
    else if (id.endsWith(QLatin1String("same_type_navigation")))
        m_editorManager->setSameTypeNavigationEnabled(value);
}

void SettingsWndPluginsControl::selectRow(const QString& key)
{
    // A filter could be hiding the wanted row, so it is cleared before the search.
    ui->lineEdit_action_search->clear();
    if (!m_listModel)
        return;
    const QList<ControlActionListItem>& items = m_listModel->items();
    for (int i = 0; i < items.size(); ++i) {
        const ControlActionListItem& r = items.at(i);
        // Accepts the draft's row id, an action id or a full row id; the first match wins, and
        // without one the selection stays as it was. The tests for an empty key matter because
        // headers and the draft row have empty keys and would match it.
        const bool take = (key == kNewRow && r.rowId == kNewRow) || (!key.isEmpty() && key == r.key) ||
                          (!key.isEmpty() && key == r.rowId);
        if (take) {
            ui->listView_actions->setCurrentIndex(m_listModel->index(i));
            return;
        }
    }
}

QString SettingsWndPluginsControl::displayName(const QString& id) const
{
    // The cast is needed to call draft() and newActionExecutable() from a const method; here they
    // are only read.
    auto* self = const_cast<SettingsWndPluginsControl*>(this);
    if (id.isEmpty() || id == kNewRow)
        return glim_settings_plugin::control_entries::newActionDisplayName(self->newActionExecutable());
    // Saved entries come before the draft's new actions, and the id itself is the last resort, so
    // a message about an unknown action still names something. An entry without a name is called
    // after its program.
    if (const ControlActionEntry* e = entryOf(id)) {
        const QString name = e->metadata.value(QStringLiteral("name")).toString();
        return name.isEmpty() ? glim_settings_plugin::control_entries::newActionDisplayName(e->action.executable)
                              : name;
    }
    for (const auto& p : self->draft().newUserControlActions())
        if (p.first == id)
            return glim_settings_plugin::control_entries::newActionDisplayName(p.second.executable);
    return id;
}

void SettingsWndPluginsControl::focusIssue(const SettingsValidationIssue& issue)
{
    SettingsPluginPage::focusIssue(issue);
    // The row must be selected before the panel is asked to focus, because the panel can only
    // point at a field of the action it is showing.
    selectRow(issue.extensionId);
    if (m_detailPanel)
        m_detailPanel->focusIssue(issue);
}

bool SettingsWndPluginsControl::validate(SettingsValidationIssue* issue)
{
    // The checks run from the editors to the panel to the draft and stop at the first failure,
    // which leaves its details in issue.
    if (m_editorManager && !m_editorManager->validate(issue))
        return false;
    const QModelIndex current = currentIndex();
    const QString id = current.isValid() ? current.data(CapabilityItemRole::ReferenceIdRole).toString() : QString();
    if (m_detailPanel) {
        // Tells the panel which action its fields belong to, so that a problem found there can
        // lead back to the row through focusIssue. The id is empty for the draft row, and
        // displayName then gives the draft's name.
        SettingsValidationIssue context;
        context.page = Controls;
        context.extensionId = id;
        context.field = 0;
        context.displayName = displayName(id);
        if (!m_detailPanel->validate(context, issue))
            return false;
    }
    // Only a page that isn't bound checks the custom actions of the draft here; a bound one is
    // done after its own editors and panel.
    if (!isBound())
        return draft().validateCustomActions(issue);
    return true;
}
