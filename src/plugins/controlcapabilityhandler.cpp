#include "plugins/controlcapabilityhandler.h"
#include "plugins/pluginslog.h"

#include "plugins/extensionregistry.h"

#include <QDebug>
#include <QPointer>
#include <QProcess>

bool isExtensionMatcherToken(const QString& token)
{
    return fileTypeClassForToken(token).has_value();
}

bool matchesExtensionTokens(const QStringList& tokens, const QFileInfo& file, std::optional<FileTypeClasses>& classes)
{
    if (tokens.isEmpty() || file.filePath().trimmed().isEmpty())
        return false;
    auto is = [](const QString& token, const char* text) {
        return token.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    if (file.isDir()) {
        for (const QString& t : tokens)
            if (t == QLatin1String("*") || is(t, "${type_folder}") || is(t, "${type_all}"))
                return true;
        return false;
    }
    const QString suffix = file.suffix();
    for (const QString& t : tokens) {
        if (t == QLatin1String("*") || is(t, "${type_file}") || is(t, "${type_all}"))
            return true;
        if (!suffix.isEmpty() && t.compare(suffix, Qt::CaseInsensitive) == 0)
            return true;
        if (isExtensionMatcherToken(t)) {
            if (!classes)
                classes = classifyFileTypes(file);
            if (matchesFileTypeClass(t, *classes))
                return true;
        }
    }
    return false;
}

DetachedStartResult startCommandDetached(const ControlCommand& command)
{
    DetachedStartResult result;
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    if (!command.workingDirectory.isEmpty())
        process.setWorkingDirectory(command.workingDirectory);
    process.setProcessEnvironment(command.environment);
    // The child reads nothing from us and never waits on our terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    result.started = process.startDetached(&pid);
    if (result.started)
        result.pid = pid;
    else
        result.error = process.errorString();
    return result;
}

ControlCapabilityHandler::ControlCapabilityHandler(const ExtensionRegistry* records, QObject* parent)
    : QObject(parent), m_records(records)
{
}

ControlCapabilityHandler::~ControlCapabilityHandler()
{
    clearPending();
}

QList<ExtensionRecord> ControlCapabilityHandler::matchingRecords(const QString& path) const
{
    QList<ExtensionRecord> out;
    if (!m_records || path.trimmed().isEmpty())
        return out;
    const QFileInfo file(path);
    std::optional<FileTypeClasses> classes;
    // Only the records that match are copied.
    for (const ExtensionRecord* r : m_records->recordPointersForCapability(ExtensionCapability::Control, false)) {
        if (!r->extensions.isEmpty() && matchesExtensionTokens(r->extensions, file, classes))
            out << *r;
    }
    return out;
}

void ControlCapabilityHandler::run(const ExtensionRecord& record, const QString& path, const QUuid& requestId,
                                   const QString& screenshotPath)
{
    const QUuid id = requestId.isNull() ? QUuid::createUuid() : requestId;
    const ControlCommandResult prepared = prepareControlCommand(record, path, screenshotPath);
    if (!prepared.ok) {
        const QString reason = prepared.errors.value(0);
        qCWarning(lcPlugin).noquote() << "[ControlCapabilityHandler] control execution failed: id=" + record.id
                                      << "reason=" + reason;
        postOutcome(id, record.id, false, reason);
        return;
    }
    const DetachedStartResult started = startCommandDetached(prepared.command);
    if (started.started) {
        postOutcome(id, record.id, true, QString());
        return;
    }
    qCWarning(lcPlugin).noquote() << "[ControlCapabilityHandler] control execution failed: id=" + record.id
                                  << "reason=" + started.error;
    postOutcome(id, record.id, false,
                QStringLiteral("failed to start '%1': %2").arg(prepared.command.program, started.error));
}

void ControlCapabilityHandler::clearPending()
{
    m_pending.clear();
}

void ControlCapabilityHandler::postOutcome(const QUuid& requestId, const QString& recordId, bool success,
                                           const QString& error)
{
    m_pending.insert(requestId);
    QMetaObject::invokeMethod(
        this,
        [this, requestId, recordId, success, error] {
            if (!m_pending.remove(requestId))
                return;
            emit invocationFinished(requestId, recordId, success, error);
            emit finished(recordId, success, error);
        },
        Qt::QueuedConnection);
}
