#pragma once
// The System page: how Glim starts with the session (logon task or Run entry, carried out the moment the General
// page's switch is toggled), GlimViewer's shell registrations and the file-remarks switch. What is in force is read,
// and the Run entry written, by an AutorunQueue off the user-interface thread, in the order asked; a switch asked for
// before the first answer is carried out once it came. A logon task recorded with the highest run level is changed
// through an elevated glimhelper, off the user-interface thread and bounded in time; the page is disabled until it
// answers.

#include "explorers/filemanagermenus.h"
#include "platform/sharedplaces.h"
#include "services/autorunqueue.h"

#include <QPointer>
#include <QWidget>
#include <ctime>
#include <functional>
#include <optional>

namespace Ui {
class SettingsWndSystemIntegration;
}
class QCheckBox;

class SettingsWndSystemIntegration : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWndSystemIntegration(QWidget* parent = nullptr);
    ~SettingsWndSystemIntegration() override;

    // The queue its start-up reads and writes go through (before init); the program's shared one unless set.
    void setAutorunQueue(AutorunQueue& queue) { m_autorun = &queue; }
    void init(double dpr);
    double ratio() const { return m_dpr; }
    bool isAutostartOn() const { return m_autostartOn; }
    bool isAutostartChecked() const { return m_autostartOn; }
    // True while an elevated glimhelper is changing the logon task.
    bool isBusy() const { return m_busy; }
    // What is in force was read, and no Run entry write nor elevated helper of this page is still running.
    bool isAutostartSettled() const { return m_known && m_writes == 0 && !m_busy; }

    // How long the elevated helper may take before it is ended and the change counts as failed.
    int elevatedTimeoutMs() const { return m_elevatedTimeoutMs; }
    void setElevatedTimeoutMs(int ms) { m_elevatedTimeoutMs = ms; }
    // Why a file at one of the desktop's places was left as it is, for the user.
    static QString placeText(const glim::platform::PlaceOutcome& place);
    static QStringList placeTexts(const QList<glim::platform::PlaceOutcome>& places);
    static QStringList contextMenuTexts(const explorers::FileManagerActionsOutcome& out);

public slots:
    void updateDPR(double dpr);
    void updateTheme(int theme);
    void save();
    void saveSettings() { save(); }
    void setAutostartChecked(bool checked);

signals:
    void sigShowInfoText(const QString& text, time_t durationMs);
    void sigAutostartToggled(bool checked);
    // A start-up change finished (after its record was written), successful or not.
    void sigStartupChangeFinished(bool ok);

private:
    using Done = std::function<void(bool ok, const QString& error)>;

    void load();
    void onAutostartRead(bool on);
    // Where the switch stands: what its newest write asks for while one is on its way, else what is in force.
    bool switchedTo() const { return m_switchWrites > 0 ? m_requested : m_autostartOn; }
    void writeRunEntry(bool on);
    void onRunEntryWritten(bool on, const glim::platform::PlaceOutcome& outcome);
    // A Run entry change that goes with a logon task change; carried out also when the page is gone meanwhile.
    static void writeBesideTask(AutorunQueue* queue, const QPointer<SettingsWndSystemIntegration>& self, bool on,
                                bool reportRefusal);
    void hideUnavailableGroups();
    void updateUseTaskEnabled();
    void onUseTaskToggled(bool checked);
    void onContextMenuToggled(bool checked);
    void onOpenWithToggled(bool checked);
    void onRemarksToggled(bool checked);
    void setStartupTask(bool enable, Done done);
    void runElevatedTaskCommand(bool enable, int runLevel, Done done);
    void rollbackUseTask(bool old);
    void applyRegistrationToggle(bool checked, const char* key, QCheckBox* box, bool (*doRegister)(),
                                 void (*doUnregister)(), const QString& failure);
    bool skipsIntegration() const;

    Ui::SettingsWndSystemIntegration* ui = nullptr;
    double m_dpr = 1.0;
    AutorunQueue* m_autorun = &AutorunQueue::shared();
    bool m_autostartOn = false;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_busy = false;
    int m_elevatedTimeoutMs = 120000;
    bool m_known = false;       // the first read of what is in force answered
    int m_writes = 0;           // Run entry writes of this page not answered yet
    int m_switchWrites = 0;     // of them, the switch's own
    bool m_requested = false;   // what the newest of the switch's writes asks for
    std::optional<bool> m_wish; // the switch, asked for before the first answer
};
