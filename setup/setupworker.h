#pragma once
// The installer's work object: one run of the install flow or the uninstall flow, on the user-interface thread,
// reporting through its signals (the window decides what the user sees).

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class InstallTransaction;

class SetupWorker : public QObject {
    Q_OBJECT
public:
    SetupWorker(const QString& targetDir, bool updateMode, bool isUninstall, QObject* parent = nullptr);
    ~SetupWorker() override;

    void setAllowPrompt(bool allow);
    void setClearSettings(bool clear);

    // The folder of the running installer (normalised); the payload lies beside it.
    static QString installerDir();

public slots:
    void doWork();

signals:
    void progressStep(int index);
    void progressText(const QString& text);
    void sigError(const QString& msg);
    void workFinished();
    void sigRequestRetryOrAbort(const QString& msg, bool& outRetry);
    // A file at one of the desktop's places was left as it is (it isn't Glim's): what and why, for the user.
    void leftInPlace(const QString& text);

private:
    void step(int index, const QString& text);
    void doInstall();
    bool checkPrerequisites();
    bool checkTarget();
    bool copyFiles();
    bool extractVerified(QString* refusal);
    bool copyUninstaller(QString* errorOut);
    bool createShortcut();

    void doUninstall();
    bool removeFiles();
    void removeShortcuts();
    void removeStartMenuShortcuts();
    void removeUserSettings();
    void removeDataRoot(const QString& base, const char* what);

    bool m_clearSettings = false;
    bool m_allowPrompt = true;
    QString m_targetDir;
    bool m_isUninstall = false;
    bool m_updateMode = false;
    // The uninstaller was copied into the stage during the last extraction.
    bool m_earlyUninstaller = false;
    QStringList m_oldFiles;
    QStringList m_newFiles;
    std::unique_ptr<InstallTransaction> m_transaction;
};
