#include "utilities/commandresolver.h"

#include "platform/core/files.h"
#include "platform/core/locations.h"
#include "platform/drivepaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kEmpty = QStringLiteral("Command string is empty");
const QString kNotExecutable = QStringLiteral("Command target does not exist or is not a valid executable file: '%1'");
const QString kTraversal = QStringLiteral("Path traversal detected in command '%1'");
const QString kPathEmpty = QStringLiteral("Executable target for command '%1' not found (PATH is empty)");
const QString kNotInPath = QStringLiteral("Executable target for command '%1' not found in PATH");
const QString kRelativeEntry = QStringLiteral("Skipping relative PATH entry '%1'");

Qt::CaseSensitivity pathCase()
{
    return glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

QString clean(const QString& p)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(p));
}

CommandResolveResult fail(const QString& text)
{
    CommandResolveResult r;
    r.error = text;
    return r;
}

CommandResolveResult found(const QString& canonical, int source)
{
    CommandResolveResult r;
    r.ok = true;
    r.resolvedPath = canonical;
    r.source = source;
    return r;
}

// The canonical path when the candidate is an executable regular file, else empty.
QString accept(const QString& candidate)
{
    const QFileInfo fi(candidate);
    if (!fi.exists() || !fi.isFile() || !isExecutableFile(fi))
        return {};
    return fi.canonicalFilePath();
}

// The candidate itself, then (when asked) the candidate with each executable extension.
QString acceptWithExtensions(const QString& candidate, bool tryExtensions)
{
    QString c = accept(candidate);
    if (!c.isEmpty() || !tryExtensions || hasExecutableExtension(candidate))
        return c;
    for (const QString& ext : executableExtensions()) {
        c = accept(candidate + ext);
        if (!c.isEmpty())
            return c;
    }
    return {};
}

} // namespace

const QStringList& executableExtensions()
{
    static const QStringList exts{QStringLiteral(".exe"), QStringLiteral(".cmd"), QStringLiteral(".bat"),
                                  QStringLiteral(".com")};
    return exts;
}

bool hasExecutableExtension(const QString& path)
{
    for (const QString& ext : executableExtensions())
        if (path.endsWith(ext, Qt::CaseInsensitive))
            return true;
    return false;
}

bool isExecutableFile(const QFileInfo& info)
{
    if (!info.exists() || !info.isFile())
        return false;
    if (info.isExecutable())
        return true;
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("exe") || suffix == QLatin1String("cmd") || suffix == QLatin1String("bat") ||
           suffix == QLatin1String("com");
}

QString stripLongPathPrefix(const QString& path)
{
    return glim::platform::stripLongPathPrefix(path);
}

QString finalPathOf(const QString& path)
{
    const std::string resolved = glim::platform::resolvedPathOf(QFile::encodeName(path).toStdString());
    if (resolved.empty())
        return {};
    return clean(stripLongPathPrefix(QFile::decodeName(QByteArray::fromStdString(resolved))));
}

bool isPathUnder(const QString& path, const QString& root)
{
    if (root.isEmpty())
        return false;
    QString a = QFileInfo(path).canonicalFilePath();
    if (a.isEmpty())
        return false;
    const QString fa = finalPathOf(QFileInfo(path).absoluteFilePath());
    if (!fa.isEmpty())
        a = fa;
    a = clean(a);
    QString r = clean(root);
    const QString fr = finalPathOf(r);
    if (!fr.isEmpty())
        r = fr;
    if (a.compare(r, pathCase()) == 0)
        return true;
    const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
    return a.startsWith(prefix, pathCase());
}

bool lookupEnvironmentValue(const QProcessEnvironment& env, const QString& name, QString* value)
{
    if (env.contains(name)) {
        if (value)
            *value = env.value(name);
        return true;
    }
    for (const QString& key : env.keys()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            if (value)
                *value = env.value(key);
            return true;
        }
    }
    return false;
}

QString expandEnvironmentVariables(const QString& text, const QProcessEnvironment& env)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    static const QRegularExpression re(QStringLiteral("%([^%]+)%"));
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        QString value;
        if (lookupEnvironmentValue(env, m.captured(1), &value))
            out += value;
        else
            out += m.captured(0);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

CommandResolveResult resolveCommand(const QString& command, const QString& baseDir, const QProcessEnvironment& env,
                                    const CommandResolveOptions& options, QStringList* notes)
{
    QString ref = command.trimmed();
    if (ref.isEmpty())
        return fail(kEmpty);
    if (ref.size() >= 2 && ref.startsWith(QLatin1Char('"')) && ref.endsWith(QLatin1Char('"'))) {
        ref = ref.mid(1, ref.size() - 2).trimmed();
        if (ref.isEmpty())
            return fail(kEmpty);
    }
    if (options.expandEnvironment && ref.contains(QLatin1Char('%'))) {
        ref = expandEnvironmentVariables(ref, env).trimmed();
        if (ref.isEmpty())
            return fail(kEmpty);
    }

    const bool absolute =
        QDir::isAbsolutePath(ref) || ref.startsWith(QLatin1String("//")) || ref.startsWith(QLatin1String("\\\\"));
    if (absolute) {
        const QString c = acceptWithExtensions(clean(ref), options.tryExtensions);
        if (!c.isEmpty())
            return found(c, 1);
        return fail(kNotExecutable.arg(ref));
    }

    QString base;
    if (!baseDir.isEmpty()) {
        const QString canon = QFileInfo(baseDir).canonicalFilePath();
        base = canon.isEmpty() ? QString() : clean(canon);
    }
    if (!base.isEmpty()) {
        if (options.confineToBase) {
            static const QRegularExpression sep(QStringLiteral("[/\\\\]"));
            for (const QString& piece : ref.split(sep, Qt::SkipEmptyParts))
                if (piece == QLatin1String(".."))
                    return fail(kTraversal.arg(ref));
        }
        const QString c = clean(base + QLatin1Char('/') + ref);
        QStringList candidates{c};
        if (options.tryExtensions && !hasExecutableExtension(c))
            for (const QString& ext : executableExtensions())
                candidates << c + ext;
        for (const QString& cand : candidates) {
            const QFileInfo fi(cand);
            if (!fi.exists() || !fi.isFile() || !isExecutableFile(fi))
                continue;
            if (options.confineToBase && !isPathUnder(fi.absoluteFilePath(), base))
                return fail(kTraversal.arg(ref));
            const QString canon = fi.canonicalFilePath();
            if (!canon.isEmpty())
                return found(canon, 2);
        }
    }

    if (!options.allowPathSearch || ref.contains(QLatin1Char('/')) || ref.contains(QLatin1Char('\\')))
        return fail(kNotExecutable.arg(ref));
    const QString pathValue = env.value(QStringLiteral("PATH"));
    if (pathValue.isEmpty())
        return fail(kPathEmpty.arg(ref));
    for (const QString& entry : pathValue.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        const QString d = clean(entry.trimmed());
        if (!QDir::isAbsolutePath(d)) {
            if (notes)
                notes->append(kRelativeEntry.arg(entry));
            continue;
        }
        if (!QFileInfo(d).isDir())
            continue;
        const QString c = acceptWithExtensions(d + QLatin1Char('/') + ref, options.tryExtensions);
        if (!c.isEmpty())
            return found(c, 3);
    }
    return fail(kNotInPath.arg(ref));
}
