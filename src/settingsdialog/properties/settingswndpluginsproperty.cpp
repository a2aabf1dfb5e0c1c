// The Properties page: its widgets, the entries built from the records and the retained references, the list, the
// search, the selection and the detail shown for it. The edits are in settingswndpluginspropertyedits.cpp.
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "settingsdialog/properties/propertylistmodel.h"
#include "settingsdialog/properties/propertypagesupport.h"
#include "ui_settingswndpluginsproperty.h"

#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemdelegate.h"
#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/general/settingswndadvanced.h"
#include "settingsdialog/settingsstyle.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "settings/plugininstalldir.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/zerowidthspaces.h"
#include "utilities/utilitiesprj.h"

#include <QFileInfo>
#include <QUrl>

using namespace CapabilityItemRole;

SettingsWndPluginsProperty::SettingsWndPluginsProperty(QWidget* parent)
    : SettingsPluginPage(Properties, parent), ui(new Ui::SettingsWndPluginsProperty)
{
    // The form puts its workspace row on the page itself, in place of the column the page base gave it.
    delete layout();
    m_column = nullptr;
    m_theme = app_theme::currentTheme();
    ui->setupUi(this);
}

SettingsWndPluginsProperty::~SettingsWndPluginsProperty()
{
    CapabilityPageHelper::unbindTagEditors(this);
    delete ui;
}

void SettingsWndPluginsProperty::init(double dpr)
{
    m_dpr = dpr;
    m_model = new PropertyListModel(this);
    m_model->setDevicePixelRatio(dpr);
    QListView* list = ui->listView_properties;
    m_delegate = CapabilityPageHelper::setUpReorderableList(list, m_model, dpr, m_theme);

    const CapabilityPageHelper::DetailPane detail =
        CapabilityPageHelper::addDetailPane(ui->page_detail, ui->layout_detail, dpr, m_theme);
    m_detail = detail.panel;
    m_footer = detail.footer;

    connect(m_footer, &CapabilityDetailActionsWgt::sigEnabledToggled, this,
            &SettingsWndPluginsProperty::onEnabledToggled);
    connect(m_footer, &CapabilityDetailActionsWgt::sigRemoveClicked, this,
            &SettingsWndPluginsProperty::onDeleteClicked);
    connect(m_detail, &SettingsWndPluginsDetail::sigFormatsEdited, this,
            [this](const QStringList& formats) { stageOverrides(currentId(), formats, m_detail->arguments()); });
    connect(m_detail, &SettingsWndPluginsDetail::sigArgumentsEdited, this,
            [this](const QStringList& arguments) { stageOverrides(currentId(), m_detail->formats(), arguments); });
    // A reset of the shown plug-in's formats or arguments, applied here and told to the other pages.
    using Reset = void (SettingsWndPluginsProperty::*)(const QString&);
    const auto resetShown = [this](Reset apply, Reset tell) {
        return [this, apply, tell] {
            const QString id = currentId();
            if (id.isEmpty())
                return;
            (this->*apply)(id);
            emit(this->*tell)(id);
        };
    };
    connect(m_detail, &SettingsWndPluginsDetail::sigFormatsReset, this,
            resetShown(&SettingsWndPluginsProperty::applyExtensionsReset,
                       &SettingsWndPluginsProperty::sigExtensionsOverrideReset));
    connect(m_detail, &SettingsWndPluginsDetail::sigArgumentsReset, this,
            resetShown(&SettingsWndPluginsProperty::applyArgumentsReset,
                       &SettingsWndPluginsProperty::sigArgumentsOverrideReset));
    connect(m_detail, &SettingsWndPluginsDetail::sigEmptyStatePrimaryActionRequested, this,
            &SettingsWndPluginsProperty::onAddClicked);
    connect(ui->lineEdit_property_search, &QLineEdit::textChanged, this, &SettingsWndPluginsProperty::filterProperties);
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { showPropertyDetail(current); });
    connect(m_model, &PropertyListModel::sigPropertiesReordered, this,
            &SettingsWndPluginsProperty::onPropertiesReordered);
    connect(ui->pushButton_add_property, &QPushButton::clicked, this, &SettingsWndPluginsProperty::onAddClicked);
    // Off while a chosen manifest or package is read and prepared on a worker.
    connect(this, &SettingsPluginPage::sigImportingChanged, ui->pushButton_add_property,
            [button = ui->pushButton_add_property](bool busy) { button->setEnabled(!busy); });

    QPushButton* browse = ui->pushButton_browse_properties;
    browse->setFont(app_theme::iconFont(int(22 * dpr)));
    browse->setText(QString(QChar(0xE917)));
    const SettingsHelper* settings = SettingsHelper::instance();
    const bool zhCN = settings->isLanguageZhCN();
    browse->setToolTip(SettingsWndAdvanced::helpSite() + (zhCN ? QStringLiteral("/glim/fwd_cn/add-property.html")
                                                               : QStringLiteral("/glim/fwd/add-property.html")));
    connect(browse, &QPushButton::clicked, this, &SettingsWndPluginsProperty::browseOnline);

    reloadProperties(false);
    updateTheme(app_theme::currentTheme());
    updateDPR(dpr);
}

