/*
 * Shows one catalog entry in a detail panel with an install button and a manual download button,
 * and a placeholder page while there is no entry. The entry last given is kept in m_entry, and
 * both buttons read it at the moment of the click. Setting or clearing the entry and changing the
 * scale end in refresh, which derives the button states, label, width and panel contents from
 * m_entry, m_dpr and m_theme. init must run before an entry is set, since it creates the detail
 * panel and connects the buttons.
 */
#include "settingsdialog/viewers/settingswndpluginsavailable.h"
#include "settingsdialog/capability/capabilitydetaildata.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "ui_settingswndpluginsavailable.h"

#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"
#include "utilities/utilitiesprj.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QUrl>

namespace {

// Truncates toward zero instead of rounding: 22 at a ratio of 1.25 is 27.5 and gives 27. Callers
// that need a size of at least one pixel wrap the result in qMax(1, ...).
int px(double v)
{
    return static_cast<int>(v);
}

} // namespace

SettingsWndPluginsAvailable::SettingsWndPluginsAvailable(QWidget* parent)
    : QWidget(parent), ui(new Ui::SettingsWndPluginsAvailable)
{
    ui->setupUi(this);
}

SettingsWndPluginsAvailable::~SettingsWndPluginsAvailable()
{
    delete ui;
}

void SettingsWndPluginsAvailable::init()
{
    for (QLayout* l : {static_cast<QLayout*>(ui->verticalLayout), static_cast<QLayout*>(ui->verticalLayout_display),
                       static_cast<QLayout*>(ui->verticalLayout_container)})
        l->setContentsMargins(0, 0, 0, 0);
    ui->verticalLayout_display->setSpacing(0);
    ui->verticalLayout_container->setSpacing(0);
    m_detail = new SettingsWndPluginsDetail(ui->widget_detail_container);
    ui->verticalLayout_container->addWidget(m_detail);
    ui->horizontalLayout_btm->setContentsMargins(0, 0, 16, 0);
    ui->toolButton_install->setToolTip(pluginTr("Install plugin automatically"));
    ui->toolButton_install->setText(pluginTr("Install"));
    ui->toolButton_install->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui->toolButton_install->setEnabled(false);
    // Connected once. The lambda reads m_entry when clicked, so a later setPluginInfo needs no
    // reconnection, and an unnamed entry emits nothing.
    connect(ui->toolButton_install, &QToolButton::clicked, this, [this] {
        if (!m_entry.name.isEmpty())
            emit sigInstallRequested(m_entry.name, m_entry.extensionText, m_entry.downloadUrl);
    });
    ui->pushButton_manually->setText(QString(QChar(0xE93D)));
    ui->pushButton_manually->setToolTip(pluginTr("Download for manual installation"));
    ui->pushButton_manually->setEnabled(false);
    connect(ui->pushButton_manually, &QPushButton::clicked, this, &SettingsWndPluginsAvailable::openManualDownload);
    ui->stackedWidget->setCurrentWidget(ui->page_placeholder);
}

void SettingsWndPluginsAvailable::openManualDownload()
{
    // The address comes from the catalog: only a web page over https is handed to the browser.
    const QUrl url(m_entry.downloadUrl, QUrl::StrictMode);
    if (m_entry.downloadUrl.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https") ||
        url.host().isEmpty())
        return;
    openUrlWithDefaultApp(url);
}

void SettingsWndPluginsAvailable::setPluginInfo(const AvailablePlugin& entry)
{
    m_entry = entry;
    refresh();
    ui->stackedWidget->setCurrentWidget(ui->page_display);
}

void SettingsWndPluginsAvailable::clear()
{
    // The empty entry has to be stored before refresh, which disables both buttons by the missing
    // name. refresh also returns before touching the panel in that case, so the panel is emptied
    // here directly.
    m_entry = AvailablePlugin();
    if (m_detail)
        m_detail->showEmptyDetail();
    ui->toolButton_install->setEnabled(false);
    ui->toolButton_install->setText(pluginTr("Install"));
    ui->pushButton_manually->setEnabled(false);
    refresh();
    ui->stackedWidget->setCurrentWidget(ui->page_placeholder);
}

void SettingsWndPluginsAvailable::refresh()
{
    const bool named = !m_entry.name.isEmpty();
    // Only the name decides whether the buttons are enabled, not the address or the install state.
    // An installed entry can still be requested; the page's onInstallRequested does the refusing.
    ui->toolButton_install->setEnabled(named);
    ui->pushButton_manually->setEnabled(named);
    const QString label =
        named ? pluginTr("Install") + QLatin1Char(' ') + m_entry.name + QStringLiteral("...") : pluginTr("Install");
    ui->toolButton_install->setText(label);
    const QFontMetricsF fm(ui->toolButton_install->font());
    // The fixed width follows the label, so it is measured again whenever the name, font or scale
    // changes. With a label 100 pixels wide and m_dpr 1.5 it is 100 + 18 + 66 = 184.
    ui->toolButton_install->setFixedWidth(px(fm.horizontalAdvance(label) + 2 * 6 * m_dpr + 2 * 22 * m_dpr));
    if (!m_detail || !named)
        return;
    CapabilityDetailData data;
    data.kind = 1;
    data.subtitle = m_entry.version.isEmpty() ? QString() : pluginTr("Version %1").arg(m_entry.version);
    if (m_entry.installState == 2)
        data.stateText = pluginTr("Upgradable");
    else if (m_entry.installState == 1)
        data.stateText = pluginTr("Installed");
    // State 0 leaves both the state text and its colour at their defaults.
    if (m_entry.installState == 1 || m_entry.installState == 2)
        data.stateColor = app_theme::getColorForTheme(1, m_theme);
    data.description = m_entry.description;
    data.formats = m_entry.formats;
    m_detail->setDetail(data);
}

void SettingsWndPluginsAvailable::updateInstallIcon()
{
    // The icon depends on both the scale and the theme colours, so updateDPR and updateTheme each
    // redraw it.
    const int size = qMax(1, px(22 * m_dpr));
    ui->toolButton_install->setIcon(QIcon(app_theme::iconPixmap(0xE90E, size, app_theme::getColor(3))));
    ui->toolButton_install->setIconSize(QSize(size, size));
}

void SettingsWndPluginsAvailable::updateDPR(double ratio)
{
    // Stored first because updateInstallIcon and refresh below read m_dpr. refresh runs last, as
    // it measures the label with the bold font set in between.
    m_dpr = ratio;
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, px(12 * ratio)));
    ui->label_detail_placeholder->setFont(font);
    if (m_detail)
        m_detail->updateDPR(ratio);
    QFont bold = font;
    bold.setBold(true);
    ui->toolButton_install->setFont(bold);
    ui->toolButton_install->setFixedHeight(px(30 * ratio));
    updateInstallIcon();
    ui->pushButton_manually->setFont(app_theme::iconFont(qMax(1, px(22 * ratio))));
    ui->pushButton_manually->setFixedSize(px(30 * ratio), px(30 * ratio));
    ui->horizontalLayout_btm->setContentsMargins(0, 0, qRound(16 * ratio), 0);
    ui->widget_btm->setFixedHeight(px(30 * ratio));
    refresh();
}

void SettingsWndPluginsAvailable::updateTheme(int theme)
{
    m_theme = theme;
    updateInstallIcon();
    if (m_detail)
        m_detail->updateTheme(theme);
    // The state colour in the panel is chosen by theme, so a shown entry is filled in again.
    // Without an entry there is nothing coloured by state.
    if (!m_entry.name.isEmpty())
        refresh();
}
