/*
 * Recognises older manifests and loads them in two steps: the JSON is checked and rewritten as the
 * payload map of a stored plug-in item, and that map is then restored to a record. Two older forms
 * lead to the same payload, one with a "type" and one with "suffix" and "exec". The first broken
 * rule ends the work with one error text. Loaded records start out disabled, and results are
 * reused while a reload cache is active.
 */
#include "plugins/legacymanifest.h"

#include "plugins/manifestbounds.h"
#include "plugins/manifestreloadcache.h"
#include "plugins/manifestrules.h"
#include "utilities/commandresolver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QVersionNumber>

namespace {

// The canonical path is empty for a path that does not exist; the absolute one then stands in.
QString canonicalOrAbsolute(const QString& path)
{
    const QString c = reloadCanonicalPath(path);
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

// Any one of these fields marks the manifest as the canonical kind, which both the recognition and
// the normalising step refuse to treat as legacy.
bool hasCanonicalFields(const QJsonObject& m)
{
    return m.contains(QStringLiteral("schema_version")) || m.contains(QStringLiteral("backend")) ||
           m.contains(QStringLiteral("capabilities"));
}

QString text(const QJsonObject& m, const char* key)
{
    return m.value(QLatin1String(key)).toString();
}

// Takes an array or a single string. Elements that are not strings turn into empty texts, which
// the list clean-up drops.
QStringList formats(const QJsonValue& v)
{
    QStringList raw;
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            raw << e.toString();
    } else if (v.isString()) {
        raw << v.toString();
    }
    return normalizeLegacyExtensionList(raw);
}

// Replaces a token in any case and anywhere in the text, so "--out=*glim_output_path*" becomes
// "--out=${output_file}".
QString rewriteTokens(QString s)
{
    s.replace(QLatin1String("*GLIM_OUTPUT_PATH*"), QLatin1String("${output_file}"), Qt::CaseInsensitive);
    s.replace(QLatin1String("*GLIM_INPUT_PATH*"), QLatin1String("${input_file}"), Qt::CaseInsensitive);
    s.replace(QLatin1String("*GLIM_NO_CACHE*"), QLatin1String("${no_cache}"), Qt::CaseInsensitive);
    return s;
}

LegacyManifestNormalizeResult refuse(const QString& text)
{
    LegacyManifestNormalizeResult r;
    r.error = text;
    return r;
}

} // namespace

// False also covers a manifest that could not be read, so the package scan then hands it to the
// canonical loader.
bool isLegacyManifest(const QString& manifestPath, const QString& packageRoot)
{
    const ManifestReadResult read = readManifestFile(manifestPath, canonicalOrAbsolute(packageRoot), packageRoot);
    if (!read.ok || hasCanonicalFields(read.object))
        return false;
    const QString type = text(read.object, "type").trimmed().toLower();
    if (type == QLatin1String("dll") || type == QLatin1String("convert"))
        return true;
    return read.object.contains(QStringLiteral("suffix")) && read.object.contains(QStringLiteral("exec")) &&
           read.object.contains(QStringLiteral("name"));
}

