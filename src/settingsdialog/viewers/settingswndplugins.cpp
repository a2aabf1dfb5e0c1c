// The Viewers page's frame: the form, the tab and navigation states with their fades and the sliding tab
// indicator, the right-hand title, the scaling and colours, the Local tab's buttons and detail pane, and what the
// dialog and the coordinator ask of the page, handed to the pieces.
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/settingsdlglog.h"
#include "settingsdialog/settingsstyle.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndpluginsavailable.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "settingsdialog/viewers/viewerscataloglist.h"
#include "settingsdialog/viewers/viewersinstallrequests.h"
#include "settingsdialog/viewers/viewerslocallist.h"
#include "settingsdialog/viewers/viewerspackageimport.h"
#include "settingsdialog/viewers/viewerspendingedits.h"
#include "ui_settingswndplugins.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "settings/plugininstalldir.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/lastdirdialogs.h"
#include "utilities/utilitiesprj.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QFontMetricsF>
#include <QPropertyAnimation>
#include <QSettings>
#include <QStandardItemModel>
#include <QTimer>
#include <QUrl>

using namespace glim_settings_plugin::plugin_list;

namespace {

int px(double v)
{
    return static_cast<int>(v);
}

QFont appFont(double pixels)
{
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, px(pixels)));
    return font;
}

const QString kHelpKey = QStringLiteral("Plugins/help_url");
const QString kHelpKeyZh = QStringLiteral("Plugins/help_url_zh_cn");

// The plug-in help page: set in the settings, none built in.
QString helpAddress()
{
    SettingsHelper* settings = SettingsHelper::instance();
    if (!settings || !settings->mainStore())
        return {};
    const QString key = settings->isLanguageZhCN() ? kHelpKeyZh : kHelpKey;
    return settings->mainStore()->value(key).toString().trimmed();
}

} // namespace

SettingsWndPlugins::SettingsWndPlugins(QWidget* parent)
    : SettingsPluginPage(Viewers, parent), ui(new Ui::SettingsWndPlugins)
{
    // The base's column layout is not this page's: the form brings its own.
    delete m_column;
    m_column = nullptr;
    m_theme = app_theme::currentTheme();
    m_localModel = new QStandardItemModel(this);
    m_availableModel = new QStandardItemModel(this);
    ui->setupUi(this);
    m_list = new ViewersLocalList(*this, ui);
    m_catalog = new ViewersCatalogList(*this, ui);
    m_install = new ViewersInstallRequests(*this, ui);
    m_import = new ViewersPackageImport(*this);
    m_edits = new ViewersPendingEdits(*this);
}

SettingsWndPlugins::~SettingsWndPlugins()
{
    // A tag editor still bound to the draft would write typed text into it while the widgets go.
    for (CapabilityTagEditor* editor : findChildren<CapabilityTagEditor*>())
        editor->bindDraft(nullptr, QString(), ExtensionCapability::Preview);
    delete ui;
}

void SettingsWndPlugins::init(double ratio)
{
    m_dpr = ratio;
    ui->widget_left->layout()->setContentsMargins(0, 0, 0, 0);
    ui->lineEdit_search->setPlaceholderText(pluginTr("Search capabilities..."));
    ui->lineEdit_search->setClearButtonEnabled(true);
    ui->widget_tabs->installEventFilter(this);
    m_tabIndicator = new TabIndicator(ui->widget_tabs);
    m_tabIndicator->lower();
    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);
    m_tabGroup->addButton(ui->pushButton_tab_local, 0);
    m_tabGroup->addButton(ui->pushButton_tab_avail, 1);
    ui->pushButton_tab_local->setChecked(true);
    connect(m_tabGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
        if (checked)
            updateTabIndicator(true);
    });
    connect(ui->pushButton_tab_local, &QPushButton::clicked, this, &SettingsWndPlugins::onGroupLocalClicked);
    connect(ui->pushButton_tab_avail, &QPushButton::clicked, this, &SettingsWndPlugins::onGroupAvailClicked);
    initLocalLeft();
    ui->page_left_avail->layout()->setContentsMargins(0, 0, 0, 0);
    ui->pushButton_nav_tasks->setCheckable(true);
    connect(ui->pushButton_nav_tasks, &QPushButton::clicked, this, &SettingsWndPlugins::onNavTasksClicked);
    ui->frame_right->setFrameStyle(QFrame::StyledPanel);
    ui->wnd_right_title->layout()->setContentsMargins(0, 0, 0, 0);
    ui->wnd_right_title->layout()->setSpacing(0);
    initLocalRight();
    for (QWidget* page : {ui->page_available_discover, ui->page_available_tasks}) {
        page->layout()->setContentsMargins(0, 0, 0, 0);
        page->layout()->setSpacing(0);
    }
    rebuildInstalledRows(false);
    ui->stackedWidget_left->setCurrentWidget(ui->page_left_local);
    ui->stackedWidget->setCurrentWidget(ui->page_local);
    chooseFirstTab();
    updateTheme(m_theme);
    updateDPR(ratio);
    // The buttons have their final geometry only once the event loop has laid them out.
    QTimer::singleShot(0, this, [this] { updateTabIndicator(false); });
}

