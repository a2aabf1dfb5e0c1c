#pragma once
// Runs the Property capability of the matching process plug-ins for one file, each in a request folder and a
// ProcessBackend of its own, and hands every run's properties to the inspector through finished(). A few run at
// once; the others wait for a free place. The document is read and its pictures decoded on the worker pool, within
// a pixel budget per result and per file; the request folder is gone before the result is emitted.

#include "plugins/extensionrecord.h"
#include "plugins/filetypeclasses.h"
#include "plugins/processbackend.h"
#include "plugins/propertyscriptresult.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

class ExtensionRegistry;

struct PendingPropertyRequest {
    QUuid requestId;
    QString path;
    QString recordId;
    QString requestDir;
    int resultSchema = 0;
    int order = 0;
    int group = 0; // the request() call it belongs to
    bool decoding = false;
    ExtensionRecord record;                      // kept until the run starts
    std::shared_ptr<std::atomic<qint64>> pixels; // shared by the runs for one file
    QPointer<ProcessBackend> backend;
};

// Whether a property plug-in's extension tokens take the path (folder, file and all tokens need an existing path).
bool propertyTokensMatch(const QStringList& tokens, const QFileInfo& file, std::optional<FileTypeClasses>& classes);

class PropertyCapabilityHandler : public QObject {
    Q_OBJECT
public:
    // Runs of one request that run at once (each is a process of its own); the others queue.
    static constexpr int kMaxParallelRuns = 4;

    PropertyCapabilityHandler(const ExtensionRegistry* records, QObject* parent = nullptr);
    ~PropertyCapabilityHandler() override;

    Q_INVOKABLE QList<QUuid> request(const QString& path);
    Q_INVOKABLE void cancelPending();
    void cancelRequest(const QUuid& id);
    bool isPending(const QUuid& id) const { return m_pending.contains(id); }
    // Whether the run's process was started (false while it queues).
    bool isStarted(const QUuid& id) const
    {
        const auto it = m_pending.constFind(id);
        return it != m_pending.constEnd() && it->backend;
    }
    // Whether the run has ended and its document is being read on the pool.
    bool isDecoding(const QUuid& id) const
    {
        const auto it = m_pending.constFind(id);
        return it != m_pending.constEnd() && it->decoding;
    }
    int pendingCount() const { return int(m_pending.size()); }
    QList<ExtensionRecord> recordsForFile(const QString& path) const;
    static QString requestDirPath(const QUuid& id);

signals:
    void finished(const PropertyScriptResult& result);

private:
    void onBackendFinished(const QUuid& id, const BackendResult& result);
    void onDecoded(const PropertyScriptResult& result);
    // Starts the queued runs of the group while places are free; false when this handler went meanwhile.
    bool startQueued(int group);
    bool startRun(const QUuid& id);

    const ExtensionRegistry* m_records;
    QHash<QUuid, PendingPropertyRequest> m_pending;
    QList<QUuid> m_queue; // runs not started yet, in order
    int m_groups = 0;
};
