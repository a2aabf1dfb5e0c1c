#include "settingsdialog/general/settingswndsystemintegration.h"
#include "settingsdialog/general/openwithregistrar.h"
#include "settingsdialog/general/shellregistration.h"
#include "settingsdialog/settingsstyle.h"
#include "ui_settingswndsystemintegration.h"

#include "platform/core/win32error.h"
#include "platform/elevation.h"
#include "services/autorunqueue.h"
#include "services/taskscheduler.h"
#include "settings/autorun.h"
#include "settings/settingshelper.h"
#include "settingsdialog/settingsdlglog.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialtoast.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <memory>

using namespace glim_settings::shell_registration;

namespace {
int px(double v)
{
    return static_cast<int>(v);
}

SettingsHelper* settings()
{
    return SettingsHelper::instance();
}

bool storeEdition()
{
    return settings() && settings()->isStoreEdition();
}

QString glimPath()
{
    return glimProgramPath();
}

bool viewerExists()
{
    return QFileInfo::exists(viewerPath());
}

// A message that outlives the dialog: what the dialog's Okay found is told after the dialog closed.
void showOnScreen(const QString& text)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    MaterialToast::showToast(text, nullptr, screen ? screen->availableGeometry() : QRect(0, 0, 800, 600), 8000);
}

} // namespace

SettingsWndSystemIntegration::SettingsWndSystemIntegration(QWidget* parent)
    : QWidget(parent), ui(new Ui::SettingsWndSystemIntegration)
{
    ui->setupUi(this);
    ui->label_group_autostart->setText(trSettings("Run Glim when system boots"));
}

SettingsWndSystemIntegration::~SettingsWndSystemIntegration()
{
    delete ui;
}

bool SettingsWndSystemIntegration::skipsIntegration() const
{
    return isPortableMode() || storeEdition();
}

void SettingsWndSystemIntegration::init(double dpr)
{
    m_dpr = dpr;
    ui->scrollArea->setFrameStyle(0);
    ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scrollArea->verticalScrollBar()->setProperty("is_readonly", true);
    for (QFrame* frame : {ui->frame_autostart, ui->frame_glimviewer, ui->frame_remarks})
        frame->setFrameStyle(QFrame::StyledPanel);
    connect(ui->checkBox_use_task, &QCheckBox::toggled, this, &SettingsWndSystemIntegration::onUseTaskToggled);
    connect(ui->checkBox_context_menu, &QCheckBox::toggled, this, &SettingsWndSystemIntegration::onContextMenuToggled);
    connect(ui->checkBox_remarks, &QCheckBox::toggled, this, &SettingsWndSystemIntegration::onRemarksToggled);
    connect(ui->checkBox_open_with_viewer, &QCheckBox::toggled, this, &SettingsWndSystemIntegration::onOpenWithToggled);
    connect(ui->pushButton_viewer_assoc, &QPushButton::clicked, this, [] { openDefaultAppsSettings(); });
    load();
    hideUnavailableGroups();
    updateTheme(app_theme::currentTheme());
    updateDPR(dpr);
}

void SettingsWndSystemIntegration::load()
{
    m_loading = true;
    const bool useTask = !isPortableMode() && SettingsHelper::instance()->getIni("Others/autostart_use_task").toBool();
    ui->checkBox_use_task->setChecked(useTask);
    const auto read = [this](bool on) { onAutostartRead(on); };
    if (useTask)
        m_autorun->readLogonTask(SettingsHelper::instance()->getIni("Others/autostart_task_name").toString(), this,
                                 read);
    else
        m_autorun->readRunEntry(this, read);
    const bool contextMenu = SettingsHelper::instance()->getIni("Others/context_menu_separated").toBool();
    const bool openWith = SettingsHelper::instance()->getIni("Others/open_with_viewer").toBool();
    ui->checkBox_context_menu->setChecked(contextMenu);
    ui->checkBox_open_with_viewer->setChecked(openWith);
    ui->checkBox_remarks->setChecked(SettingsHelper::instance()->getIni("Others/remarks_enabled").toBool());
    if (!skipsIntegration()) {
        // The registry follows the settings, with the current program paths: an entry switched on is written again
        // while GlimViewer is there, one switched off is removed, in the user's hive and on the desktop.
        const bool viewer = viewerExists();
        const auto follow = [viewer](bool on, auto writeEntry, auto removeEntry, auto requestDesktop) {
            if (on && viewer) {
                writeEntry();
                requestDesktop(true);
            } else if (!on) {
                removeEntry();
                requestDesktop(false);
            }
        };
        follow(contextMenu, &registerContextMenu, &unregisterContextMenu,
               [](bool on) { requestDesktopContextMenu(on); });
        follow(openWith, &registerOpenWith, &unregisterOpenWith, [](bool on) { requestDesktopOpenWith(on); });
    }
    m_loading = false;
    m_loaded = true;
    updateUseTaskEnabled();
}

