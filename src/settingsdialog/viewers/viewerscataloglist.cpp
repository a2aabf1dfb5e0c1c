/*
 * Fills the catalog list from the built-in entries, marks each one with its install state and
 * keeps the detail pane in step with the selection. Column 0 carries the data the rest works from:
 * the full title in CatalogTitleRole and the state in InstallStateRole, while its visible text is
 * only the display name. Selection changes, filtering and state updates all end in showDetail(),
 * which reads the model afresh. Until init() has made the panel, showDetail() and refresh() do
 * nothing.
 */
#include "settingsdialog/viewers/viewerscataloglist.h"
#include "settingsdialog/viewers/plugincatalog.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/settingswndpluginsavailable.h"
#include "settingsdialog/viewers/viewersinstallrequests.h"
#include "ui_settingswndplugins.h"

#include "plugins/manifestrules.h"

#include <QScrollBar>
#include <QStandardItemModel>

using namespace glim_settings_plugin::plugin_list;
using namespace glim_settings_plugin::catalog;

// The page is the QObject parent and so deletes this object. The model is borrowed from the page
// and must already exist here, as the pointer is taken only once.
ViewersCatalogList::ViewersCatalogList(SettingsWndPlugins& page, Ui::SettingsWndPlugins* ui)
    : QObject(&page), m_page(page), ui(ui), m_model(page.availableModel())
{
}

void ViewersCatalogList::init()
{
    // The panel comes first because updateStates() and the selection handler below report to it
    // through showDetail().
    m_panel = new SettingsWndPluginsAvailable(ui->page_available_discover);
    m_panel->init();
    ui->page_available_discover->layout()->addWidget(m_panel);
    m_panel->updateDPR(m_page.ratio());
    m_panel->updateTheme(m_page.theme());
    m_panel->clear();
    load();
    QListView* list = ui->listView_available;
    list->setModel(m_model);
    updateStates();
    list->setItemDelegate(new Delegate4Tag(list));
    list->verticalScrollBar()->setProperty("is_readonly", true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideMiddle);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAlternatingRowColors(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFrameShape(QFrame::NoFrame);
    // Connected after setModel(), which gives the view a new selection model; a connection made
    // earlier would hang on the old one. If another right-hand page is up, such as the tasks,
    // picking an entry first switches back to the detail page.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (ui->stackedWidget->currentWidget() != ui->page_available_discover)
            m_page.onNavDiscoverClicked();
        showDetail();
        m_page.updateRightTitle();
    });
    connect(m_panel, &SettingsWndPluginsAvailable::sigInstallRequested, m_page.m_install,
            &ViewersInstallRequests::request);
    // Selecting the first row fires the handler just connected, so the tab opens with a filled
    // detail pane.
    if (m_model->rowCount() > 0)
        list->setCurrentIndex(m_model->index(0, 0));
}

// Appends without clearing, so a second call would list each entry twice. An entry needs at least
// one field, since the title is stored on the row's first item.
void ViewersCatalogList::load()
{
    for (const CatalogEntry& entry : builtinCatalog()) {
        QList<QStandardItem*> row;
        for (const QString& field : entry.fields) {
            auto* item = new QStandardItem(field);
            item->setEditable(false);
            row << item;
        }
        row.first()->setData(entry.title(), CatalogTitleRole);
        row.first()->setText(displayName(entry.title()));
        m_model->appendRow(row);
    }
}

// Touches neither the model nor the panel, so the versions can be loaded before init().
void ViewersCatalogList::loadVersions()
{
    m_versions = catalogVersions(builtinCatalog());
}

void ViewersCatalogList::updateStates()
{
    if (!m_model || m_model->rowCount() == 0)
        return;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStandardItem* item = m_model->item(r, 0);
        item->setData(int(NotInstalled), InstallStateRole);
        item->setData(
            int(installState(item->data(CatalogTitleRole).toString(), m_page.installedRows(), m_page.legacyMaps())),
            InstallStateRole);
    }
    // The entry shown says what the list says.
    showDetail();
}

// Needs the model that init() puts on the view. The key is trimmed and case is ignored: " PDF "
// finds a row whose column 1 holds "pdf". An empty key shows all rows.
void ViewersCatalogList::filter(const QString& text)
{
    const QString key = text.trimmed();
    QListView* list = ui->listView_available;
    int first = -1;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        bool shown =
            key.isEmpty() || m_model->item(r, 0)->data(CatalogTitleRole).toString().contains(key, Qt::CaseInsensitive);
        for (int column : {1, 2})
            if (QStandardItem* item = m_model->item(r, column))
                shown = shown || item->text().contains(key, Qt::CaseInsensitive);
        list->setRowHidden(r, !shown);
        if (shown && first < 0)
            first = r;
    }
    // The first match becomes current even if the row selected before is still visible.
    if (first >= 0) {
        list->setCurrentIndex(m_model->index(first, 0));
        return;
    }
    // Hiding a row does not deselect it, so the selection is dropped by hand. If nothing was
    // selected, no signal follows, hence the direct showDetail().
    list->selectionModel()->clearSelection();
    list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    showDetail();
}

void ViewersCatalogList::showDetail()
{
    if (!m_panel)
        return;
    QItemSelectionModel* selection = ui->listView_available->selectionModel();
    if (!selection || !selection->hasSelection()) {
        m_panel->clear();
        return;
    }
    const int row = selection->selectedIndexes().first().row();
    QStandardItem* item = m_model->item(row, 0);
    if (!item) {
        m_panel->clear();
        return;
    }
    // The version comes first in the returned pair, while setPluginInfo() takes the name first.
    const auto [version, name] = splitCatalogTitle(item->data(CatalogTitleRole).toString().trimmed());
    // A row may have fewer columns than are asked for; a missing one reads as empty text.
    auto column = [this, row](int c) {
        QStandardItem* it = m_model->item(row, c);
        return it ? it->text() : QString();
    };
    m_panel->setPluginInfo({name, version, item->data(InstallStateRole).toInt(), splitExtensions(column(1)), column(2),
                            column(1), column(3)});
}

void ViewersCatalogList::refresh()
{
    if (!m_panel)
        return;
    updateStates();
    showDetail();
}
