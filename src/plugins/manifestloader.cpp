#include "plugins/manifestloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

bool isStrictInt(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return d == double(qint64(d)) && d >= -2147483648.0 && d <= 2147483647.0;
}

// Fields of one invocation; a member of "invocations" falls back to the root for what it lacks.
QJsonValue field(const QJsonObject& member, const QJsonObject& root, const QString& name)
{
    return member.contains(name) ? member.value(name) : root.value(name);
}

// Whether the path, links followed, stays inside the folder.
bool isInside(const QString& path, const QString& folder)
{
    const QString p = QFileInfo(path).canonicalFilePath();
    const QString f = QFileInfo(folder).canonicalFilePath();
    return !p.isEmpty() && !f.isEmpty() && p.startsWith(f + QLatin1Char('/'));
}

bool parseInvocation(const QJsonObject& member, const QJsonObject& root, const QString& packageRoot,
                     ExtensionBackend backend, ExtensionInvocation& out, QStringList& errors)
{
    const QJsonValue command = field(member, root, QStringLiteral("command"));
    const QJsonValue entry = field(member, root, QStringLiteral("entry"));
    const QJsonValue arguments = field(member, root, QStringLiteral("arguments"));
    const QJsonValue timeout = field(member, root, QStringLiteral("timeout_ms"));
    if (!command.isUndefined() && !command.isString()) {
        errors << QStringLiteral("Field 'command' must be a string");
        return false;
    }
    if (!entry.isUndefined() && !entry.isString()) {
        errors << QStringLiteral("Field 'entry' must be a string");
        return false;
    }
    if (!arguments.isUndefined() && !arguments.isArray()) {
        errors << QStringLiteral("Field 'arguments' must be a JSON array");
        return false;
    }
    if (!timeout.isUndefined() && (!isStrictInt(timeout) || timeout.toInt() < -1)) {
        errors << QStringLiteral("Field 'timeout_ms' must be a valid integer >= -1");
        return false;
    }
    out.command = command.toString().trimmed();
    out.entry = entry.toString().trimmed();
    if (!out.entry.isEmpty()) {
        if (QDir::isAbsolutePath(out.entry)) {
            errors << QStringLiteral("Entry path must be relative to packageRoot: '%1'").arg(out.entry);
            return false;
        }
        const QStringList parts = out.entry.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
        if (parts.contains(QStringLiteral(".."))) {
            errors << QStringLiteral("Path traversal detected in entry '%1'").arg(out.entry);
            return false;
        }
        const QString full = QDir::cleanPath(QDir(packageRoot).filePath(out.entry));
        if (!QFileInfo(full).isFile()) {
            errors << QStringLiteral("Target entry file does not exist or is not a file: %1").arg(full);
            return false;
        }
        if (!isInside(full, packageRoot)) {
            errors << QStringLiteral("Path traversal detected in entry '%1'").arg(out.entry);
            return false;
        }
    }
    if (backend == ExtensionBackend::Process && out.command.isEmpty()) {
        errors << QStringLiteral("Process backend requires a non-empty 'command' field");
        return false;
    }
    if (backend == ExtensionBackend::Dll && out.entry.isEmpty()) {
        errors << QStringLiteral("DLL backend requires a non-empty 'entry' field");
        return false;
    }
    for (const QJsonValue& a : arguments.toArray()) {
        if (!a.isString()) {
            errors << QStringLiteral("All elements in 'arguments' must be strings");
            return false;
        }
        out.arguments << a.toString();
    }
    if (isStrictInt(timeout))
        out.timeoutMs = timeout.toInt();
    out.noCache = field(member, root, QStringLiteral("no_cache")).toBool(false);
    return true;
}

} // namespace