void SettingsWndPlugins::chooseFirstTab()
{
    if (m_localModel->rowCount() > 0) {
        ui->pushButton_tab_local->setChecked(true);
        onGroupLocalClicked();
        selectFirstRow();
    } else {
        ui->pushButton_tab_avail->setChecked(true);
        onGroupAvailClicked();
    }
}

void SettingsWndPlugins::onGroupLocalClicked()
{
    ui->pushButton_tab_local->setChecked(true);
    if (ui->stackedWidget_left->currentWidget() != ui->page_left_local) {
        // Cleared while the catalog is still shown, so the catalog shows all its rows again.
        ui->lineEdit_search->clear();
        fadeToPage(ui->stackedWidget_left, ui->page_left_local);
        fadeToPage(ui->stackedWidget, ui->page_local);
        ui->stackedWidget->setCurrentWidget(ui->page_local);
        updateRightTitle();
    }
    ui->tableView->setFocus();
}

void SettingsWndPlugins::onGroupAvailClicked()
{
    ui->pushButton_tab_avail->setChecked(true);
    updateCatalogStates();
    if (ui->stackedWidget_left->currentWidget() != ui->page_left_avail) {
        ui->lineEdit_search->clear();
        fadeToPage(ui->stackedWidget_left, ui->page_left_avail);
        onNavDiscoverClicked();
    }
    ui->listView_available->setFocus();
}

void SettingsWndPlugins::onNavDiscoverClicked()
{
    if (!availablePanel())
        initAvailable();
    ui->pushButton_nav_tasks->setChecked(false);
    fadeToPage(ui->stackedWidget, ui->page_available_discover);
    updateRightTitle();
}

void SettingsWndPlugins::onNavTasksClicked()
{
    if (ui->pushButton_nav_tasks->isChecked()) {
        initInstallTasks();
        ui->pushButton_nav_tasks->setVisible(true);
        fadeToPage(ui->stackedWidget, ui->page_available_tasks);
    } else {
        onNavDiscoverClicked();
    }
    updateRightTitle();
}

void SettingsWndPlugins::fadeToPage(QStackedWidget* stack, QWidget* target)
{
    if (!stack || !target || stack->currentWidget() == target)
        return;
    fadeInStackPage(stack, target, 180);
}

