#include "settingsdialog/general/settingswndadvanced.h"

#include "settingsdialog/settingsstyle.h"
#include "ui_settingswndadvanced.h"

#include "glimwebsite.h"

#include "platform/elevation.h"
#include "services/autorunqueue.h"
#include "services/taskscheduler.h"
#include "settings/autorun.h"
#include "settings/settingshelper.h"
#include "settings/settingslocations.h"
#include "settingsdialog/general/shellregistration.h"
#include "settingsdialog/settingsdlglog.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/lastdirdialogs.h"
#include "utilities/utilitiesprj.h"

#include <QDir>
#include <QFontMetricsF>
#include <QListView>
#include <QMessageBox>
#include <QRect>
#include <QScrollBar>

namespace {
int px(double v)
{
    return static_cast<int>(v);
}

const char kBackupFilter[] = "Glim Settings (*.ini)";

SettingsWndAdvanced::FileChooser& chooser()
{
    static SettingsWndAdvanced::FileChooser c;
    return c;
}

QString chooseFile(QWidget* parent, bool save, const QString& caption)
{
    const QString filter = QString::fromLatin1(kBackupFilter);
    if (chooser())
        return chooser()(parent, save, caption, filter);
    return save ? getSaveFileNameInLastDir(parent, caption, filter) : getOpenFileNameInLastDir(parent, caption, filter);
}

SettingsWndAdvanced::RestartNotice& restartNotice()
{
    static SettingsWndAdvanced::RestartNotice n;
    return n;
}

// The defaults start nothing with the session: the Run entry goes, and the logon task that the record names. A task
// with the highest run level is removed by the elevated helper, which is not waited for: Glim restarts meanwhile. The
// Run entry goes off this thread, after the start-up changes still on their way; quitting waits for it.
void stopStartingWithSession()
{
    AutorunQueue::shared().write(false);
    if (!hasAutostartTaskName())
        return;
    if (!glim::platform::isElevated() && isAutostartTaskElevated()) {
        const quint32 rc = glim::platform::startElevated(glim_settings::shell_registration::helperPath(),
                                                         {QStringLiteral("0"), QStringLiteral("9"), QStringLiteral("1"),
                                                          glim_settings::shell_registration::glimProgramPath()});
        if (rc != 0)
            qCWarning(lcSettingsDlg) << "[advanced] reset: the elevated helper did not start, code" << rc;
        return;
    }
    if (!deleteStartupTask())
        qCWarning(lcSettingsDlg) << "[advanced] reset: the logon task could not be removed";
}

// A few of the refused keys by name, the rest counted.
QString refusedKeysText(const QStringList& keys)
{
    constexpr int kShown = 8;
    QString list = keys.mid(0, kShown).join(QStringLiteral(", "));
    if (keys.size() > kShown)
        list = trSettings("%1 and %2 more").arg(list).arg(keys.size() - kShown);
    return list;
}

void selectByData(QComboBox* box, int value)
{
    const int i = box->findData(value, Qt::UserRole);
    if (i >= 0)
        box->setCurrentIndex(i);
}

void fillCombo(QComboBox* box, const QList<QPair<const char*, int>>& items)
{
    for (const auto& [text, value] : items)
        box->addItem(trSettings(text), value);
    auto* view = new QListView(box);
    box->setView(view);
    view->setResizeMode(QListView::Adjust);
    view->verticalScrollBar()->setProperty("is_readonly", true);
}
} // namespace

void SettingsWndAdvanced::setFileChooser(FileChooser c)
{
    chooser() = std::move(c);
}

void SettingsWndAdvanced::setRestartNotice(RestartNotice notice)
{
    restartNotice() = std::move(notice);
}

void SettingsWndAdvanced::announceRestart(const QString& text)
{
    if (restartNotice()) {
        restartNotice()(this, text);
        return;
    }
    QMessageBox::information(this, trSettings("Glim restarts"), text);
}

QString SettingsWndAdvanced::helpSite()
{
    return glim_site::siteUrl();
}

SettingsWndAdvanced::SettingsWndAdvanced(QWidget* parent) : QWidget(parent), ui(new Ui::SettingsWndAdvanced)
{
    ui->setupUi(this);
}

