/*
 * Runs the matching property plug-ins for a file and delivers one result per plug-in. request()
 * makes the matching records into pending entries of one group and queues them; startQueued() runs
 * a limited number per group, each with its own backend and folder. onBackendFinished() reports a
 * failure at once or sends the output to the thread pool, and onDecoded() reports what comes back.
 * An id is reported only while it is in m_pending, so cancelling removes the entry. A receiver of
 * finished() may delete the handler, hence the QPointer checks.
 */
#include "plugins/propertycapabilityhandler.h"

#include "plugins/extensionregistry.h"
#include "plugins/pluginslog.h"
#include "plugins/propertyresultformat.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitiesprj.h"

#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

bool propertyTokensMatch(const QStringList& tokens, const QFileInfo& file, std::optional<FileTypeClasses>& classes)
{
    const QString suffix = file.suffix().toLower();
    for (const QString& token : tokens) {
        if (token.compare(QLatin1String("${type_folder}"), Qt::CaseInsensitive) == 0) {
            if (file.isDir())
                return true;
            continue;
        }
        if (token.compare(QLatin1String("${type_file}"), Qt::CaseInsensitive) == 0) {
            if (file.isFile())
                return true;
            continue;
        }
        if (token == QLatin1String("*") || token.compare(QLatin1String("${type_all}"), Qt::CaseInsensitive) == 0) {
            if (file.exists())
                return true;
            continue;
        }
        // Compares the last suffix without its dot: Photo.JPG matches the token jpg,
        // archive.tar.gz matches gz but not tar.gz.
        if (!suffix.isEmpty() && token.compare(suffix, Qt::CaseInsensitive) == 0)
            return true;
        if (fileTypeClassForToken(token)) {
            if (file.isDir())
                continue;
            // Classified at most once per file: recordsForFile() passes the same optional for
            // every record, and it is filled only when a token needs it.
            if (!classes)
                classes = classifyFileTypes(file);
            if (matchesFileTypeClass(token, *classes))
                return true;
        }
    }
    return false;
}

PropertyCapabilityHandler::PropertyCapabilityHandler(const ExtensionRegistry* records, QObject* parent)
    : QObject(parent), m_records(records)
{
    qRegisterMetaType<PropertyScriptResult>("PropertyScriptResult");
}

PropertyCapabilityHandler::~PropertyCapabilityHandler()
{
    cancelPending();
}

QString PropertyCapabilityHandler::requestDirPath(const QUuid& id)
{
    // A folder per id keeps parallel runs apart; a backend run empties its output folder before it
    // starts.
    return QDir(getAutoDelDirPath()).absoluteFilePath(QStringLiteral("prop_") + id.toString(QUuid::WithoutBraces));
}

QList<ExtensionRecord> PropertyCapabilityHandler::recordsForFile(const QString& path) const
{
    if (!m_records || isCloudPlaceholderFile(path))
        return {};
    const QFileInfo file(path);
    std::optional<FileTypeClasses> classes;
    QList<ExtensionRecord> out;
    for (const ExtensionRecord* r : m_records->recordPointersForCapability(ExtensionCapability::Property, false)) {
        if (!r->extensions.isEmpty() && propertyTokensMatch(r->extensions, file, classes))
            out << *r;
    }
    return out;
}

QList<QUuid> PropertyCapabilityHandler::request(const QString& path)
{
    if (isCloudPlaceholderFile(path))
        return {};
    const QList<ExtensionRecord> records = recordsForFile(path);
    const int group = ++m_groups;
    // Made once per call and handed to every entry, not made anew for each record.
    const auto pixels = PropertyPictureBudget::makeRequestBudget();
    QList<QUuid> ids;
    for (int i = 0; i < records.size(); ++i) {
        const ExtensionRecord& record = records.at(i);
        const QUuid id = QUuid::createUuid();
        PendingPropertyRequest pending;
        pending.requestId = id;
        pending.path = path;
        pending.recordId = record.id;
        pending.requestDir = requestDirPath(id);
        pending.resultSchema = findInvocation(record.invocations, ExtensionCapability::Property).resultSchema;
        pending.order = i;
        pending.group = group;
        pending.record = record;
        pending.pixels = pixels;
        m_pending.insert(id, pending);
        m_queue << id;
        ids << id;
    }
    // False means a receiver deleted the handler during the start, so no member may be used any
    // more.
    if (!startQueued(group))
        return {};
    return ids;
}