void SettingsWndPlugins::updateTabIndicator(bool animated)
{
    QWidget* target = ui->pushButton_tab_local->isChecked() ? static_cast<QWidget*>(ui->pushButton_tab_local)
                                                            : static_cast<QWidget*>(ui->pushButton_tab_avail);
    if (!m_tabIndicator)
        return;
    const QRect to = target->geometry();
    if (!animated || !m_tabIndicator->isVisible()) {
        m_tabIndicator->setGeometry(to);
        return;
    }
    auto* slide = new QPropertyAnimation(m_tabIndicator, "geometry", this);
    slide->setDuration(180);
    slide->setStartValue(m_tabIndicator->geometry());
    slide->setEndValue(to);
    slide->setEasingCurve(QEasingCurve::OutQuad);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsWndPlugins::updateRightTitle()
{
    QString title;
    QWidget* current = ui->stackedWidget->currentWidget();
    if (current == ui->page_local) {
        title = pluginTr("Local");
        const QString name = ui->tableView->currentIndex()
                                 .data(glim_settings_plugin::plugin_list::RowMapRole)
                                 .toMap()
                                 .value("name")
                                 .toString()
                                 .trimmed();
        if (!name.isEmpty())
            title += QStringLiteral(" - ") + name;
    } else if (current == ui->page_available_discover) {
        title = pluginTr("Available");
        const QModelIndexList selected = ui->listView_available->selectionModel()
                                             ? ui->listView_available->selectionModel()->selectedIndexes()
                                             : QModelIndexList();
        if (!selected.isEmpty()) {
            QString text = selected.first().data(Qt::DisplayRole).toString();
            const qsizetype dash = text.lastIndexOf(QLatin1Char('-'));
            if (dash >= 0)
                text = text.left(dash).trimmed();
            if (!text.isEmpty())
                title += QStringLiteral(" - ") + text;
        }
    } else if (current == ui->page_available_tasks) {
        title = pluginTr("Available") + QStringLiteral(" - ") + pluginTr("Tasks");
    }
    ui->label_group_title_right->setText(title);
    const QFontMetricsF fm(ui->label_group_title_right->font());
    ui->label_group_title_right->setFixedWidth(px(fm.horizontalAdvance(title) + 6 * m_dpr));
}

void SettingsWndPlugins::updateDPR(double r)
{
    m_dpr = r;
    const QFont font = appFont(12 * r);
    const int h = px(30 * r);
    applySettingsPageStyle(this, r, true, false);
    ui->widget_left->setFixedWidth(px(180 * r));
    ui->widget_left->layout()->setSpacing(px(10 * r));
    ui->lineEdit_search->setFixedHeight(h);
    ui->lineEdit_search->setFont(font);
    ui->_4->setContentsMargins(px(2 * r), px(2 * r), px(2 * r), px(2 * r));
    ui->_4->setSpacing(px(2 * r));
    ui->widget_tabs->setDPR(r);
    if (m_tabIndicator)
        m_tabIndicator->setDPR(r);
    for (QPushButton* b :
         {static_cast<QPushButton*>(ui->pushButton_tab_local), static_cast<QPushButton*>(ui->pushButton_tab_avail),
          static_cast<QPushButton*>(ui->pushButton_nav_tasks)}) {
        b->setFont(font);
        b->setFixedHeight(h);
    }
    ui->_5->setSpacing(px(18 * r));
    if (auto* delegate = qobject_cast<Delegate4PluginTable*>(ui->tableView->itemDelegate())) {
        delegate->setDPR(r);
        ui->tableView->resizeRowsToContents();
        ui->tableView->viewport()->update();
    }
    ui->_6->setSpacing(px(6 * r));
    for (QPushButton* b : {ui->pushButton_help, ui->pushButton_add_local}) {
        b->setFont(app_theme::iconFont(qMax(1, px(22 * r))));
        b->setFixedSize(h, h);
    }
    ui->_7->setSpacing(px(18 * r));
    ui->pushButton_nav_tasks->setDPR(r);
    ui->_2->setContentsMargins(px(16 * r), px(14 * r), 0, px(6 * r));
    ui->_2->setSpacing(px(18 * r));
    ui->wnd_right_title->setFixedHeight(h);
    updateRightTitle();
    forEachPanel([r](auto* panel) { panel->updateDPR(r); });
}

void SettingsWndPlugins::updateTheme(int theme)
{
    m_theme = theme;
    if (auto* delegate = qobject_cast<Delegate4PluginTable*>(ui->tableView->itemDelegate())) {
        delegate->setTheme(theme);
        ui->tableView->viewport()->update();
    }
    // The frameless table lies on the page: the space below its rows takes the rows' colour, not the style's
    // base (a lighter box in the dark theme).
    QPalette tablePalette = ui->tableView->palette();
    tablePalette.setColor(QPalette::Base, app_theme::getColorForTheme(52, theme));
    ui->tableView->setPalette(tablePalette);
    ui->widget_tabs->setColor(app_theme::getColorForTheme(6, theme));
    if (m_tabIndicator)
        m_tabIndicator->setColor(theme != 0 ? app_theme::getColorForTheme(35, theme) : QColor(255, 255, 255, 255));
    for (TabButton* b : {ui->pushButton_tab_local, ui->pushButton_tab_avail})
        b->setColors(app_theme::getColorForTheme(3, theme), app_theme::getColorForTheme(4, theme));
    forEachPanel([theme](auto* panel) { panel->updateTheme(theme); });
    ui->frame_right->setProperty("theme_background_color", app_theme::getColor(24));
    ui->frame_right->setProperty("theme_border_color", app_theme::getColor(25));
    ui->frame_right->update();
}

void SettingsWndPlugins::showEvent(QShowEvent* event)
{
    SettingsPluginPage::showEvent(event);
    QTimer::singleShot(0, ui->lineEdit_search, [this] { ui->lineEdit_search->setFocus(); });
}

bool SettingsWndPlugins::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->widget_tabs && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { updateTabIndicator(false); });
    return SettingsPluginPage::eventFilter(watched, event);
}

