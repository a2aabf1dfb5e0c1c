#pragma once
// Runs one plug-in program at a time: argv only (never a shell), standard input closed, output captured up to a cap,
// a time limit on every run, the exit code judged and the expected output file looked up. Nothing waits for the
// child: a program that can't start is reported through finished() like any other failure. Each accepted run is
// reported once through finished(), unless it is cancelled, replaced or the runner goes. Ending a run never waits
// for the child: its tree is killed and the process object is reaped from the event loop.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

struct ProcessRunRequest {
    QUuid id;
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QProcessEnvironment environment;
    QString outputDirectory; // must exist when set
    QString ownedRoot;       // bounds every removal in outputDirectory
    QString outputStem;      // expected output without extension; empty: none expected
    QList<int> successExitCodes{0};
    int timeoutMs = -1; // 0 or less: the default ceiling
    bool clearOutputDirectory = false;
    bool useCmdWrapper = true;
};

struct ProcessRunResult {
    QUuid id;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    QString outputFile;
    QByteArray standardOutput;
    QString errorOutput;   // what the program wrote to its error channel, capped
    bool timedOut = false; // stopped at its time limit
    int limitMs = 0;       // the time limit the run had
    QString error;         // empty: success
};
Q_DECLARE_METATYPE(ProcessRunResult)

// Keeps the first `limit` bytes appended and drops the rest.
class CappedByteBuffer {
public:
    explicit CappedByteBuffer(int limit) : m_limit(limit) {}
    void append(const QByteArray& bytes);
    QByteArray take();
    void clear() { m_data.clear(); }
    const QByteArray& data() const { return m_data; }

private:
    int m_limit;
    QByteArray m_data;
};

class ProcessRunner : public QObject {
    Q_OBJECT
public:
    // Every run ends within this, whatever the request says.
    static constexpr int kRunCeilingMs = 120000;
    static constexpr int kCaptureLimit = 16384;
    // Output lines logged per channel and run; later output is only counted.
    static constexpr int kLoggedChunks = 4;

    explicit ProcessRunner(QObject* parent = nullptr);
    ~ProcessRunner() override;

    // The ceiling of its later runs (0 or less: kRunCeilingMs), for a host with shorter needs.
    void setCeilingMs(int ms) { m_ceilingMs = ms > 0 ? ms : kRunCeilingMs; }
    bool start(const ProcessRunRequest& request);
    // Ends the run without a report. With keepOutput the output folder is left as it is, for a caller that removes
    // it elsewhere.
    void cancel(const QUuid& id, bool keepOutput = false);
    void cancelCurrent(bool keepOutput = false);
    bool isRunning() const { return !m_current.id.isNull(); }
    QUuid currentId() const { return m_current.id; }
    // The child of the current run; 0 when none runs.
    qint64 currentPid() const;
    // The time limit armed for the current run; 0 when idle.
    int armedTimeoutMs() const { return m_timer.isActive() ? m_timer.interval() : 0; }

signals:
    void finished(const ProcessRunResult& result);

private:
    ProcessRunRequest reset(bool keepOutput = false);
    void killTree();
    void retireProcess();
    void finish(const ProcessRunResult& result);
    void captureChannel(QProcess::ProcessChannel channel);
    void onProcessError(QProcess::ProcessError error);
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onTimeout();

    QProcess* m_process = nullptr; // one per run; retired (reaped later) when the run ends
    QTimer m_timer;
    int m_ceilingMs = kRunCeilingMs;
    ProcessRunRequest m_current;
    bool m_stopping = false;
    CappedByteBuffer m_stderr{kCaptureLimit};
    CappedByteBuffer m_stdout{kCaptureLimit};
    int m_loggedChunks[2] = {0, 0};
};

// The visible files named <file name of stem>.<anything> in folder, newest first.
QStringList outputFiles(const QString& folder, const QString& stem);
// The newest of them; empty when none.
QString findOutputFile(const QString& folder, const QString& stem);
QString truncateForLog(const QString& text, int maxChars);
QString summarizeOutput(const QString& text);
// Programs this system cannot run: batch files and PowerShell scripts need cmd.exe or PowerShell.
bool isWindowsScript(const QString& program);