// Builds the payload that normalizeLegacyItem understands. The file checks look at the disk, so
// the package folder must already be in place.
LegacyManifestNormalizeResult normalizeLegacyManifest(const QJsonObject& m, const QString& packageRoot)
{
    if (packageRoot.trimmed().isEmpty())
        return refuse(QStringLiteral("Package root cannot be empty."));
    if (!QFileInfo(packageRoot).isDir())
        return refuse(QStringLiteral("Package root does not exist or is not a directory: %1").arg(packageRoot));
    const QString root = canonicalOrAbsolute(packageRoot);
    // The bounds are checked before any field is used, so the code below works on a manifest that
    // has passed them.
    if (const QString bounds = manifestBoundsError(m); !bounds.isEmpty())
        return refuse(bounds + QLatin1Char('.'));
    if (hasCanonicalFields(m))
        return refuse(QStringLiteral("Manifest contains canonical schema fields."));
    const QString missingName = QStringLiteral("Legacy plugin missing name.");
    // A "type" field, even an empty one, rules out the exec form; the manifest must then supply
    // version, entry and formats itself.
    const bool execForm = !m.contains(QStringLiteral("type")) && m.contains(QStringLiteral("suffix")) &&
                          m.contains(QStringLiteral("exec"));
    QString name, version, type, entry;
    QStringList fmts, args;
    if (execForm) {
        name = text(m, "name").trimmed();
        if (name.isEmpty())
            return refuse(missingName);
        // The exec form may carry its version in the name: "Conv-1.2-win" gives the name "Conv"
        // and the version "1.2". In "Conv-beta" the second piece is no version, so the name is
        // "Conv" and the version falls back to "1.0.0".
        if (name.contains(QLatin1Char('-'))) {
            const QStringList pieces = name.split(QLatin1Char('-'), Qt::SkipEmptyParts);
            if (pieces.isEmpty())
                return refuse(missingName);
            name = pieces.first().trimmed();
            if (pieces.size() >= 2) {
                const QString v = pieces.at(1).trimmed();
                if (!QVersionNumber::fromString(v).isNull())
                    version = v;
            }
        }
        // Needed again after the split: the name "- -2" is not blank, but its first piece is.
        if (name.isEmpty())
            return refuse(missingName);
        if (version.isEmpty())
            version = QStringLiteral("1.0.0");
        type = QStringLiteral("convert");
        const QString command = text(m, "exec").trimmed();
        if (command.isEmpty())
            return refuse(QStringLiteral("Legacy plugin has empty exec field."));
        if (command.contains(QLatin1String("${oit}"), Qt::CaseInsensitive) ||
            command.contains(QLatin1String("*GLIM_INTERNAL_HANDLER_OIT*"), Qt::CaseInsensitive))
            return refuse(QStringLiteral("OIT-based plugins are not supported in Glim 4.0.0 or later"));
        // Splits by quotes and spaces before the tokens are rewritten. 'conv.exe -i
        // "*GLIM_INPUT_PATH*"' gives the entry "conv.exe" and the arguments "-i" and
        // "${input_file}".
        QStringList parts = QProcess::splitCommand(command);
        if (parts.isEmpty())
            return refuse(QStringLiteral("Failed to parse exec command."));
        for (QString& p : parts)
            p = rewriteTokens(p);
        entry = parts.takeFirst();
        args = parts;
        fmts = formats(m.value(QStringLiteral("suffix")));
        if (fmts.isEmpty())
            return refuse(QStringLiteral("Legacy plugin specifies no valid formats."));
        if (args.isEmpty())
            return refuse(QStringLiteral("Convert plugin requires arguments."));
    } else {
        name = text(m, "name").trimmed();
        if (name.isEmpty())
            return refuse(missingName);
        version = text(m, "version").trimmed();
        if (version.isEmpty())
            return refuse(QStringLiteral("Legacy plugin missing version."));
        type = text(m, "type").trimmed().toLower();
        if (type != QLatin1String("dll") && type != QLatin1String("convert"))
            return refuse(QStringLiteral("Unsupported legacy plugin type: %1").arg(type));
        entry = text(m, "entry").trimmed();
        if (entry.isEmpty())
            return refuse(QStringLiteral("Legacy plugin missing entry."));
    }
    // QDir::filePath returns an absolute entry unchanged and leaves ".." in place, so the result
    // may lie outside the root. That is why existence alone is not enough and isPathUnder follows.
    const QString entryPath = QDir(root).filePath(entry);
    if (!QFileInfo(entryPath).isFile())
        return refuse(QStringLiteral("Target entry file does not exist or is not a file: %1").arg(entryPath));
    if (!isPathUnder(entryPath, root))
        return refuse(QStringLiteral("Path traversal detected in entry '%1'").arg(entry));
    if (type == QLatin1String("dll") && !isLibraryEntry(entry))
        return refuse(QStringLiteral("DLL plugin requires entry with .dll extension"));
    if (!execForm) {
        fmts = formats(m.value(QStringLiteral("formats")));
        if (fmts.isEmpty())
            return refuse(QStringLiteral("Legacy plugin specifies no valid formats."));
    }
    QStringList roles;
    const QJsonValue rolesValue = m.value(QStringLiteral("roles"));
    if (rolesValue.isArray()) {
        for (const QJsonValue& e : rolesValue.toArray())
            roles << e.toString().trimmed();
    } else if (rolesValue.isString()) {
        roles << rolesValue.toString().trimmed();
    }
    // Filling in the default here spares the record the "missing roles" warning that
    // normalizeLegacyItem gives for an empty list.
    if (roles.isEmpty())
        roles << QStringLiteral("viewer");
    if (!execForm) {
        const QJsonValue a = m.value(QStringLiteral("args"));
        if (a.isArray()) {
            for (const QJsonValue& e : a.toArray())
                args << e.toString();
        } else if (a.isString()) {
            // A single string stays one argument and is not split at spaces, unlike the command of
            // the exec form.
            args << a.toString();
        }
        // A library may go without arguments, a converter may not. The exec form had the same
        // check above.
        if (type == QLatin1String("convert") && args.isEmpty())
            return refuse(QStringLiteral("Convert plugin requires arguments."));
    }
    const QFileInfo entryInfo(entryPath);
    LegacyManifestNormalizeResult r;
    r.ok = true;
    QVariantMap& p = r.payload;
    p.insert(QStringLiteral("name"), name);
    p.insert(QStringLiteral("version"), version);
    p.insert(QStringLiteral("type"), type);
    // The path is the entry's own folder, not the package root: entry "bin/conv.exe" under
    // "/p/conv" gives path "/p/conv/bin", entry "conv.exe" and package_root "/p/conv". Joining
    // path and entry later leads back to the same file.
    p.insert(QStringLiteral("path"), entryInfo.absolutePath());
    p.insert(QStringLiteral("entry"), entryInfo.fileName());
    p.insert(QStringLiteral("package_root"), root);
    p.insert(QStringLiteral("formats"), fmts);
    p.insert(QStringLiteral("roles"), roles);
    p.insert(QStringLiteral("args"), args);
    // Must be written out, since normalizeLegacyItem takes a missing flag as enabled.
    p.insert(QStringLiteral("enabled"), false);
    for (const char* key : {"author", "releaseDate", "appMinVersion"})
        if (m.contains(QLatin1String(key)))
            p.insert(QLatin1String(key), text(m, key));
    if (m.contains(QStringLiteral("description")))
        p.insert(QStringLiteral("description"), boundedManifestDescription(text(m, "description")));
    // A value that is not a strict integer becomes 0 instead of refusing the whole manifest.
    auto intOrZero = [](const QJsonValue& v) {
        int n = 0;
        return readStrictInt(v, &n) ? n : 0;
    };
    // When both names are present, "title_ctrl_visibility" wins and "chrome_visibility" is not
    // looked at.
    if (m.contains(QStringLiteral("title_ctrl_visibility")))
        p.insert(QStringLiteral("title_ctrl_visibility"), intOrZero(m.value(QStringLiteral("title_ctrl_visibility"))));
    else if (m.contains(QStringLiteral("chrome_visibility")))
        p.insert(QStringLiteral("title_ctrl_visibility"), intOrZero(m.value(QStringLiteral("chrome_visibility"))));
    if (m.contains(QStringLiteral("window_size")))
        p.insert(QStringLiteral("window_size"), m.value(QStringLiteral("window_size")).toVariant());
    return r;
}