void SettingsWndPlugins::initLocalLeft()
{
    m_list->initTable();
    ui->widget_local_bottom_actions->layout()->setContentsMargins(0, 0, 0, 0);

    ui->pushButton_help->setText(QString(QChar(0xE917)));
    const QString help = helpAddress();
    ui->pushButton_help->setToolTip(help);
    // Only a web page is opened from here; without an address set there is no help button.
    const QUrl helpUrl = QUrl::fromUserInput(help);
    ui->pushButton_help->setVisible(
        !help.isEmpty() && (helpUrl.scheme() == QLatin1String("https") || helpUrl.scheme() == QLatin1String("http")));
    connect(ui->pushButton_help, &QPushButton::clicked, this, [this] {
        const QUrl url = QUrl::fromUserInput(ui->pushButton_help->toolTip());
        if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
            openUrlWithDefaultApp(url);
    });
    ui->pushButton_add_local->setText(QString(QChar(0xE91C)));
    ui->pushButton_add_local->setToolTip(tr("Add from local"));
    connect(ui->pushButton_add_local, &QPushButton::clicked, this, &SettingsWndPlugins::onAddLocalClicked);
    // Off while a chosen file is read and prepared on a worker.
    connect(this, &SettingsPluginPage::sigImportingChanged, ui->pushButton_add_local,
            [button = ui->pushButton_add_local](bool busy) { button->setEnabled(!busy); });
}

void SettingsWndPlugins::initLocalRight()
{
    ui->page_local->layout()->setContentsMargins(0, 0, 0, 0);
    ui->page_local->layout()->setSpacing(0);
    m_localPanel = new SettingsWndPluginsLocal(this);
    ui->page_local->layout()->addWidget(m_localPanel);
    m_localPanel->init();
    m_localPanel->setStateService(stateService());
    m_localPanel->setOverrideDraft(&draft().overrides());
    connect(m_localPanel, &SettingsWndPluginsLocal::sigLegacyDraftChanged, this,
            &SettingsWndPlugins::onLegacyDraftChanged);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigPolicySubmit, m_edits,
            &ViewersPendingEdits::onPluginPolicySubmitted);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigEnabledSubmit, m_edits,
            &ViewersPendingEdits::onEnabledSubmitted);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigDeleteRequested, m_edits,
            &ViewersPendingEdits::onDeleteRequested);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigAddLocalRequested, this, &SettingsWndPlugins::onAddLocalClicked);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigCanonicalOverridesSubmitted, m_edits,
            &ViewersPendingEdits::onCanonicalOverridesSubmitted);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigCanonicalExtensionsReset, m_edits,
            &ViewersPendingEdits::onCanonicalExtensionsReset);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigCanonicalArgumentsReset, m_edits,
            &ViewersPendingEdits::onCanonicalArgumentsReset);
}

