// The settings dialog's pages (built on first use, faded in on every show), its colours and its pixel-ratio metrics.
#include "settingsdialog/controls/settingswndpluginscontrol.h"
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/general/settingswndadvanced.h"
#include "settingsdialog/general/settingswndgeneral.h"
#include "settingsdialog/general/settingswndsystemintegration.h"
#include "settingsdialog/keys/settingswndkey.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/settingsstyle.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "ui_settingsdlg.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/basedlg.h"

#include "settingsdialog/settingsdlglog.h"
#include <QApplication>
#include <QDebug>

namespace {
int px(double v)
{
    return static_cast<int>(v);
}
} // namespace

// The page comes in as a reference to the dialog's member pointer, so building it here also makes
// it visible to the page getters and to onConfirmClicked. A false request neither builds nor shows
// anything.
template <class Page> void SettingsDlg::showPage(bool requested, Page*& page, QStackedWidget* stack, bool animate)
{
    if (!requested || !stack)
        return;
    if (!page) {
        page = new Page(this);
        stack->addWidget(page);
        // A page built late starts with the ratio in force now; later changes reach it through the
        // signals connected below.
        page->init(m_dpr);
        connect(this, &SettingsDlg::sigUpdateTheme4SubWnd, page, &Page::updateTheme);
        connect(this, &SettingsDlg::sigUpdateDPR4SubWnd, page, &Page::updateDPR);
        connect(this, &SettingsDlg::sigSavingINI4SubWnd, page, &Page::saveSettings);
        // Clamped because the cast to ushort would wrap: 70000 ms becomes 65535 instead of 4464.
        connect(page, &Page::sigShowInfoText, this,
                [this](const QString& text, time_t ms) { showMsg(text, ushort(std::clamp<time_t>(ms, 0, 0xFFFF))); });
        // Compiled only for plug-in pages, so the other page types need not have these signals.
        if constexpr (std::is_base_of_v<SettingsPluginPage, Page>) {
            connect(page, &Page::sigImportMessage, this, [this](const QString& text, time_t ms) {
                showImportMessage(text, ushort(std::clamp<time_t>(ms, 0, 0xFFFF)));
            });
            connect(page, &SettingsPluginPage::sigImportingChanged, this, [this] { updateConfirmEnabled(); });
        }
        // Binding sits inside the build branch, so the coordinator gets each page once and not on
        // every show.
        if constexpr (std::is_same_v<Page, SettingsWndPlugins>) {
            m_coordinator.bindViewersPage(page);
            connect(page, &SettingsWndPlugins::sigTaskActiveChanged, this, [this] { updateConfirmEnabled(); });
        } else if constexpr (std::is_same_v<Page, SettingsWndPluginsControl>) {
            m_coordinator.bindControlsPage(page);
        } else if constexpr (std::is_same_v<Page, SettingsWndPluginsProperty>) {
            m_coordinator.bindPropertiesPage(page);
        }
    }
    // Without animation the page is only built and bound; the stack is not switched by this
    // function.
    if (!animate)
        return;
    qCDebug(lcSettingsDlg) << "[settings_dlg]"
                           << "page shown" << page->objectName();
    fadeInStackPage(stack, page, 150);
    updateConfirmEnabled();
}

void SettingsDlg::updateConfirmEnabled()
{
    // The same two busy states are tested again in onConfirmClicked, so a click that arrives
    // before the button is updated does no harm to a running task.
    ui->pushButton_confirm->setEnabled(!m_coordinator.isInstallBusy() && !m_coordinator.isImportBusy());
}

void SettingsDlg::loadGeneralPage(bool requested)
{
    showPage(requested, m_general, ui->stackedWidget, true);
}

void SettingsDlg::loadKeyboardPage(bool requested)
{
    showPage(requested, m_keyboard, ui->stackedWidget, true);
}

void SettingsDlg::loadTypesPage(bool requested)
{
    showPage(requested, m_types, ui->stackedWidget, true);
}

void SettingsDlg::loadViewersPage(bool requested)
{
    showPage(requested, m_viewers, ui->stackedWidget, true);
}

void SettingsDlg::loadControlsPage(bool requested)
{
    showPage(requested, m_controls, ui->stackedWidget, true);
}

