/*
 * Reads a package's manifest from disk and builds an extension record from it in a fixed order:
 * package root, file, top-level fields, identity, icon, then the remaining validators. A failed
 * stage ends the load, and the record is handed out only when no error was collected. File reads
 * and finished loads both go through the active reload cache when there is one, and failures are
 * kept there just like successes.
 */
#include "plugins/manifestloader.h"

#include "platform/core/files.h"
#include "plugins/manifestreloadcache.h"
#include "plugins/manifestrules.h"
#include "plugins/manifestvalidators.h"
#include "utilities/commandresolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

bool readRegularFileHead(const QString& path, qint64 maxBytes, QByteArray* bytes)
{
    bytes->clear();
    const glim::platform::OpenedFile file =
        glim::platform::openRegularFileForRead(QFile::encodeName(path).toStdString());
    if (file.handle < 0)
        return false;
    // The extra byte lets the caller tell a full file from an oversized one: with maxBytes 10, ten
    // bytes returned means it fits, eleven means it is too large.
    const qint64 limit = maxBytes + 1;
    // One byte more than the reported size: a file of 100 bytes gets 101, so the read that finds
    // the end still has room and the buffer need not grow. An empty file gets one byte, never
    // zero, which the doubling below relies on.
    bytes->resize(qMin<qint64>(limit, qMax<qint64>(file.size, 0) + 1));
    qint64 total = 0;
    bool ok = true;
    while (total < limit) {
        // The file turned out longer than reported. Since total is below the limit, this always
        // adds room; a read of zero bytes would look like the end of the file.
        if (total == bytes->size())
            bytes->resize(qMin<qint64>(limit, bytes->size() * 2));
        const std::int64_t n =
            glim::platform::readFile(file.handle, bytes->data() + total, std::size_t(bytes->size() - total));
        // Leaves the loop instead of returning, so that the handle is still closed below.
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        total += n;
    }
    glim::platform::closeFile(file.handle);
    // Drops the unused tail. After a failed read, the bytes that did arrive stay in the buffer, so
    // the return value has to be checked.
    bytes->truncate(qsizetype(total));
    return ok;
}

namespace {

ManifestReadResult readManifestFileNow(const QString& manifestPath, const QString& canonicalRoot,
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
    // Compares the canonical path rather than the given text, as the root passed in is canonical
    // too.
    if (!isPathUnder(reloadCanonicalPath(manifestPath), canonicalRoot))
        return fail(
            QStringLiteral("Manifest path '%1' must reside inside packageRoot '%2'").arg(manifestPath, packageRoot));
    // An early refusal from the reported size. The same test after reading covers the bytes
    // actually received; 4194304 bytes pass, 4194305 do not.
    if (info.size() > kMaxManifestBytes)
        return fail(QStringLiteral("Manifest file %1 is larger than %2 bytes")
                        .arg(manifestPath, QString::number(kMaxManifestBytes)));
    // The file may have been swapped since it was looked at (for a FIFO, or grown): opened without blocking, only
    // as a regular file, and never read past the limit.
    QByteArray bytes;
    if (!readRegularFileHead(manifestPath, kMaxManifestBytes, &bytes))
        return fail(QStringLiteral("Failed to open manifest file: %1").arg(manifestPath));
    if (bytes.size() > kMaxManifestBytes)
        return fail(QStringLiteral("Manifest file %1 is larger than %2 bytes")
                        .arg(manifestPath, QString::number(kMaxManifestBytes)));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // An array at the top level is valid JSON but is refused as well, because the validators work
    // on an object.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("JSON parse error in %1: %2").arg(manifestPath, parseError.errorString()));
    result.ok = true;
    result.object = doc.object();
    return result;
}

// Declared ahead because loadCanonicalManifest calls it before its definition in the second
// unnamed namespace, which is the same namespace within this source.
ManifestLoadResult loadCanonicalManifestNow(const ManifestLoadContext& context);

} // namespace