void SettingsWndPlugins::setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                                     const QList<ExtensionRegistryReference>* references)
{
    const bool first = !m_list->isSnapshotBound();
    SettingsPluginPage::setServices(records, service, references);
    m_list->bindSnapshot(records, service);
    if (m_localPanel) {
        m_localPanel->setStateService(service);
        m_localPanel->setOverrideDraft(&draft().overrides());
    }
    if (!(first && m_list->isSnapshotBound() && m_localPanel))
        return;
    rebuildInstalledRows(false);
    chooseFirstTab();
    if (m_localModel->rowCount() == 0)
        m_localPanel->showNoPluginsState();
    updateTabIndicator(false);
}

void SettingsWndPlugins::applyEnabled(const QString& id, bool enabled)
{
    m_edits->applyEnabled(id, enabled);
}

void SettingsWndPlugins::applyExtensionsOverride(const QString& id, const QStringList& extensions)
{
    m_edits->applyExtensionsOverride(id, extensions);
}

void SettingsWndPlugins::applyExtensionsReset(const QString& id)
{
    m_edits->applyExtensionsReset(id);
}

void SettingsWndPlugins::applyReferenceDeleted(const QString& id)
{
    m_edits->applyReferenceDeleted(id);
}

bool SettingsWndPlugins::validate(SettingsValidationIssue* issue)
{
    if (!SettingsPluginPage::validate(issue))
        return false;
    if (!m_localPanel || !m_localPanel->detailPanel())
        return true;
    const MapInfo map = ui->tableView->currentIndex().data(RowMapRole).toMap();
    QString key = map.value("extension_id").toString();
    if (key.isEmpty())
        key = map.value(glim_settings_plugin::installed_rows::kProjectionId).toString();
    SettingsValidationIssue prepared;
    prepared.page = Viewers;
    prepared.extensionId = key;
    prepared.field = 0;
    prepared.displayName = pluginDisplayName(key);
    return m_localPanel->detailPanel()->validate(prepared, issue);
}

bool SettingsWndPlugins::writeState()
{
    if (!SettingsPluginPage::writeState())
        return false;
    return writeExtensionState();
}

void SettingsWndPlugins::focusIssue(const SettingsValidationIssue& issue)
{
    SettingsPluginPage::focusIssue(issue);
    selectPlugin(issue.extensionId, issue.displayName);
    if (m_localPanel && m_localPanel->detailPanel())
        m_localPanel->detailPanel()->focusIssue(issue);
}

bool SettingsWndPlugins::importPluginFile(const QString& path)
{
    return beginImport(path);
}

bool SettingsWndPlugins::importArchive(const QString& path, int sourcePage)
{
    return m_install->importArchive(path, sourcePage);
}

bool SettingsWndPlugins::addLegacyManifest(const plugin_install::JsonParseRet& manifest)
{
    return m_import->addLegacyManifest(manifest);
}

bool SettingsWndPlugins::importLegacyManifest(const plugin_install::JsonParseRet& manifest)
{
    return m_import->importLegacyManifest(manifest);
}

bool SettingsWndPlugins::addLegacyPackage(glim_plugin::PreparedPackage package)
{
    return m_import->addLegacyPackage(std::move(package));
}

bool SettingsWndPlugins::onSavingSettings()
{
    return m_edits->save();
}

bool SettingsWndPlugins::writeExtensionState()
{
    return m_edits->writeExtensionState();
}

void SettingsWndPlugins::clearFallbackDraft()
{
    m_edits->clearFallbackDraft();
}

void SettingsWndPlugins::importProbed(const PluginFileProbe& probe)
{
    m_import->probed(probe);
}

void SettingsWndPlugins::importPrepared(const SettingsPluginImportOutcome& outcome)
{
    m_import->prepared(outcome);
}

QString SettingsWndPlugins::installDir() const
{
    return pluginInstallDir();
}

void SettingsWndPlugins::reloadFromState()
{
    m_list->takeSnapshot(stateService());
    rebuildInstalledRows(true);
}

void SettingsWndPlugins::rebuildInstalledRows(bool reload)
{
    loadCatalogVersions();
    if (!reload && !isBound())
        draft().clear();
    m_list->rebuildRows();
    rebuildLocalTable();
    if (m_availableModel->rowCount() > 0)
        updateCatalogStates();
}