void SettingsWndSystemIntegration::hideUnavailableGroups()
{
    if (isPortableMode() || storeEdition()) {
        ui->frame_autostart->hide();
        ui->frame_glimviewer->hide();
    }
    if (storeEdition() && !isDirWritable(getDataDirPath()))
        ui->frame_remarks->hide();
}

void SettingsWndSystemIntegration::onAutostartRead(bool on)
{
    m_known = true;
    m_autostartOn = m_requested = on;
    updateUseTaskEnabled();
    // The General page reads the same for its box; only a switch asked for meanwhile is left to carry out.
    if (m_wish) {
        const bool wish = *m_wish;
        m_wish.reset();
        setAutostartChecked(wish);
    }
}

void SettingsWndSystemIntegration::updateUseTaskEnabled()
{
    // The mechanism is switched only while what is in force is known and no Run entry write is on its way.
    if (!isPortableMode())
        ui->checkBox_use_task->setEnabled(m_known && m_autostartOn && m_writes == 0);
}

void SettingsWndSystemIntegration::setAutostartChecked(bool on)
{
    if (!m_known) {
        m_wish = on; // carried out once what is in force is known
        return;
    }
    if (on == switchedTo())
        return;
    if (m_busy) {
        // One start-up change at a time: the General page's box goes back to what is in force.
        emit sigShowInfoText(tr("The previous start-up change is still running."), 5000);
        emit sigAutostartToggled(m_autostartOn);
        return;
    }
    if (isPortableMode() || !ui->checkBox_use_task->isChecked()) {
        writeRunEntry(on);
        return;
    }
    QPointer<SettingsWndSystemIntegration> self(this);
    // The store steps run even when the dialog closed while an elevated helper worked; only the page's own state
    // waits for the page.
    setStartupTask(on, [queue = m_autorun, self, on](bool ok, const QString& error) {
        if (ok)
            writeBesideTask(queue, self, false, false); // no Run entry beside the task
        if (!self)
            return;
        if (!ok) {
            emit self->sigShowInfoText(error, 5000);
            emit self->sigAutostartToggled(self->m_autostartOn);
            return;
        }
        self->m_autostartOn = on;
        self->updateUseTaskEnabled();
    });
}

void SettingsWndSystemIntegration::writeRunEntry(bool on)
{
    ++m_writes;
    ++m_switchWrites;
    m_requested = on;
    updateUseTaskEnabled();
    m_autorun->write(on, this, [this, on](const glim::platform::PlaceOutcome& out) {
        --m_writes;
        --m_switchWrites;
        onRunEntryWritten(on, out);
    });
}

void SettingsWndSystemIntegration::onRunEntryWritten(bool on, const glim::platform::PlaceOutcome& out)
{
    if (out.done())
        m_autostartOn = on;
    else
        emit sigShowInfoText(placeText(out), 5000); // a file of the user's holds the entry's name
    if (m_switchWrites == 0 && m_requested != m_autostartOn) {
        // The newest switch did not come about: the General page's box goes back to what is in force.
        m_requested = m_autostartOn;
        emit sigAutostartToggled(m_autostartOn);
    }
    updateUseTaskEnabled();
}

void SettingsWndSystemIntegration::writeBesideTask(AutorunQueue* queue,
                                                   const QPointer<SettingsWndSystemIntegration>& self, bool on,
                                                   bool reportRefusal)
{
    if (!self) {
        queue->write(on);
        return;
    }
    SettingsWndSystemIntegration* page = self;
    ++page->m_writes;
    page->updateUseTaskEnabled();
    queue->write(on, page, [page, reportRefusal](const glim::platform::PlaceOutcome& out) {
        --page->m_writes;
        if (reportRefusal && !out.done()) {
            // The Run entry was to take over from the task, which is gone: nothing starts with the session now.
            emit page->sigShowInfoText(placeText(out), 5000);
            page->m_autostartOn = page->m_requested = false;
            emit page->sigAutostartToggled(false);
        }
        page->updateUseTaskEnabled();
    });
}

