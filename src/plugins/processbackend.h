#pragma once
// Executes one capability invocation of a process plug-in for one file: checks the record and the output folder,
// resolves the program, names the output after the input, expands the placeholders of the arguments in one pass and
// hands the run to its ProcessRunner. Every execute() ends in exactly one finished() unless cancelled or replaced.

#include "plugins/extensionrecord.h"
#include "plugins/processrunner.h"

#include <QMetaType>
#include <QObject>
#include <QUuid>

struct BackendRequest {
    QUuid id;
    ExtensionCapability capability = ExtensionCapability::Preview;
    QString inputFile;
    QString screenshotPath;
    QString outputDirectory;
    QString ownedRoot;
};

struct BackendResult {
    QUuid id;
    int exitCode = -1;
    QString outputFile;
    QByteArray standardOutput;
    QString errorOutput;   // the program's error channel, capped
    bool timedOut = false; // stopped at its time limit
    int limitMs = 0;       // the time limit the run had
    QString error;         // empty: success
};
Q_DECLARE_METATYPE(BackendResult)

class ProcessBackend : public QObject {
    Q_OBJECT
public:
    explicit ProcessBackend(QObject* parent = nullptr);
    ~ProcessBackend() override;

    void execute(const ExtensionRecord& record, const BackendRequest& request);
    bool runRequest(const ProcessRunRequest& request);
    // With keepOutput the run's output folder is left for the caller to remove.
    void cancel(const QUuid& id, bool keepOutput = false);
    void reset(bool keepOutput = false);
    qint64 currentPid() const { return m_runner.currentPid(); }

    // The MD5 of the lower-cased input path, as 32 lower-case hex digits.
    static QString outputNameFor(const QString& inputFile);

signals:
    void finished(const BackendResult& result);

private:
    void onRunnerFinished(const ProcessRunResult& result);
    void refuse(const QUuid& id, const QString& error);
    void clearPending();

    ProcessRunner m_runner;
    bool m_noCache = false;
    QString m_outputDirectory;
    QString m_ownedRoot;
};
