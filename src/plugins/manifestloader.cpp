#include "plugins/manifestloader.h"

#include "plugins/manifestrules.h"
#include "plugins/manifestvalidators.h"
#include "utilities/commandresolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

ManifestReadResult readManifestFile(const QString& manifestPath, const QString& canonicalRoot,
                                    const QString& packageRoot)
{
    ManifestReadResult result;
    auto fail = [&result](const QString& text) {
        result.errors << text;
        return result;
    };
    const QFileInfo info(manifestPath);
    if (!info.exists() || !info.isFile())
        return fail(QStringLiteral("Manifest file does not exist or is not a file: %1").arg(manifestPath));
    if (!isPathUnder(info.canonicalFilePath(), canonicalRoot))
        return fail(
            QStringLiteral("Manifest path '%1' must reside inside packageRoot '%2'").arg(manifestPath, packageRoot));
    if (info.size() > kMaxManifestBytes)
        return fail(
            QStringLiteral("Manifest file %1 is larger than %2 bytes").arg(manifestPath).arg(kMaxManifestBytes));
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("Failed to open manifest file: %1").arg(manifestPath));
    // The size may have changed since it was looked at; never read past the limit.
    const QByteArray bytes = file.read(kMaxManifestBytes + 1);
    if (bytes.size() > kMaxManifestBytes)
        return fail(
            QStringLiteral("Manifest file %1 is larger than %2 bytes").arg(manifestPath).arg(kMaxManifestBytes));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("JSON parse error in %1: %2").arg(manifestPath, parseError.errorString()));
    result.ok = true;
    result.object = doc.object();
    return result;
}

bool readContextManifest(const ManifestLoadContext& context, QString* canonicalRoot, ManifestReadResult* read,
                         QStringList* errors)
{
    const QFileInfo rootInfo(context.packageRoot);
    if (!QDir::isAbsolutePath(context.packageRoot) || !rootInfo.isDir()) {
        *errors << QStringLiteral("Context packageRoot '%1' must be an absolute existing directory")
                       .arg(context.packageRoot);
        return false;
    }
    *canonicalRoot = rootInfo.canonicalFilePath();
    if (canonicalRoot->isEmpty()) {
        *errors << QStringLiteral("Failed to canonicalize packageRoot: %1").arg(context.packageRoot);
        return false;
    }
    *read = readManifestFile(context.manifestPath, *canonicalRoot, context.packageRoot);
    if (!read->ok) {
        *errors += read->errors;
        return false;
    }
    return true;
}

ManifestLoadResult loadCanonicalManifest(const ManifestLoadContext& context)
{
    ManifestLoadResult result;
    QString root;
    ManifestReadResult read;
    if (!readContextManifest(context, &root, &read, &result.errors))
        return result;
    const QJsonObject& m = read.object;
    if (!validateTopLevelFields(m, context, result.warnings, result.errors))
        return result;
    ExtensionRecord r;
    r.executionContract = ExecutionContract::CanonicalV1;
    r.state.packageRoot = root;
    r.environment = context.environment;
    if (!validateManifestIdentity(m, context, r, result.errors))
        return result;
    if (!r.iconPath.isEmpty()) {
        QStringList iconWarnings;
        r.iconPath = validateIconPath(r.iconPath, root, &iconWarnings);
        result.warnings += iconWarnings;
        r.diagnostics += iconWarnings;
    }
    QSet<QString> declared;
    if (!validateBackend(m, context, r, result.errors) ||
        !validateCapabilities(m, context, r, declared, result.warnings, result.errors) ||
        !validateCloseAfterSuccess(m, context, r, result.errors) || !validateExtensions(m, context, r, result.errors) ||
        !validateInvocations(m, context, root, declared, r, result.warnings, result.errors))
        return result;
    if (result.errors.isEmpty())
        result.record = std::move(r);
    return result;
}