void SettingsWndSystemIntegration::onUseTaskToggled(bool checked)
{
    if (m_loading || !m_loaded || isPortableMode())
        return;
    const bool old = SettingsHelper::instance()->getIni("Others/autostart_use_task").toBool();
    if (!m_known || m_writes > 0) {
        // What the switch would change is not known yet.
        emit sigShowInfoText(tr("The previous start-up change is still running."), 5000);
        rollbackUseTask(old);
        return;
    }
    SettingsHelper::instance()->setIni("Others/autostart_use_task", checked);
    if (!m_autostartOn)
        return;
    QPointer<SettingsWndSystemIntegration> self(this);
    AutorunQueue* queue = m_autorun;
    if (checked) {
        writeBesideTask(queue, self, false, false);
        setStartupTask(true, [queue, self, old](bool ok, const QString& error) {
            if (ok)
                return;
            writeBesideTask(queue, self, true, false);
            SettingsHelper::instance()->setIni("Others/autostart_use_task", old);
            if (!self)
                return;
            emit self->sigShowInfoText(error, 5000);
            self->rollbackUseTask(old);
        });
        return;
    }
    if (!hasAutostartTaskName()) {
        writeBesideTask(queue, self, true, true);
        return;
    }
    setStartupTask(false, [queue, self, old](bool ok, const QString& error) {
        if (ok) {
            writeBesideTask(queue, self, true, true);
            return;
        }
        SettingsHelper::instance()->setIni("Others/autostart_use_task", old);
        if (!self)
            return;
        emit self->sigShowInfoText(error, 5000);
        self->rollbackUseTask(old);
    });
}

void SettingsWndSystemIntegration::rollbackUseTask(bool old)
{
    SettingsHelper::instance()->setIni("Others/autostart_use_task", old);
    m_loading = true;
    ui->checkBox_use_task->setChecked(old);
    m_loading = false;
}

void SettingsWndSystemIntegration::setStartupTask(bool enable, Done done)
{
    if (!glim::platform::isElevated() && isAutostartTaskElevated()) {
        // Only an elevated process may change a task with the highest run level.
        runElevatedTaskCommand(enable, enable ? 0 : 1, [enable, done](bool ok, const QString& error) {
            if (ok) {
                if (enable)
                    saveAutostartTaskRecord(startupTaskName(), glimPath(), 0);
                else
                    clearAutostartTaskRecord();
            }
            done(ok, error);
        });
        return;
    }
    const QString path = glimPath();
    if (enable) {
        if (!taskSchedulerRegister(path, 0)) {
            done(false, tr("Failed to register the startup task."));
            return;
        }
        saveAutostartTaskRecord(startupTaskName(), path, 0);
    } else {
        if (!deleteStartupTask()) {
            done(false, tr("Failed to remove the startup task."));
            return;
        }
        clearAutostartTaskRecord();
    }
    done(true, QString());
}

void SettingsWndSystemIntegration::runElevatedTaskCommand(bool enable, int runLevel, Done done)
{
    const QStringList args{QStringLiteral("0"), enable ? QStringLiteral("8") : QStringLiteral("9"),
                           QString::number(runLevel), glimPath()};
    const QString helper = helperPath();
    qCDebug(lcSettingsDlg) << "[SystemIntegration] elevated helper" << helper << args;
    m_busy = true;
    setEnabled(false);
    // The helper waits for an elevation prompt and the scheduler; nothing blocks on it. The process belongs to the
    // application, not the page, so the record is written even when the dialog closed meanwhile, and quitting ends
    // the helper instead of waiting for it.
    auto* proc = new QProcess(qApp);
    auto* bound = new QTimer(proc);
    bound->setSingleShot(true);
    auto timedOut = std::make_shared<bool>(false);
    auto handled = std::make_shared<bool>(false);
    QPointer<SettingsWndSystemIntegration> self(this);
    const auto finish = [proc, self, done, handled](quint32 start, int exitCode) {
        if (*handled)
            return;
        *handled = true;
        proc->deleteLater();
        if (self) {
            self->m_busy = false;
            self->setEnabled(true);
        }
        bool ok = false;
        QString error;
        if (start == glim::platform::win32::kWaitTimeout)
            error = SettingsWndSystemIntegration::tr("The elevated operation did not finish in time.");
        else if (start != 0)
            error = SettingsWndSystemIntegration::tr("Failed to launch the elevated helper.");
        else if (exitCode != 0)
            error = SettingsWndSystemIntegration::tr("The elevated operation failed (code %1).").arg(exitCode);
        else
            ok = true;
        done(ok, error);
        if (self)
            emit self->sigStartupChangeFinished(ok);
    };
    connect(proc, &QProcess::finished, qApp, [finish, timedOut](int code, QProcess::ExitStatus status) {
        finish(*timedOut ? glim::platform::win32::kWaitTimeout : 0u, status == QProcess::NormalExit ? code : -1);
    });
    connect(proc, &QProcess::errorOccurred, qApp, [finish](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            finish(glim::platform::win32::kAccessDenied, -1);
    });
    connect(bound, &QTimer::timeout, proc, [proc, timedOut] {
        qCWarning(lcSettingsDlg) << "[SystemIntegration] elevated helper did not finish in time, ending it";
        *timedOut = true;
        proc->kill();
    });
    const quint32 rc = glim::platform::startElevatedProcess(*proc, helper, args);
    if (rc != 0) {
        // Answered like a finished helper: after this call returns.
        QTimer::singleShot(0, qApp, [finish, rc] { finish(rc, -1); });
        return;
    }
    bound->start(m_elevatedTimeoutMs);
}