void SettingsWndPlugins::rebuildLocalTable()
{
    m_list->rebuildTable();
}

void SettingsWndPlugins::selectPlugin(const QString& id, const QString& name)
{
    m_list->selectPlugin(id, name);
}

void SettingsWndPlugins::locatePlugin(const QString& name)
{
    m_list->locatePlugin(name);
}

QString SettingsWndPlugins::pluginDisplayName(const QString& id) const
{
    return m_list->pluginDisplayName(id);
}

void SettingsWndPlugins::selectFirstRow()
{
    m_list->selectFirstRow();
}

void SettingsWndPlugins::selectNearestVisibleRow(int from)
{
    m_list->selectNearestVisibleRow(from);
}

void SettingsWndPlugins::on_lineEdit_search_textChanged(const QString& arg1)
{
    QWidget* left = ui->stackedWidget_left->currentWidget();
    if (left == ui->page_left_avail) {
        if (availablePanel() && m_availableModel)
            filterAvailable(arg1);
        return;
    }
    if (left != ui->page_left_local)
        return;
    m_list->filterRows(arg1.trimmed());
    m_list->syncDetailWithSelection();
}

void SettingsWndPlugins::onAddLocalClicked()
{
    if (isImporting())
        return;
    const QString path =
        getOpenFileNameInLastDir(this, pluginTr("Choose Glim plugin"), pluginTr("Glim plugin (*.json *.zip)"));
    if (!path.isEmpty())
        importPluginFile(path);
}

void SettingsWndPlugins::onLegacyDraftChanged(const MapInfo& mi)
{
    if (mi.isEmpty()) {
        qCWarning(lcSettingsDlg) << "ERROR"
                                 << "settingswndplugins" << __LINE__ << Q_FUNC_INFO;
        return;
    }
    m_edits->onLegacyDraftChanged(mi);
}

void SettingsWndPlugins::initAvailable()
{
    m_catalog->init();
}

void SettingsWndPlugins::loadCatalog()
{
    m_catalog->load();
}

void SettingsWndPlugins::loadCatalogVersions()
{
    m_catalog->loadVersions();
}

void SettingsWndPlugins::updateCatalogStates()
{
    m_catalog->updateStates();
}

void SettingsWndPlugins::filterAvailable(const QString& text)
{
    m_catalog->filter(text);
}

void SettingsWndPlugins::showCatalogDetail()
{
    m_catalog->showDetail();
}

void SettingsWndPlugins::onInstallRequested(const QString& name, const QString& ext, const QString& url_dl)
{
    m_install->request(name, ext, url_dl);
}

void SettingsWndPlugins::acceptInstalledPackage(glim_plugin::PreparedPackage& package, bool& accepted)
{
    m_install->acceptPackage(package, accepted);
}

bool SettingsWndPlugins::isInstallBusy() const
{
    return m_install->isBusy();
}

void SettingsWndPlugins::cancelInstallTasks()
{
    m_install->cancel();
}

void SettingsWndPlugins::initInstallTasks()
{
    m_install->initTasks();
}

void SettingsWndPlugins::onInstallProgress(int percent)
{
    m_install->onProgress(percent);
}

const QList<InstalledPluginRow>& SettingsWndPlugins::installedRows() const
{
    return std::as_const(*m_list).rows();
}

const MapInfoList& SettingsWndPlugins::legacyMaps() const
{
    return std::as_const(*m_list).legacyMaps();
}

SettingsWndPluginsAvailable* SettingsWndPlugins::availablePanel() const
{
    return m_catalog ? m_catalog->panel() : nullptr;
}

SettingsWndPluginsInstall* SettingsWndPlugins::installTasks() const
{
    return m_install ? m_install->tasks() : nullptr;
}

std::optional<int> SettingsWndPlugins::archiveImportSource() const
{
    return m_install->archiveSource();
}

const QMap<QString, QVersionNumber>& SettingsWndPlugins::catalogVersions() const
{
    return m_catalog->versions();
}
