#pragma once
// The installer's one window: the face of a SetupRun, showing its pages and asking the user (silent runs need no
// window at all; one made for a silent context stays hidden and asks nothing).

#include "appcontext.h"
#include "setuprun.h"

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

class MainWindow : public QWidget, private SetupFace {
    Q_OBJECT
public:
    explicit MainWindow(const AppContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    bool init();
    void installSilent();
    void uninstallSilent();
    void startUpdate();
    int exitCode() const { return m_run.exitCode(); }

    InstallPage* installPage() const { return m_installPage; }
    ProgressPage* progressPage() const { return m_progressPage; }
    UninstallPage* uninstallPage() const { return m_uninstallPage; }
    FinishPage* finishPage() const { return m_finishPage; }
    QStackedWidget* pageStack() const { return m_pageStack; }
    bool isBusy() const { return m_run.isBusy(); }
    const AppContext& context() const { return m_run.context(); }

    void startInstall(const QString& target, bool allowPrompt);
    void startUninstall();
    void uninstallHelper(bool clearSettings, bool allowPrompt);

public slots:
    void onRequestRetryOrAbort(const QString& msg, bool& outRetry);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The run's face.
    void showProgressPage() override;
    void showInstallPage() override;
    void setTagline(const QString& text) override;
    void followWorker(SetupWorker* worker) override;
    void showErrorStatus(const QString& text) override;
    void showError(const QString& text) override;
    void showWarning(const QString& text) override;
    StillRunning askStillRunning(const QStringList& remaining, bool mayIgnore) override;
    bool askRetry(const QString& question) override;
    void showFinished(const QString& headline, const QString& place, const QString& note) override;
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
    SetupRun m_run;
};