SettingsWndAdvanced::~SettingsWndAdvanced()
{
    delete ui;
}

void SettingsWndAdvanced::init(double dpr)
{
    ui->scrollArea->setFrameStyle(0);
    ui->scrollArea->verticalScrollBar()->setProperty("is_readonly", true);
    const SettingsHelper* s = SettingsHelper::instance();
    const QString fwd = s->isLanguageZhCN() ? QStringLiteral("/glim/fwd_cn/") : QStringLiteral("/glim/fwd/");
    ui->frame_vis->setFrameStyle(QFrame::StyledPanel);
    ui->pushButton_about_hide_tray_icon->setText(QString(QChar(0xE917)));
    ui->pushButton_about_hide_tray_icon->setToolTip(helpSite() + fwd + QStringLiteral("hide_tryicon.html"));
    ui->frame_others->setFrameStyle(QFrame::StyledPanel);
    ui->pushButton_about_user_ini->setText(QString(QChar(0xE917)));
    ui->pushButton_about_user_ini->setToolTip(helpSite() + fwd + QStringLiteral("user_ini.html"));
    ui->pushButton_about_user_ini->setVisible(glim_site::hasWebSite());
    ui->pushButton_reset_cancel->setText(QString(QChar(0xE92D)));
    ui->pushButton_reset_cancel->setToolTip(trSettings("Cancel"));
    ui->pushButton_reset_confirm->setText(QString(QChar(0xE91F)));
    ui->pushButton_reset_confirm->setToolTip(trSettings("Reset"));
    setResetIdle(true);
    fillCombo(ui->comboBox_auto_focus, {{QT_TRANSLATE_NOOP("Settings", "Never take focus"), 0},
                                        {QT_TRANSLATE_NOOP("Settings", "Every time a file is previewed"), 1},
                                        {QT_TRANSLATE_NOOP("Settings", "Only when the window opens"), 2}});
    fillCombo(ui->comboBox_keep_wnd_sz_pos, {{QT_TRANSLATE_NOOP("Settings", "Auto"), 0},
                                             {QT_TRANSLATE_NOOP("Settings", "Keep window size and position"), 1},
                                             {QT_TRANSLATE_NOOP("Settings", "Center window on open"), 2}});
    fillCombo(ui->comboBox_titlebar_btn, {{QT_TRANSLATE_NOOP("Settings", "Separate window"), 1},
                                          {QT_TRANSLATE_NOOP("Settings", "Pin (always on top)"), 0},
                                          {QT_TRANSLATE_NOOP("Settings", "Standalone (own process)"), 2}});
    setToolTips();
    load();
    updateTheme(app_theme::currentTheme());
    updateDPR(dpr);
}

void SettingsWndAdvanced::setToolTips()
{
    ui->checkBox_hide_tray_icon->setToolTip(trSettings("Removes Glim's icon from the system tray area."));
    ui->checkBox_tracking->setToolTip(
        trSettings("Automatically updates Glim's preview to follow the currently selected file in the file manager."));
    ui->checkBox_preview_auto_reload->setToolTip(
        trSettings("Automatically reloads the main preview window when the currently previewed file changes on disk."));
    ui->checkBox_dclicked_by_default->setToolTip(
        trSettings("Allows you to open files directly by double-clicking, using the application associated with the "
                   "file type in your system settings."));
    ui->checkBox_load_cloud_files->setToolTip(
        trSettings("Automatically download cloud-backed placeholder files (e.g. OneDrive, Dropbox) before previewing "
                   "them."));
    ui->checkBox_enable_del->setToolTip(
        trSettings("Allows using the Delete key to move the currently previewed file to the Recycle Bin."));
    ui->checkBox_injected_keys->setToolTip(
        trSettings("Allows Glim to respond to simulated key input generated by software, such as virtual keyboards or "
                   "automation tools."));
    ui->comboBox_keep_wnd_sz_pos->setToolTip(
        trSettings("Remembers and restores the preview window's size and position from the last session."));
    ui->comboBox_auto_focus->setToolTip(
        trSettings("Determines when the preview window becomes the active window and receives keyboard input."));
    ui->comboBox_titlebar_btn->setToolTip(trSettings(
        "The action performed by the titlebar's front button. Pin and Separate cannot be active at the same time."));
    ui->pushButton_user_ini->setToolTip(getUserIniPath());
}