bool PropertyCapabilityHandler::startQueued(int group)
{
    const QPointer<PropertyCapabilityHandler> self(this);
    auto running = [this, group] {
        return std::count_if(m_pending.cbegin(), m_pending.cend(), [group](const PendingPropertyRequest& p) {
            return p.group == group && p.backend && !p.decoding;
        });
    };
    // The index moves only past entries that are not this group's; removing one brings the next to
    // the same index. Size and count are read anew each round, because a run that fails at once
    // re-enters this method.
    for (qsizetype i = 0; i < m_queue.size() && running() < kMaxParallelRuns;) {
        const QUuid id = m_queue.at(i);
        const auto pending = m_pending.constFind(id);
        if (pending == m_pending.constEnd() || pending->group != group) {
            ++i;
            continue;
        }
        // Taken out first, as startRun() can come back here through onBackendFinished() and would
        // start the id twice.
        m_queue.removeAt(i);
        if (!startRun(id) || !self)
            return false;
    }
    return true;
}

bool PropertyCapabilityHandler::startRun(const QUuid& id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return true;
    const QPointer<PropertyCapabilityHandler> self(this);
    PendingPropertyRequest& pending = it.value();
    // The record is moved to a local, which stays valid in execute() even if the entry is erased
    // during it.
    const ExtensionRecord record = std::exchange(pending.record, ExtensionRecord());
    if (!QDir().mkpath(pending.requestDir)) {
        BackendResult r;
        r.id = id;
        r.error = QStringLiteral("failed to create request directory: %1").arg(pending.requestDir);
        // Treated like a failed run, so the cleanup, the report and the start of the next run are
        // the same.
        onBackendFinished(id, r);
        return bool(self);
    }
    auto* backend = new ProcessBackend(this);
    pending.backend = backend;
    connect(backend, &ProcessBackend::finished, this,
            [this, id](const BackendResult& result) { onBackendFinished(id, result); });
    BackendRequest req;
    req.id = id;
    req.capability = ExtensionCapability::Property;
    req.inputFile = pending.path;
    req.outputDirectory = pending.requestDir;
    req.ownedRoot = getAutoDelDirPath();
    backend->execute(record, req);
    return bool(self);
}

void PropertyCapabilityHandler::onBackendFinished(const QUuid& id, const BackendResult& backendResult)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end() || it->decoding)
        return;
    // Not deleted outright: this slot can be called from the backend's own signal.
    if (it->backend)
        it->backend->deleteLater();
    PropertyScriptResult result;
    result.requestId = it->requestId;
    result.filePath = it->path;
    result.extensionId = it->recordId;
    result.order = it->order;
    const int group = it->group;
    if (!backendResult.error.isEmpty()) {
        const QString dir = it->requestDir;
        // Erased before the emit, so a receiver that cancels this id finds nothing; group and dir
        // were copied because the iterator is now invalid.
        m_pending.erase(it);
        result.error = backendResult.error;
        removeOwnedDir(dir, getAutoDelDirPath()); // the runner has emptied it already
        const QPointer<PropertyCapabilityHandler> self(this);
        emit finished(result);
        if (self)
            startQueued(group);
        return;
    }
    // The document and its pictures are read on the pool; the run's place is free from now on.
    it->decoding = true;
    const QString outputFile = backendResult.outputFile;
    const QString dir = it->requestDir;
    const int schema = it->resultSchema;
    const auto pixels = it->pixels;
    auto* watcher = new QFutureWatcher<PropertyScriptResult>(this);
    connect(watcher, &QFutureWatcher<PropertyScriptResult>::finished, this, [this, watcher] {
        watcher->deleteLater();
        onDecoded(watcher->result());
    });
    // Works on copies and does not capture the handler, so it may outlast it. The folder goes
    // after the reading, also for a cancelled request.
    watcher->setFuture(QtConcurrent::run([result, outputFile, dir, schema, pixels]() mutable {
        PropertyPictureBudget budget(pixels);
        readPropertyDocument(outputFile, dir, schema, result, &budget);
        removeOwnedDir(dir, getAutoDelDirPath());
        return result;
    }));
    startQueued(group);
}

void PropertyCapabilityHandler::onDecoded(const PropertyScriptResult& result)
{
    // A request cancelled while it was decoded is not reported; its folder is gone with the decoding.
    if (m_pending.remove(result.requestId) == 0)
        return;
    emit finished(result);
}

void PropertyCapabilityHandler::cancelRequest(const QUuid& id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const PendingPropertyRequest entry = it.value();
    // Erased before startQueued() so that its place counts as free; a running decoding then finds
    // no entry in onDecoded() and stays silent.
    m_pending.erase(it);
    m_queue.removeAll(id);
    if (entry.decoding)
        return; // the decoding removes the folder
    if (entry.backend) {
        entry.backend->cancel(id);
        entry.backend->deleteLater();
    }
    removeOwnedDir(entry.requestDir, getAutoDelDirPath());
    startQueued(entry.group);
}

void PropertyCapabilityHandler::cancelPending()
{
    // The queue is emptied first, or each cancelRequest() could start the next waiting run. The
    // ids are a copy, since the calls erase from m_pending.
    m_queue.clear();
    const QList<QUuid> ids = m_pending.keys();
    for (const QUuid& id : ids)
        cancelRequest(id);
}