ManifestLoadResult loadCanonicalManifest(const ManifestLoadContext& context)
{
    ManifestLoadResult result;
    const QFileInfo rootInfo(context.packageRoot);
    if (!QDir::isAbsolutePath(context.packageRoot) || !rootInfo.isDir()) {
        result.errors << QStringLiteral("Context packageRoot '%1' must be an absolute existing directory")
                             .arg(context.packageRoot);
        return result;
    }
    const QString root = rootInfo.canonicalFilePath();
    if (root.isEmpty()) {
        result.errors << QStringLiteral("Failed to canonicalize packageRoot: %1").arg(context.packageRoot);
        return result;
    }
    const QString path = context.manifestPath;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.errors << QStringLiteral("Failed to open manifest %1: %2").arg(path, file.errorString());
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        result.errors << QStringLiteral("Invalid JSON in %1: %2").arg(path, parseError.errorString());
        return result;
    }
    const QJsonObject m = doc.object();
    auto fail = [&result](const QString& text) {
        result.errors << text;
        return result;
    };

    ExtensionRecord r;
    const QJsonValue schema = m.value(QStringLiteral("schema_version"));
    if (!isStrictInt(schema) || schema.toInt() != 1)
        return fail(QStringLiteral("Missing or invalid 'schema_version' (must be integer 1) in %1").arg(path));
    static const QRegularExpression idPattern(
        QStringLiteral("^[a-z0-9]([a-z0-9_-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9_-]*[a-z0-9])?)+$"));
    const QJsonValue id = m.value(QStringLiteral("id"));
    if (!id.isString())
        return fail(QStringLiteral("Field 'id' must be a string in %1").arg(path));
    if (!idPattern.match(id.toString()).hasMatch())
        return fail(QStringLiteral("Invalid plugin ID '%1' in %2").arg(id.toString(), path));
    r.id = id.toString();
    r.name = m.value(QStringLiteral("name")).toString().trimmed();
    if (r.name.isEmpty())
        return fail(QStringLiteral("Missing required 'name' field in %1").arg(path));
    r.version = m.value(QStringLiteral("version")).toString().trimmed();
    r.author = m.value(QStringLiteral("author")).toString().trimmed();
    r.description = m.value(QStringLiteral("description")).toString().trimmed();
    r.homepage = m.value(QStringLiteral("homepage")).toString().trimmed();
    r.appMinVersion = m.value(QStringLiteral("appMinVersion")).toString().trimmed();
    const QString icon = (m.contains(QStringLiteral("icon_path")) ? m.value(QStringLiteral("icon_path"))
                                                                  : m.value(QStringLiteral("iconPath")))
                             .toString()
                             .trimmed();
    if (!icon.isEmpty()) {
        // Icons stay inside the package; anything else is dropped with a warning.
        const QString full = QDir::cleanPath(QDir(root).filePath(icon));
        if (!QDir::isAbsolutePath(icon) && isInside(full, root) && QFileInfo(full).isFile()) {
            r.iconPath = full;
        } else {
            const QString w = QStringLiteral("Icon path '%1' is not a file inside the package; ignored").arg(icon);
            result.warnings << w;
            r.diagnostics << w;
        }
    }
    const QString backend = m.value(QStringLiteral("backend")).toString();
    if (backend == QLatin1String("process"))
        r.backend = ExtensionBackend::Process;
    else if (backend == QLatin1String("dll"))
        r.backend = ExtensionBackend::Dll;
    else
        return fail(QStringLiteral("Invalid backend '%1' in %2").arg(backend, path));
    const QJsonValue caps = m.value(QStringLiteral("capabilities"));
    if (!caps.isArray() || caps.toArray().isEmpty())
        return fail(QStringLiteral("Field 'capabilities' must be a JSON array in %1").arg(path));
    for (const QJsonValue& c : caps.toArray()) {
        const auto cap = capabilityFromKey(c.toString());
        if (!cap) {
            result.warnings << QStringLiteral("Unknown capability '%1' in %2").arg(c.toString(), path);
            continue;
        }
        if (r.backend == ExtensionBackend::Dll && *cap != ExtensionCapability::Preview)
            return fail(QStringLiteral("DLL backend does not support %1 capability in %2")
                            .arg(extensionCapabilityName(*cap), path));
        r.capabilities.insert(*cap);
    }
    if (r.capabilities.isEmpty())
        return fail(QStringLiteral("No valid capabilities specified in %1").arg(path));
    const QJsonValue close = m.value(QStringLiteral("close_after_success"));
    if (!close.isUndefined()) {
        if (!close.isBool())
            return fail(
                QStringLiteral("Field '%1' must be a boolean in %2").arg(QStringLiteral("close_after_success"), path));
        if (!r.capabilities.contains(ExtensionCapability::Control))
            return fail(QStringLiteral("Field '%1' is only supported for the Control capability in %2")
                            .arg(QStringLiteral("close_after_success"), path));
        r.closeAfterSuccess = close.toBool();
    }
    const QJsonValue exts = m.value(QStringLiteral("extensions"));
    if (!exts.isArray() || exts.toArray().isEmpty())
        return fail(QStringLiteral("Missing or invalid 'extensions' field (must be a JSON array) in %1").arg(path));
    for (const QJsonValue& e : exts.toArray()) {
        if (!e.isString())
            return fail(QStringLiteral("All elements in 'extensions' must be strings in %1").arg(path));
        QString s = e.toString().toLower();
        if (s.startsWith(QLatin1Char('.')))
            s.remove(0, 1);
        if (s.isEmpty())
            return fail(QStringLiteral("Extension elements cannot be empty in %1").arg(path));
        if (!r.extensions.contains(s))
            r.extensions << s;
    }
    const QJsonValue invocations = m.value(QStringLiteral("invocations"));
    for (ExtensionCapability cap : r.capabilities) {
        QJsonObject member = m;
        if (invocations.isObject()) {
            const QJsonValue v = invocations.toObject().value(capabilityKey(cap));
            if (!v.isObject())
                return fail(QStringLiteral("Missing invocation mapping for capability '%1' in invocations object in %2")
                                .arg(capabilityKey(cap), path));
            member = v.toObject();
        } else if (r.capabilities.size() > 1) {
            return fail(QStringLiteral("Multi-capability plugins require an 'invocations' object in %1").arg(path));
        }
        ExtensionInvocation inv;
        if (!parseInvocation(member, m, root, r.backend, inv, result.errors))
            return result;
        r.invocations.insert(cap, inv);
    }
    r.executionContract = ExecutionContract::CanonicalV1;
    r.state.packageRoot = root;
    r.environment = context.environment;
    result.record = r;
    return result;
}