void SettingsWndPluginsProperty::updateDPR(double dpr)
{
    m_dpr = dpr;
    applySettingsPageStyle(this, dpr, true, true);
    CapabilityPageHelper::applySplitLayout(ui->widget_left_panel, ui->frame_right, ui->horizontalLayout_workspace, 4, 6,
                                           dpr);
    CapabilityPageHelper::applyHeaderSizes(ui->lineEdit_property_search, ui->pushButton_add_property,
                                           {ui->pushButton_browse_properties}, dpr);
    if (m_delegate)
        m_delegate->setDPR(dpr);
    if (m_model)
        m_model->setDevicePixelRatio(dpr);
    if (m_detail)
        m_detail->updateDPR(dpr);
    if (m_footer)
        m_footer->updateDPR(dpr);
}

void SettingsWndPluginsProperty::updateTheme(int theme)
{
    m_theme = theme;
    if (m_detail)
        m_detail->updateTheme(theme);
    if (m_delegate)
        m_delegate->setTheme(theme);
}

void SettingsWndPluginsProperty::saveSettings()
{
    if (writeState())
        commitSucceeded();
}

void SettingsWndPluginsProperty::browseOnline()
{
    openUrlWithDefaultApp(QUrl(ui->pushButton_browse_properties->toolTip(), QUrl::TolerantMode));
}

void SettingsWndPluginsProperty::setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                                             const QList<ExtensionRegistryReference>* references)
{
    const bool first = !this->records() && records;
    SettingsPluginPage::setServices(records, service, references);
    if (first)
        reloadProperties(false);
}

void SettingsWndPluginsProperty::reloadFromService()
{
    if (ExtensionStateService* service = stateService()) {
        // The service's settings view holds the staged candidates too (its last reload's list does not).
        m_stagedRecords = service->currentSnapshot()->records();
        SettingsPluginPage::setServices(&m_stagedRecords, service, references());
    }
    reloadProperties(true);
}

QList<PropertyEntry> SettingsWndPluginsProperty::installedEntries() const
{
    QList<PropertyEntry> out;
    if (!records())
        return out;
    for (const ExtensionRecord* record : glim_settings_plugin::property_page::propertyRecords(*records())) {
        PropertyEntry entry;
        entry.id = record->id;
        entry.enabled = record->state.enabled;
        entry.extensions = record->extensions;
        entry.diagnostics = record->diagnostics;
        const auto invocation = record->invocations.constFind(ExtensionCapability::Property);
        if (invocation != record->invocations.constEnd()) {
            entry.ordering = invocation->ordering;
            entry.arguments = invocation->arguments;
        }
        entry.detailData = CapabilityPageHelper::canonicalItemMap(*record, ExtensionCapability::Property);
        out << entry;
    }
    return out;
}