void SettingsDlg::loadPropertiesPage(bool requested)
{
    showPage(requested, m_properties, ui->stackedWidget, true);
}

void SettingsDlg::loadSystemPage(bool requested)
{
    showPage(requested, m_system, ui->stackedWidget, true);
}

void SettingsDlg::loadAdvancedPage(bool requested)
{
    // Remembered before showPage fills the pointer, so the reopen signal is connected only on the
    // call that builds the page. Connecting on every show would run the slot several times for one
    // request.
    const bool existed = m_advanced;
    showPage(requested, m_advanced, ui->stackedWidget, true);
    if (!existed && m_advanced)
        connect(m_advanced, &SettingsWndAdvanced::sigRestartImmediately, this, &SettingsDlg::onReopenNowNeeded);
}

void SettingsDlg::updateTheme(int theme)
{
    if (BaseDlg* f = frame()) {
        f->setShadowColor(QColor(0xB3, 0xB3, 0xB3));
        f->setPalette(QGuiApplication::palette());
    }
    for (auto it = m_navMap.cbegin(); it != m_navMap.cend(); ++it)
        it.key()->updateTheme(theme);
    QPalette pal = QGuiApplication::palette();
    // Only the message labels take the warning colour; they get a changed copy of the application
    // palette.
    pal.setColor(QPalette::WindowText, warningTextColor(theme));
    ui->label_msg_close->setPalette(pal);
    ui->label_msg->setPalette(pal);
    // Reaches the pages built so far, since a page connects to it when it is built.
    emit sigUpdateTheme4SubWnd(theme);
}

void SettingsDlg::onDpiChanged()
{
    // Without a frame the dialog's own ratio is used; the cast gives both branches one type.
    applyRatio(app_theme::getWidgetDpr(frame() ? static_cast<QWidget*>(frame()) : this));
}

void SettingsDlg::applyRatio(double r)
{
    // Stored first, and also when there is no frame, because showPage hands it to pages built
    // later.
    m_dpr = r;
    qCDebug(lcSettingsDlg) << "[settings_dlg]"
                           << "dpi changed" << r;
    if (BaseDlg* f = frame()) {
        f->setFixedSize(px(850 * r), px(620 * r));
        f->setShadowLen(ushort(px(24 * r)));
        f->setShadowLenInactive(ushort(px(12 * r)));
        f->setShadowOffsetY(ushort(px(1 * r)));
        f->setShadowOffsetYInactive(0);
    }
    layout()->setSpacing(px(18 * r));
    layout()->setContentsMargins(0, 0, px(18 * r), 0);
    ui->wnd_nav_btns->setContentsMargins(0, px(13 * r), 0, 0);
    ui->wnd_nav_btns->setFixedWidth(px(180 * r));
    for (SettingsDlgNavBtn* b : ui->wnd_nav_btns->findChildren<SettingsDlgNavBtn*>())
        b->applyRatio(r);
    // Comes after the loop so that the header's own height and widths win if the title is among
    // the buttons found there.
    ui->pushButton_title->applyHeaderRatio(r);
    ui->verticalLayout_right->setSpacing(0);
    // Added before the fraction is cut: at r = 1.3 this is 16.9 + 23.4 = 40.3, so 40, while
    // cutting each part would give 39.
    ui->widget_titlebar->setFixedHeight(px(13 * r + 18 * r));
    ui->gridLayout->setContentsMargins(0, 0, 0, 0);
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, px(14 * r)));
    ui->horizontalLayout_2->setSpacing(px(6 * r));
    ui->horizontalLayout_2->setContentsMargins(px(18 * r), 0, px(9 * r), px(13 * r));
    for (QPushButton* b : {ui->pushButton_close, ui->pushButton_confirm}) {
        b->setFont(font);
        // The text gets 15 units of room on each side: a text 40 wide at r = 1 makes a button 70
        // wide.
        b->setFixedSize(px(buttonTextWidth(b, r) + 15 * r * 2), px(30 * r));
    }
    ui->label_msg_close->setFont(font);
    ui->label_msg->setFont(font);
    // Sent last, when the frame and the dialog's own parts already have their new sizes.
    emit sigUpdateDPR4SubWnd(r);
}