void SettingsWndAdvanced::load()
{
    const SettingsHelper* s = SettingsHelper::instance();
    if (!s->mainStore())
        return;
    const auto get = [s](const char* key) { return s->getIni(QLatin1String(key)); };
    ui->checkBox_dclicked_by_default->setChecked(get("open_with_default").toBool());
    ui->checkBox_load_cloud_files->setChecked(get("Others/load_cloud_files").toBool());
    ui->checkBox_tracking->setChecked(get("tracking_file").toBool());
    ui->checkBox_preview_auto_reload->setChecked(get("Others/preview_auto_reload").toBool());
    selectByData(ui->comboBox_keep_wnd_sz_pos, get("Others/keep_wnd_sz_pos_mode").toInt());
    ui->checkBox_enable_del->setChecked(get("Others/enable_delete").toBool());
    ui->checkBox_injected_keys->setChecked(get("Others/accept_injected_trigger").toBool());
    ui->checkBox_hide_tray_icon->setChecked(get("Others/hide_tray_icon").toBool());
    ui->pushButton_about_hide_tray_icon->setVisible(ui->checkBox_hide_tray_icon->isChecked() &&
                                                    glim_site::hasWebSite());
    selectByData(ui->comboBox_auto_focus, get("Others/preview_focus_mode").toInt());
    selectByData(ui->comboBox_titlebar_btn, get("Others/titlebar_sep_action").toInt());
}

void SettingsWndAdvanced::save()
{
    SettingsHelper* s = SettingsHelper::instance();
    if (!s->mainStore())
        return;
    const int oldPolicy = s->getIni("Others/keep_wnd_sz_pos_mode").toInt();
    const int newPolicy = ui->comboBox_keep_wnd_sz_pos->currentData(Qt::UserRole).toInt();
    s->setIni("Others/keep_wnd_sz_pos_mode", newPolicy);
    // A new remembering policy starts from no stored geometry; going back to "Auto" keeps it.
    if (newPolicy != 0 && newPolicy != oldPolicy)
        s->setIni("Others/keep_wnd_sz_pos_data", QRect());
    s->setIni("Others/hide_tray_icon", ui->checkBox_hide_tray_icon->isChecked());
    s->setIni("Others/enable_delete", ui->checkBox_enable_del->isChecked());
    s->setIni("open_with_default", ui->checkBox_dclicked_by_default->isChecked());
    s->setIni("Others/load_cloud_files", ui->checkBox_load_cloud_files->isChecked());
    s->setIni("tracking_file", ui->checkBox_tracking->isChecked());
    s->setIni("Others/preview_auto_reload", ui->checkBox_preview_auto_reload->isChecked());
    s->setIni("Others/accept_injected_trigger", ui->checkBox_injected_keys->isChecked());
    s->setIni("Others/preview_focus_mode", ui->comboBox_auto_focus->currentData(Qt::UserRole).toInt());
    s->setIni("Others/titlebar_sep_action", ui->comboBox_titlebar_btn->currentData(Qt::UserRole).toInt());
}

void SettingsWndAdvanced::setResetIdle(bool idle)
{
    ui->pushButton_reset_cancel->setVisible(!idle);
    ui->pushButton_reset_confirm->setVisible(!idle);
    ui->label_reset->setVisible(!idle);
    ui->pushButton_reset->setVisible(idle);
}

void SettingsWndAdvanced::on_pushButton_reset_clicked()
{
    setResetIdle(false);
}

void SettingsWndAdvanced::on_pushButton_reset_cancel_clicked()
{
    setResetIdle(true);
}

void SettingsWndAdvanced::on_pushButton_reset_confirm_clicked()
{
    setResetIdle(true);
    if (SettingsHelper* s = SettingsHelper::instance(); s->mainStore()) {
        stopStartingWithSession();
        s->resetAll();
    }
    announceRestart(trSettings("All settings were reset to their defaults, and Glim no longer starts with the "
                               "session. Glim restarts now."));
    emit sigRestartImmediately();
}

