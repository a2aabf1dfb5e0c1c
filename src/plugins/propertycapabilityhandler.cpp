#include "plugins/propertycapabilityhandler.h"

#include "plugins/extensionregistry.h"
#include "plugins/pluginslog.h"
#include "plugins/propertyresultformat.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitiesprj.h"

#include <QDir>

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
        if (!suffix.isEmpty() && token.compare(suffix, Qt::CaseInsensitive) == 0)
            return true;
        if (fileTypeClassForToken(token)) {
            if (file.isDir())
                continue;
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
    QList<ExtensionRecord> records = recordsForFile(path);
    if (records.size() > kMaxRunsPerRequest) {
        qCWarning(lcPlugin) << "property: only the first" << kMaxRunsPerRequest << "of" << records.size()
                            << "plug-ins run for" << path;
        records = records.mid(0, kMaxRunsPerRequest);
    }
    QList<QUuid> ids;
    const QPointer<PropertyCapabilityHandler> self(this);
    for (int i = 0; i < records.size(); ++i) {
        const ExtensionRecord& record = records.at(i);
        const QUuid id = QUuid::createUuid();
        auto* backend = new ProcessBackend(this);
        PendingPropertyRequest pending;
        pending.requestId = id;
        pending.path = path;
        pending.recordId = record.id;
        pending.requestDir = requestDirPath(id);
        pending.resultSchema = findInvocation(record.invocations, ExtensionCapability::Property).resultSchema;
        pending.order = i;
        pending.backend = backend;
        m_pending.insert(id, pending);
        if (!QDir().mkpath(pending.requestDir)) {
            BackendResult r;
            r.id = id;
            r.error = QStringLiteral("failed to create request directory: %1").arg(pending.requestDir);
            onBackendFinished(id, r);
            if (!self)
                return ids;
            continue;
        }
        connect(backend, &ProcessBackend::finished, this,
                [this, id](const BackendResult& result) { onBackendFinished(id, result); });
        BackendRequest req;
        req.id = id;
        req.capability = ExtensionCapability::Property;
        req.inputFile = path;
        req.outputDirectory = pending.requestDir;
        req.ownedRoot = getAutoDelDirPath();
        backend->execute(record, req);
        if (!self)
            return ids;
        ids << id;
    }
    return ids;
}

void PropertyCapabilityHandler::onBackendFinished(const QUuid& id, const BackendResult& backendResult)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const PendingPropertyRequest entry = it.value();
    m_pending.erase(it);
    if (entry.backend)
        entry.backend->deleteLater();
    PropertyScriptResult result;
    result.requestId = entry.requestId;
    result.filePath = entry.path;
    result.extensionId = entry.recordId;
    result.order = entry.order;
    if (!backendResult.error.isEmpty())
        result.error = backendResult.error;
    else
        readPropertyDocument(backendResult.outputFile, entry.requestDir, entry.resultSchema, result);
    removeOwnedDir(entry.requestDir, getAutoDelDirPath());
    emit finished(result);
}

void PropertyCapabilityHandler::cancelRequest(const QUuid& id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const PendingPropertyRequest entry = it.value();
    m_pending.erase(it);
    if (entry.backend) {
        entry.backend->cancel(id);
        entry.backend->deleteLater();
    }
    removeOwnedDir(entry.requestDir, getAutoDelDirPath());
}

void PropertyCapabilityHandler::cancelPending()
{
    const QList<QUuid> ids = m_pending.keys();
    for (const QUuid& id : ids)
        cancelRequest(id);
}
