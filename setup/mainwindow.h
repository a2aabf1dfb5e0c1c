#pragma once
// The installer's one window and the controller of a run: it checks the target, stops the installation's programs,
// runs a SetupWorker and ends the run (starting the installed program, or cleaning up the staged uninstaller). Silent
// runs keep it hidden.

#include "appcontext.h"

#include <QWidget>

class FinishPage;
class FooterWidget;
class InstallPage;
class ProgressPage;
class QFrame;
class QLabel;
class QStackedWidget;
class SetupWorker;
class UninstallPage;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(const AppContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    bool init();
    void installSilent();
    void uninstallSilent();
    void startUpdate();
    int exitCode() const { return m_exitCode; }

    InstallPage* installPage() const { return m_installPage; }
    ProgressPage* progressPage() const { return m_progressPage; }
    UninstallPage* uninstallPage() const { return m_uninstallPage; }
    FinishPage* finishPage() const { return m_finishPage; }
    QStackedWidget* pageStack() const { return m_pageStack; }
    bool isBusy() const { return m_busy; }
    const AppContext& context() const { return m_context; }

    void startInstall(const QString& target, bool allowPrompt);
    void startUninstall();
    void uninstallHelper(bool clearSettings, bool allowPrompt);

public slots:
    void onRequestRetryOrAbort(const QString& msg, bool& outRetry);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool ensureProcessesStopped(bool allowPrompt);
    void startFailure(const QString& logText, const QString& userText);
    void wireWorker(SetupWorker* worker);
    void onInstallError(const QString& msg);
    void onInstallFinished();
    void onUninstallFinished();
    void showFinished(const QString& headline, const QString& place, const QString& note);
    // The page shown next; a silent run has none.
    void showPage(QWidget* page);
    void centreOnScreen();
    void updateDpr();
    void updateTheme();

    QLabel* m_logoLabel = nullptr;
    QWidget* m_logoSpacer = nullptr;
    QLabel* m_nameLabel = nullptr;
    QWidget* m_nameSpacer = nullptr;
    QLabel* m_taglineLabel = nullptr;
    QWidget* m_taglineSpacer = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    InstallPage* m_installPage = nullptr;
    ProgressPage* m_progressPage = nullptr;
    UninstallPage* m_uninstallPage = nullptr;
    FinishPage* m_finishPage = nullptr;
    QWidget* m_stackSpacer = nullptr;
    QFrame* m_separatorLine = nullptr;
    QWidget* m_separatorSpacer = nullptr;
    FooterWidget* m_footer = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_linkLabel = nullptr;
    AppContext m_context;
    bool m_busy = false;
    int m_exitCode = 0;
};