namespace {

// Reads, normalises and restores in turn, and returns without a record at the first step that
// fails. The payload holds no "extension_id" and the id passed on is empty, so the record's id is
// derived from its content and path: the same plug-in in another folder gets another id.
ManifestLoadResult loadLegacyManifestNow(const ManifestLoadContext& context)
{
    ManifestLoadResult result;
    QString root;
    ManifestReadResult read;
    if (!readContextManifest(context, &root, &read, &result.errors))
        return result;
    const LegacyManifestNormalizeResult normalized = normalizeLegacyManifest(read.object, root);
    if (!normalized.ok) {
        result.errors << normalized.error;
        return result;
    }
    result.warnings += normalized.warnings;
    const LegacyNormalizeResult restored = restoreLegacyRecord(LegacySource::PluginsLocal, normalized.payload, {}, 0);
    result.warnings += restored.warnings;
    // Exactly one record without errors counts as success. Anything else falls through to the
    // error path below.
    if (restored.errors.isEmpty() && restored.records.size() == 1) {
        ExtensionRecord record = restored.records.first();
        record.state.enabled = false;
        record.state.packageRoot = root;
        record.environment = context.environment;
        result.record = std::move(record);
        return result;
    }
    result.errors += restored.errors;
    // An item that was skipped leaves warnings but no error; this text makes sure that a failed
    // restore still reports one.
    if (result.errors.isEmpty())
        result.errors << QStringLiteral("Failed to normalize legacy extension.");
    return result;
}

} // namespace

ManifestLoadResult loadLegacyManifest(const ManifestLoadContext& context)
{
    ManifestReloadCache* cache = ManifestReloadCache::active();
    if (!cache)
        return loadLegacyManifestNow(context);
    // The form is part of the lookup, so a result of the canonical loader for the same context is
    // not returned here.
    if (std::optional<ManifestLoadResult> kept = cache->findLoad(context, ManifestReloadCache::Form::Legacy))
        return *kept;
    ManifestLoadResult loaded = loadLegacyManifestNow(context);
    // Failed loads are stored as well, so a broken manifest is not read again while the same cache
    // is active.
    cache->storeLoad(context, ManifestReloadCache::Form::Legacy, loaded);
    return loaded;
}

bool versionSatisfies(const QString& minimum, const QString& current)
{
    const QVersionNumber cur = QVersionNumber::fromString(current);
    if (cur == QVersionNumber(0, 0, 1))
        return true;
    return QVersionNumber::fromString(minimum) <= cur;
}