ManifestReadResult readManifestFile(const QString& manifestPath, const QString& canonicalRoot,
                                    const QString& packageRoot)
{
    ManifestReloadCache* cache = ManifestReloadCache::active();
    if (!cache)
        return readManifestFileNow(manifestPath, canonicalRoot, packageRoot);
    // All three arguments form the lookup; packageRoot matters too, since it appears in an error
    // text that is kept with the result.
    if (std::optional<ManifestReadResult> kept = cache->findRead(manifestPath, canonicalRoot, packageRoot))
        return *kept;
    ManifestReadResult read = readManifestFileNow(manifestPath, canonicalRoot, packageRoot);
    cache->storeRead(manifestPath, canonicalRoot, packageRoot, read);
    return read;
}

bool readContextManifest(const ManifestLoadContext& context, QString* canonicalRoot, ManifestReadResult* read,
                         QStringList* errors)
{
    const QFileInfo rootInfo(context.packageRoot);
    // A relative root would depend on the working directory, so it is refused even if the
    // directory exists.
    if (!QDir::isAbsolutePath(context.packageRoot) || !rootInfo.isDir()) {
        *errors << QStringLiteral("Context packageRoot '%1' must be an absolute existing directory")
                       .arg(context.packageRoot);
        return false;
    }
    *canonicalRoot = reloadCanonicalPath(context.packageRoot);
    if (canonicalRoot->isEmpty()) {
        *errors << QStringLiteral("Failed to canonicalize packageRoot: %1").arg(context.packageRoot);
        return false;
    }
    *read = readManifestFile(context.manifestPath, *canonicalRoot, context.packageRoot);
    // By now canonicalRoot is already filled, so a set root alone does not mean success.
    if (!read->ok) {
        *errors += read->errors;
        return false;
    }
    return true;
}

ManifestLoadResult loadCanonicalManifest(const ManifestLoadContext& context)
{
    ManifestReloadCache* cache = ManifestReloadCache::active();
    if (!cache)
        return loadCanonicalManifestNow(context);
    // A miss here can still find the parsed file in the cache, because the load below reads
    // through readManifestFile.
    if (std::optional<ManifestLoadResult> kept = cache->findLoad(context, ManifestReloadCache::Form::Canonical))
        return *kept;
    ManifestLoadResult loaded = loadCanonicalManifestNow(context);
    cache->storeLoad(context, ManifestReloadCache::Form::Canonical, loaded);
    return loaded;
}

namespace {

ManifestLoadResult loadCanonicalManifestNow(const ManifestLoadContext& context)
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
    // The record keeps the canonical root, not the spelling given in the context.
    r.state.packageRoot = root;
    r.environment = context.environment;
    if (!validateManifestIdentity(m, context, r, result.errors))
        return result;
    // Icon problems become warnings and record diagnostics but not errors, so they do not stop the
    // load. The path is replaced by whatever validateIconPath returns.
    if (!r.iconPath.isEmpty()) {
        QStringList iconWarnings;
        r.iconPath = validateIconPath(r.iconPath, root, &iconWarnings);
        result.warnings += iconWarnings;
        r.diagnostics += iconWarnings;
    }
    QSet<QString> declared;
    // The order matters: declared is empty until validateCapabilities has run, and
    // validateInvocations receives it last. The first validator to return false skips the rest.
    if (!validateBackend(m, context, r, result.errors) ||
        !validateCapabilities(m, context, r, declared, result.warnings, result.errors) ||
        !validateCloseAfterSuccess(m, context, r, result.errors) || !validateExtensions(m, context, r, result.errors) ||
        !validateInvocations(m, context, root, declared, r, result.warnings, result.errors))
        return result;
    // Checked even though every validator returned true, so a collected error always withholds the
    // record.
    if (result.errors.isEmpty())
        result.record = std::move(r);
    return result;
}

} // namespace
