#pragma once
// One run of the installer without its window: it checks the target, stops the installation's programs, runs a
// SetupWorker and ends the run (starting the installed program, or cleaning up the staged uninstaller). A silent run
// is this alone, on the toolkit's core; the window gives it a face that shows pages and asks the user.

#include "appcontext.h"

#include <QObject>
#include <QStringList>

class SetupWorker;

// What the window shows and asks during a run. Every call comes on the user-interface thread.
class SetupFace {
public:
    enum class StillRunning { Retry, Ignore, Cancel };

    virtual ~SetupFace() = default;
    virtual void showProgressPage() = 0;
    virtual void showInstallPage() = 0;
    virtual void setTagline(const QString& text) = 0;
    virtual void followWorker(SetupWorker* worker) = 0;
    virtual void showErrorStatus(const QString& text) = 0;
    virtual void showError(const QString& text) = 0;
    virtual void showWarning(const QString& text) = 0;
    virtual StillRunning askStillRunning(const QStringList& remaining, bool mayIgnore) = 0;
    virtual bool askRetry(const QString& question) = 0;
    virtual void showFinished(const QString& headline, const QString& place, const QString& note) = 0;
};

class SetupRun : public QObject {
    Q_OBJECT
public:
    // `face` may be null (a silent run); it outlives the run.
    SetupRun(const AppContext& context, SetupFace* face, QObject* parent = nullptr);
    ~SetupRun() override;

    void installSilent();
    void uninstallSilent();
    void startInstall(const QString& target, bool allowPrompt);
    void uninstallHelper(bool clearSettings, bool allowPrompt);

    int exitCode() const { return m_exitCode; }
    bool isBusy() const { return m_busy; }
    const AppContext& context() const { return m_context; }
    void setAppDir(const QString& dir) { m_context.dir_app = dir; }

    void onRequestRetryOrAbort(const QString& msg, bool& outRetry);

private:
    bool asks() const { return m_face && !m_context.silent; }
    bool ensureProcessesStopped(bool allowPrompt);
    void startFailure(const QString& logText, const QString& userText);
    void wireWorker(SetupWorker* worker);
    void onInstallError(const QString& msg);
    void onInstallFinished();
    void onUninstallFinished();
    // The files at the desktop's places the run left as they were: printed, and shown on the finish page.
    void printLeftInPlace() const;
    QString withLeftInPlace(const QString& note) const;

    AppContext m_context;
    SetupFace* m_face = nullptr;
    bool m_busy = false;
    int m_exitCode = 0;
    QStringList m_leftInPlace;
};