void SettingsWndAdvanced::on_pushButton_settings_export_clicked()
{
    setResetIdle(true);
    const QString path = chooseFile(this, true, ui->pushButton_settings_export->text());
    if (path.isEmpty())
        return;
    SettingsHelper* s = SettingsHelper::instance();
    const QString error = s->mainStore() ? s->exportIni(path) : QStringLiteral("No settings store is open");
    if (!error.isEmpty()) {
        emit sigShowInfoText(error, 8000);
        return;
    }
    emit sigShowInfoText(trSettings("Settings exported to %1").arg(QDir::toNativeSeparators(path)), 8000);
}

void SettingsWndAdvanced::on_pushButton_settings_import_clicked()
{
    setResetIdle(true);
    const QString path = chooseFile(this, false, ui->pushButton_settings_import->text());
    if (path.isEmpty())
        return;
    const SettingsHelper* s = SettingsHelper::instance();
    QStringList refused;
    const QString error = s->mainStore() ? s->importIni(path, &refused) : QStringLiteral("No settings store is open");
    if (error.isEmpty()) {
        QString text = trSettings("Settings were imported from %1.").arg(QDir::toNativeSeparators(path));
        if (!refused.isEmpty())
            text += QLatin1Char(' ') + trSettings("Not taken from the file: %1.").arg(refusedKeysText(refused));
        announceRestart(text + QLatin1Char(' ') + trSettings("Glim restarts now to apply them."));
        emit sigRestartImmediately();
        return;
    }
    emit sigShowInfoText(error, 8000);
}

void SettingsWndAdvanced::on_pushButton_about_user_ini_clicked()
{
    openUrlWithDefaultApp(QUrl(ui->pushButton_about_user_ini->toolTip(), QUrl::TolerantMode));
}

void SettingsWndAdvanced::on_pushButton_user_ini_clicked()
{
    openFileWithDefaultApp(getUserIniPath());
}

void SettingsWndAdvanced::on_pushButton_about_hide_tray_icon_clicked()
{
    openUrlWithDefaultApp(QUrl(ui->pushButton_about_hide_tray_icon->toolTip(), QUrl::TolerantMode));
}

void SettingsWndAdvanced::on_checkBox_hide_tray_icon_clicked(bool)
{
    ui->pushButton_about_hide_tray_icon->setVisible(ui->checkBox_hide_tray_icon->isChecked() &&
                                                    glim_site::hasWebSite());
}

void SettingsWndAdvanced::updateDPR(double dpr)
{
    m_dpr = dpr;
    applyScrolledPageStyle(this, ui->scrollAreaWidgetContents, dpr);
    const int side = px(30 * dpr);
    const QFont glyphs = app_theme::iconFont(px(22 * dpr));
    applySettingsFrameMetrics(ui->frame_vis, ui->wnd_title_container_vis, dpr);
    ui->pushButton_about_hide_tray_icon->setFont(glyphs);
    ui->pushButton_about_hide_tray_icon->setFixedSize(side, side);
    applySettingsFrameMetrics(ui->frame_others, ui->wnd_title_container_others, dpr);
    for (QPushButton* b : {ui->pushButton_reset_confirm, ui->pushButton_reset_cancel, ui->pushButton_about_user_ini}) {
        b->setFont(glyphs);
        b->setFixedSize(side, side);
    }
    // One label column for the three choices, so their boxes start at the same place.
    int labels = 0;
    for (const QLabel* l : {ui->label_keep_wnd_sz_pos, ui->label_auto_focus, ui->label_titlebar_btn})
        labels = std::max(labels, l->minimumWidth());
    for (QLabel* l : {ui->label_keep_wnd_sz_pos, ui->label_auto_focus, ui->label_titlebar_btn})
        l->setFixedWidth(labels);
    for (QComboBox* box : {ui->comboBox_auto_focus, ui->comboBox_keep_wnd_sz_pos, ui->comboBox_titlebar_btn}) {
        const QFontMetricsF fm(box->font());
        double widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(box->itemText(i)));
        box->setFixedWidth(px(widest + 42 * dpr));
    }
}

void SettingsWndAdvanced::updateTheme(int)
{
    for (QFrame* frame : {ui->frame_vis, ui->frame_others}) {
        frame->setProperty("theme_background_color", app_theme::getColor(24));
        frame->setProperty("theme_border_color", app_theme::getColor(25));
    }
}