void SettingsWndPluginsProperty::reloadProperties(bool keepDraft)
{
    if (!keepDraft && !isBound())
        draft().clear();
    setPendingChanges(false);
    m_entries = installedEntries();

    QList<ExtensionRegistryReference> candidates;
    if (const ExtensionStateService* service = stateService())
        candidates = service->retainedReferencesWithCapability(ExtensionCapability::Property);
    if (candidates.isEmpty() && references()) {
        for (const ExtensionRegistryReference& ref : *references())
            if (ref.capabilityHints.contains(ExtensionCapability::Property))
                candidates << ref;
    }
    for (const ExtensionRegistryReference& ref : std::as_const(candidates)) {
        if (ref.executionContract != ExecutionContract::CanonicalV1)
            continue;
        if (std::any_of(m_entries.cbegin(), m_entries.cend(),
                        [&ref](const PropertyEntry& e) { return e.id == ref.id; }))
            continue;
        PropertyEntry entry;
        entry.kind = 1;
        entry.id = ref.id;
        entry.enabled = false;
        entry.retained = true;
        entry.diagnostics = ref.diagnostics;
        const QString diagnostics = ref.diagnostics.join(QLatin1Char('\n'));
        entry.detailData = {{QStringLiteral("extension_id"), ref.id},
                            {QStringLiteral("name"), ref.displayName.isEmpty() ? ref.id : ref.displayName},
                            {QStringLiteral("type"), QStringLiteral("canonical")},
                            {QStringLiteral("description"), diagnostics},
                            {QStringLiteral("retained_diagnostic"), diagnostics},
                            {QStringLiteral("path"), ref.packageRoot}};
        m_entries << entry;
    }

    ExtensionSettingsDraft& d = draft();
    m_entries.removeIf([&d](const PropertyEntry& e) { return d.isPendingDeletion(e.id); });
    for (PropertyEntry& entry : m_entries)
        if (const std::optional<int> ordering = d.orderingOverride(entry.id, ExtensionCapability::Property))
            entry.ordering = *ordering;
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const PropertyEntry& a, const PropertyEntry& b) { return a.ordering < b.ordering; });
    rebuildItems();
}

void SettingsWndPluginsProperty::rebuildItems()
{
    if (!m_model)
        return;
    QListView* list = ui->listView_properties;
    const QModelIndex current = list->currentIndex();
    const QString rememberedKey = current.isValid() ? current.data(ReferenceIdRole).toString() : QString();

    ExtensionSettingsDraft& d = draft();
    QList<PropertyListItem> items;
    for (PropertyEntry& entry : m_entries) {
        d.overlayPresentation(entry.id, ExtensionCapability::Property, entry.detailData, records(), stateService());
        entry.enabled = entry.detailData.value(QStringLiteral("enabled"), entry.enabled).toBool();
        entry.stateData.insert(QStringLiteral("enabled"), entry.enabled);
        entry.extensions = entry.detailData.value(QStringLiteral("extensions")).toStringList();
        if (d.overrides().hasCapabilityOverride(entry.id, ExtensionCapability::Property)) {
            entry.arguments = d.overrides().capabilityOverride(entry.id, ExtensionCapability::Property);
            entry.detailData.insert(QStringLiteral("arguments"), glim_settings_plugin::property_page::shownArguments(
                                                                     records(), entry.id, entry.arguments));
        }

        PropertyListItem item;
        item.key = entry.id;
        item.title = entry.detailData.value(QStringLiteral("name")).toString();
        item.builtin = false;
        if (entry.isInstalled()) {
            item.kind = PropertyItemKind::Canonical;
            item.rowId = QStringLiteral("canonical:%1").arg(entry.id);
            item.description = entry.detailData.value(QStringLiteral("description")).toString();
            item.enabled = entry.enabled;
        } else if (entry.retained) {
            item.kind = PropertyItemKind::Retained;
            item.rowId = QStringLiteral("retained:") + entry.id;
            item.description = entry.diagnostics.join(QLatin1Char('\n'));
            item.icon = QIcon(app_theme::iconPixmap(0xE915, int(16 * m_dpr), warningTextColor(m_theme)));
            item.pinned = true;
            item.enabled = false;
        } else {
            continue;
        }
        items << item;
    }
    m_model->setItems(items);
    filterProperties(ui->lineEdit_property_search->text());

    const auto hidden = [this](int row) { return isRowHidden(row); };
    int row =
        rememberedKey.isEmpty() ? -1 : CapabilityListHelper::rowOf(m_model, rememberedKey, ReferenceIdRole, hidden);
    if (row < 0)
        row = CapabilityListHelper::firstSelectableRow(m_model, hidden);
    if (row >= 0) {
        list->setCurrentIndex(m_model->index(row));
    } else {
        list->setCurrentIndex(QModelIndex());
        showEmptyDetail();
    }
}

