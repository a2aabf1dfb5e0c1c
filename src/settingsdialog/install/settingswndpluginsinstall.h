#pragma once
// The installation tasks page of the Viewers page: runs queued plug-in installations one at a time through
// PluginInstallerTask and shows the running one's title, progress, cancel button and log. Requests are appended and
// the one that ended is removed. The log renders only the task's own headings as rich text; everything else is
// plain text, and its links open only when they are http or https.

#include "settingsdialog/install/plugininstallertask.h"
#include "settingsdialog/install/plugininstalltypes.h"

#include "plugins/pluginpackagedeployer.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace Ui {
class SettingsWndPluginsInstall;
}

class QProgressBar;
class QUrl;

class SettingsWndPluginsInstall : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWndPluginsInstall(QWidget* parent = nullptr);
    ~SettingsWndPluginsInstall() override;

    void init();
    void updateDPR(double ratio);
    void updateTheme(int theme);
    // Queues a request unless one with the same source is queued; starts nothing.
    void startInstall(const PluginInstallRequest& request);
    void startInstall(const QString& name, const QString& ext, const QString& url_dl);
    // Starts the first queued request when none runs; false with an empty queue (the idle page shows).
    bool updateTaskView();
    void cancelTask();
    bool isBusy() const;
    // The 7-Zip program of the tasks it starts from now on; empty (the default) for the bundled one.
    void setSevenZipProgram(const QString& program) { m_sevenZipProgram = program; }

    QList<PluginInstallRequest> queue() const { return m_queue; }
    PluginInstallerTask* runningTask() const { return m_task; }
    QProgressBar* progressBar() const { return m_progress; }
    Ui::SettingsWndPluginsInstall* form() const { return ui; }

    // Whether a log line is one of the task's own markup lines (a heading or the red warning, nothing quoted from
    // outside unescaped); other lines are shown as plain text.
    static bool isTaskMarkup(const QString& line);
    // The overall percent of a stage's report.
    static int overallPercent(plugin_install::Stage stage, int percent);

signals:
    void sigGotoAvailTab();
    void sigInstallProgress(int percent);
    void sigFailed(const QString& message);
    void sigPrepared(glim_plugin::PreparedPackage& package, bool& accepted);

private:
    void runTask(const PluginInstallRequest& request, const QString& folder);
    void onCancelClicked();
    void onAddLine(const QString& line);
    void onProgress(plugin_install::Stage stage, int percent);
    void onFinished(const QList<plugin_install::JsonParseRet>& parsed);
    void onError(const QString& message);
    void onCancelled();
    void onAnchorClicked(const QUrl& url);
    void appendLine(const QString& line);
    void endTitle(const char* word);
    void endTask();

    QProgressBar* m_progress = nullptr;
    QPointer<PluginInstallerTask> m_task;
    QString m_sevenZipProgram;
    QList<PluginInstallRequest> m_queue;
    int m_progressLine = -1;
    PluginInstallRequest m_running;
    Ui::SettingsWndPluginsInstall* ui = nullptr;
};