void SettingsWndSystemIntegration::onContextMenuToggled(bool checked)
{
    applyRegistrationToggle(checked, "Others/context_menu_separated", ui->checkBox_context_menu, &registerContextMenu,
                            &unregisterContextMenu, tr("Failed to register the context menu entry."));
    if (m_loading || skipsIntegration())
        return;
    // The file managers' menus follow what the hive now holds; a menu whose place holds something not Glim's is told.
    requestDesktopContextMenu(ui->checkBox_context_menu->isChecked(), this,
                              [this](const explorers::FileManagerActionsOutcome& out) {
                                  const QStringList texts = contextMenuTexts(out);
                                  if (!texts.isEmpty())
                                      emit sigShowInfoText(texts.join(QLatin1Char('\n')), 5000);
                              });
}

QStringList SettingsWndSystemIntegration::contextMenuTexts(const explorers::FileManagerActionsOutcome& out)
{
    QStringList texts;
    for (const explorers::FileManagerMenuOutcome& menu : out.menus) {
        if (!menu.outcome.done())
            texts << placeText(menu.outcome);
    }
    return texts;
}

void SettingsWndSystemIntegration::onOpenWithToggled(bool checked)
{
    applyRegistrationToggle(checked, "Others/open_with_viewer", ui->checkBox_open_with_viewer, &registerOpenWith,
                            &unregisterOpenWith, tr("Failed to register Open with entry."));
    if (m_loading || skipsIntegration())
        return;
    // The desktop's half follows what the hive now holds; what it could not do is told, and a registration that
    // could not write GlimViewer's entry rolls back like a failed registry write.
    const bool on = ui->checkBox_open_with_viewer->isChecked();
    OpenWithRegistrar::instance()->whenDone(
        requestDesktopOpenWith(on), this, [this, on](const glim::platform::OpenWithOutcome& out) {
            QStringList texts = placeTexts(out.leftInPlace);
            if (on && !out.ok) {
                if (texts.isEmpty())
                    texts << tr("Failed to register Open with entry.");
                unregisterOpenWith();
                SettingsHelper::instance()->setIni("Others/open_with_viewer", false);
                const QSignalBlocker block(ui->checkBox_open_with_viewer);
                ui->checkBox_open_with_viewer->setChecked(false);
                requestDesktopOpenWith(false);
            }
            if (!texts.isEmpty())
                emit sigShowInfoText(texts.join(QLatin1Char('\n')), 5000);
        });
}

QStringList SettingsWndSystemIntegration::placeTexts(const QList<glim::platform::PlaceOutcome>& places)
{
    QStringList out;
    for (const glim::platform::PlaceOutcome& place : places)
        out << placeText(place);
    return out;
}

QString SettingsWndSystemIntegration::placeText(const glim::platform::PlaceOutcome& place)
{
    using glim::platform::PlaceRefusal;
    // The reason first: the message bar cuts a long line at its end. The home is "~", as the user knows it.
    QString path = place.path;
    const QString home = QDir::homePath() + QLatin1Char('/');
    if (path.startsWith(home))
        path = QStringLiteral("~/") + path.mid(home.size());
    path = QDir::toNativeSeparators(path);
    switch (place.refusal) {
    case PlaceRefusal::Link:
        return tr("Left as it is (a symbolic link; Glim writes through none): %1").arg(path);
    case PlaceRefusal::NotAFile:
        return tr("Left as it is (not a regular file): %1").arg(path);
    case PlaceRefusal::Unreadable:
        return tr("Left as it is (Glim cannot read it): %1").arg(path);
    case PlaceRefusal::TooLarge:
        return tr("Left as it is (too large for Glim to change): %1").arg(path);
    case PlaceRefusal::NotGlims:
        return tr("Left as it is (not Glim's): %1").arg(path);
    case PlaceRefusal::None:
        break;
    }
    if (path.isEmpty())
        return tr("Not changed: %1").arg(place.error);
    return tr("Could not be changed (%1): %2").arg(place.error, path);
}