bool SettingsWndPluginsProperty::isRowHidden(int row) const
{
    return ui->listView_properties->isRowHidden(row);
}

void SettingsWndPluginsProperty::filterProperties(const QString& text)
{
    if (!m_model)
        return;
    QListView* list = ui->listView_properties;
    const QString needle = text.trimmed();
    const bool filtering = !needle.isEmpty();
    m_model->setFilterActive(filtering);
    list->setDragEnabled(!filtering);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        bool hide = false;
        if (index.data(SectionRole).toBool()) {
            hide = filtering;
        } else if (filtering) {
            hide = true;
            for (int role : {int(Qt::DisplayRole), int(ReferenceIdRole), int(DescriptionRole), int(StatusTextRole)})
                if (index.data(role).toString().contains(needle, Qt::CaseInsensitive))
                    hide = false;
        }
        list->setRowHidden(row, hide);
    }
    const QModelIndex current = list->currentIndex();
    if (current.isValid() && !list->isRowHidden(current.row()))
        return;
    const int first = CapabilityListHelper::firstSelectableRow(m_model, [this](int row) { return isRowHidden(row); });
    if (first >= 0) {
        list->setCurrentIndex(m_model->index(first));
        return;
    }
    list->setCurrentIndex(QModelIndex());
    showEmptyDetail();
}

void SettingsWndPluginsProperty::showEmptyDetail()
{
    if (m_detail) {
        int state = 0;
        QString action;
        if (!ui->lineEdit_property_search->text().trimmed().isEmpty()) {
            state = 2;
        } else if (m_entries.isEmpty()) {
            state = 1;
            action = pluginTr("Add");
        }
        m_detail->showEmptyDetail();
        m_detail->showListState(state, action);
    }
    ui->stackedWidget_detail->setCurrentWidget(ui->page_detail);
    if (m_footer) {
        m_footer->setEnabledChecked(false);
        m_footer->setCheckEnabled(false);
        m_footer->setRemoveToolTip(pluginTr("Delete"));
        m_footer->setRemoveVisible(false);
        m_footer->setRemoveEnabled(false);
    }
}

