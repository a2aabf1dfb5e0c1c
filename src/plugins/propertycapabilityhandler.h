#pragma once
// Runs the Property capability of the matching process plug-ins for one file, each in a request folder and a
// ProcessBackend of its own, and hands every run's properties to the inspector through finished(). The request
// folder is gone before the result is emitted: pictures are already decoded into it.

#include "plugins/extensionrecord.h"
#include "plugins/filetypeclasses.h"
#include "plugins/processbackend.h"
#include "plugins/propertyscriptresult.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>

class ExtensionRegistry;

struct PendingPropertyRequest {
    QUuid requestId;
    QString path;
    QString recordId;
    QString requestDir;
    int resultSchema = 0;
    int order = 0;
    QPointer<ProcessBackend> backend;
};

// Whether a property plug-in's extension tokens take the path (folder, file and all tokens need an existing path).
bool propertyTokensMatch(const QStringList& tokens, const QFileInfo& file, std::optional<FileTypeClasses>& classes);

class PropertyCapabilityHandler : public QObject {
    Q_OBJECT
public:
    // Runs of one request beyond this are not started: each is a process of its own.
    static constexpr int kMaxRunsPerRequest = 4;

    PropertyCapabilityHandler(const ExtensionRegistry* records, QObject* parent = nullptr);
    ~PropertyCapabilityHandler() override;

    Q_INVOKABLE QList<QUuid> request(const QString& path);
    Q_INVOKABLE void cancelPending();
    void cancelRequest(const QUuid& id);
    bool isPending(const QUuid& id) const { return m_pending.contains(id); }
    int pendingCount() const { return int(m_pending.size()); }
    QList<ExtensionRecord> recordsForFile(const QString& path) const;
    static QString requestDirPath(const QUuid& id);

signals:
    void finished(const PropertyScriptResult& result);

private:
    void onBackendFinished(const QUuid& id, const BackendResult& result);

    const ExtensionRegistry* m_records;
    QHash<QUuid, PendingPropertyRequest> m_pending;
};
