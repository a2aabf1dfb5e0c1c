#pragma once
// Runs the Control capability of plug-in records on the file a preview window shows: which records apply to a path,
// and starting one of them as a detached process (argv only, never through a shell). Each start is reported once,
// from the event loop after run() has returned, unless the pending reports were cleared first.

#include "plugins/controlcommand.h"
#include "plugins/extensionrecord.h"
#include "plugins/filetypeclasses.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

class ExtensionRegistry;

struct DetachedStartResult {
    bool started = false;
    QString error;
    qint64 pid = 0;
};

class ControlCapabilityHandler : public QObject {
    Q_OBJECT
public:
    ControlCapabilityHandler(const ExtensionRegistry* records, QObject* parent = nullptr);
    ~ControlCapabilityHandler() override;

    QList<ExtensionRecord> matchingRecords(const QString& path) const;
    void run(const ExtensionRecord& record, const QString& path, const QUuid& requestId, const QString& screenshotPath);
    void clearPending();
    void cancelPending() { clearPending(); }
    bool isPending(const QUuid& id) const { return m_pending.contains(id); }

signals:
    void finished(const QString& recordId, bool success, const QString& error);
    void invocationFinished(const QUuid& invocationId, const QString& recordId, bool success, const QString& error);

private:
    void postOutcome(const QUuid& requestId, const QString& recordId, bool success, const QString& error);

    const ExtensionRegistry* m_records;
    QSet<QUuid> m_pending;
};

bool isExtensionMatcherToken(const QString& token);
bool matchesExtensionTokens(const QStringList& tokens, const QFileInfo& file, std::optional<FileTypeClasses>& classes);
DetachedStartResult startCommandDetached(const ControlCommand& command);