void SettingsWndSystemIntegration::applyRegistrationToggle(bool checked, const char* key, QCheckBox* box,
                                                           bool (*doRegister)(), void (*doUnregister)(),
                                                           const QString& failure)
{
    if (m_loading || skipsIntegration())
        return;
    const auto rollback = [&] {
        doUnregister(); // what a failed registration left half written
        SettingsHelper::instance()->setIni(key, false);
        const QSignalBlocker block(box);
        box->setChecked(false);
    };
    if (checked) {
        if (!viewerExists()) {
            emit sigShowInfoText(
                tr("GlimViewer.exe is missing. Reinstall the application or check the installation directory."), 5000);
            rollback();
            return;
        }
        if (!doRegister()) {
            emit sigShowInfoText(failure, 5000);
            rollback();
            return;
        }
    } else {
        doUnregister();
    }
    SettingsHelper::instance()->setIni(key, checked);
}

void SettingsWndSystemIntegration::onRemarksToggled(bool checked)
{
    if (m_loading)
        return;
    SettingsHelper::instance()->setIni("Others/remarks_enabled", checked);
}

void SettingsWndSystemIntegration::save()
{
    if (skipsIntegration())
        return;
    // What the desktop's places refused is shown after the dialog closed: the user asked for these changes.
    // A start-up change still running finishes the mechanism itself (its completion writes or restores the Run
    // entry); writing it here too could leave a Run entry beside the task.
    if (!m_busy) {
        SettingsHelper::instance()->setIni("Others/autostart_use_task", ui->checkBox_use_task->isChecked());
        // Written again with the current program path, after the writes still on their way; what it finds is told
        // after the dialog closed. Before the first answer only a switch the user asked for is written.
        const std::optional<bool> on = m_known ? std::optional<bool>(switchedTo()) : m_wish;
        if (!ui->checkBox_use_task->isChecked() && on)
            m_autorun->write(*on, qApp, [](const glim::platform::PlaceOutcome& out) {
                if (!out.done())
                    showOnScreen(placeText(out));
            });
    }
    const bool viewer = viewerExists();
    if (SettingsHelper::instance()->getIni("Others/context_menu_separated").toBool() && viewer) {
        registerContextMenu();
        requestDesktopContextMenu(true, qApp, [](const explorers::FileManagerActionsOutcome& out) {
            const QStringList texts = contextMenuTexts(out);
            if (!texts.isEmpty())
                showOnScreen(texts.join(QLatin1Char('\n')));
        });
    }
    if (SettingsHelper::instance()->getIni("Others/open_with_viewer").toBool() && viewer) {
        registerOpenWith();
        OpenWithRegistrar::instance()->whenDone(requestDesktopOpenWith(true), qApp,
                                                [](const glim::platform::OpenWithOutcome& out) {
                                                    const QStringList texts = placeTexts(out.leftInPlace);
                                                    if (!texts.isEmpty())
                                                        showOnScreen(texts.join(QLatin1Char('\n')));
                                                });
    }
}

void SettingsWndSystemIntegration::updateDPR(double dpr)
{
    m_dpr = dpr;
    applyScrolledPageStyle(this, ui->scrollAreaWidgetContents, dpr);
    applySettingsFrameMetrics(ui->frame_autostart, ui->wnd_title_autostart, dpr);
    applySettingsFrameMetrics(ui->frame_glimviewer, ui->wnd_title_glimviewer, dpr);
    applySettingsFrameMetrics(ui->frame_remarks, ui->wnd_title_remarks, dpr);
    QPushButton* assoc = ui->pushButton_viewer_assoc;
    assoc->setFixedWidth(px(QFontMetricsF(assoc->font()).horizontalAdvance(assoc->text()) + 2 * 16 * dpr));
    assoc->setFixedHeight(px(28 * dpr));
}

void SettingsWndSystemIntegration::updateTheme(int)
{
    ui->scrollArea->verticalScrollBar()->setProperty("theme_background_color", QColor(Qt::transparent));
    for (QFrame* frame : {ui->frame_autostart, ui->frame_glimviewer, ui->frame_remarks}) {
        frame->setProperty("theme_background_color", app_theme::getColor(24));
        frame->setProperty("theme_border_color", app_theme::getColor(25));
    }
}
