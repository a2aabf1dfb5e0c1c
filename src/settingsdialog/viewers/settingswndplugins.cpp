// The Viewers page's frame: the form, the tab and navigation states with their fades and the sliding tab
// indicator, the right-hand title, the scaling and colours, and the installation tasks page with the Tasks button.
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/settingsstyle.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndpluginsavailable.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "ui_settingswndplugins.h"

#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QFontMetricsF>
#include <QPropertyAnimation>
#include <QStandardItemModel>
#include <QTimer>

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
    if (!m_availablePanel)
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

void SettingsWndPlugins::initInstallTasks()
{
    if (m_installTasks)
        return;
    m_installTasks = new SettingsWndPluginsInstall(ui->page_available_tasks);
    ui->page_available_tasks->layout()->addWidget(m_installTasks);
    m_installTasks->init();
    m_installTasks->updateDPR(m_dpr);
    m_installTasks->updateTheme(m_theme);
    connect(m_installTasks, &SettingsWndPluginsInstall::sigFailed, this,
            [this](const QString& message) { emit sigImportMessage(message, 10000); });
    connect(m_installTasks, &SettingsWndPluginsInstall::sigGotoAvailTab, this,
            &SettingsWndPlugins::onNavDiscoverClicked);
    connect(m_installTasks, &SettingsWndPluginsInstall::sigInstallProgress, this,
            &SettingsWndPlugins::onInstallProgress);
    // Direct: the task reads the answer when the emission returns.
    connect(m_installTasks, &SettingsWndPluginsInstall::sigPrepared, this, &SettingsWndPlugins::acceptInstalledPackage,
            Qt::DirectConnection);
}

void SettingsWndPlugins::onInstallProgress(int percent)
{
    if (m_archiveImportSource) {
        if (percent < 0)
            m_archiveImportSource.reset();
    } else {
        ui->pushButton_nav_tasks->setProgress(percent);
        ui->pushButton_nav_tasks->setTheme(m_theme);
        ui->pushButton_nav_tasks->setText(percent < 0 || percent > 100
                                              ? pluginTr("Tasks")
                                              : QStringLiteral("%1 (%2%)").arg(pluginTr("Tasks")).arg(percent));
    }
    emit sigTaskActiveChanged(isInstallBusy());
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