void SettingsWndPluginsProperty::showPropertyDetail(const QModelIndex& current)
{
    const auto noEditors = [this] {
        showEmptyDetail();
        if (m_detail) {
            m_detail->setFormatValidator({});
            m_detail->setArgumentVariables({});
        }
    };
    if (!current.isValid() || current.data(SectionRole).toBool())
        return noEditors();
    const QString id = current.data(ReferenceIdRole).toString();
    const auto entry =
        std::find_if(m_entries.cbegin(), m_entries.cend(), [&id](const PropertyEntry& e) { return e.id == id; });
    if (entry == m_entries.cend())
        return noEditors();
    ui->stackedWidget_detail->setCurrentWidget(ui->page_detail);
    if (!m_detail)
        return;

    CapabilityDetailData data;
    if (entry->isInstalled()) {
        const std::optional<ExtensionRecord> record = findRecordIn(records(), id);
        CapabilityPageHelper::DetailOptions options;
        options.showInfoRows = true;
        options.showOutputHint = true;
        data = CapabilityPageHelper::buildCapabilityDetail(records(), stateService(), &draft().overrides(), id,
                                                           ExtensionCapability::Property, entry->detailData, m_theme,
                                                           &options);
        CapabilityPageHelper::configureDetailEditors(m_detail, ExtensionCapability::Property,
                                                     record ? &*record : nullptr);
        m_detail->setDetail(data);
        if (m_footer) {
            m_footer->setCheckEnabled(true);
            m_footer->setEnabledChecked(entry->enabled);
        }
    } else {
        m_detail->setFormatValidator({});
        m_detail->setArgumentVariables({});
        data = glim_settings_plugin::property_page::retainedDetail(*entry, m_theme);
        m_detail->setDetail(data);
        if (m_footer) {
            m_footer->setEnabledChecked(false);
            m_footer->setCheckEnabled(false);
        }
    }
    if (m_footer) {
        m_footer->setRemoveToolTip(
            pluginTr("Delete property plugin \"%1\"").arg(data.title.isEmpty() ? id : data.title));
        m_footer->setRemoveVisible(true);
        m_footer->setRemoveEnabled(true);
    }
}

void SettingsWndPluginsProperty::refreshCurrentDetail()
{
    const QModelIndex current = ui->listView_properties->currentIndex();
    if (current.isValid() && !isRowHidden(current.row()) && !current.data(SectionRole).toBool())
        showPropertyDetail(current);
    else
        showEmptyDetail();
}

void SettingsWndPluginsProperty::selectPropertyAfterRemoval(int row)
{
    CapabilityListHelper::selectAfterRemoval(
        ui->listView_properties, m_model, row, [this](const QModelIndex& index) { showPropertyDetail(index); },
        [this] { showEmptyDetail(); });
}

QString SettingsWndPluginsProperty::currentId() const
{
    const QModelIndex current = ui->listView_properties->currentIndex();
    return current.isValid() ? current.data(ReferenceIdRole).toString() : QString();
}

void SettingsWndPluginsProperty::selectProperty(const QString& id)
{
    ui->lineEdit_property_search->clear();
    if (!m_model)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->index(row).data(ReferenceIdRole).toString() == id) {
            ui->listView_properties->setCurrentIndex(m_model->index(row));
            return;
        }
    }
}

void SettingsWndPluginsProperty::focusIssue(const SettingsValidationIssue& issue)
{
    SettingsPluginPage::focusIssue(issue);
    selectProperty(issue.extensionId);
    if (m_detail)
        m_detail->focusIssue(issue);
}

bool SettingsWndPluginsProperty::validate(SettingsValidationIssue* issue)
{
    if (!SettingsPluginPage::validate(issue))
        return false;
    if (!m_detail)
        return true;
    SettingsValidationIssue base;
    base.page = Properties;
    base.extensionId = currentId();
    base.field = 0;
    base.displayName = displayName(base.extensionId);
    return m_detail->validate(base, issue);
}

QString SettingsWndPluginsProperty::displayName(const QString& id) const
{
    for (const PropertyEntry& entry : m_entries) {
        if (entry.id != id)
            continue;
        const QString name = entry.detailData.value(QStringLiteral("name")).toString();
        return name.isEmpty() ? id : name;
    }
    return id;
}

QString SettingsWndPluginsProperty::installRoot() const
{
    // Without a settings object (a page on its own), the root the state service resolved the packages under.
    if (SettingsHelper::instance()->mainStore())
        return pluginInstallDir();
    return stateService() ? stateService()->installRoot().trimmed() : QString();
}
