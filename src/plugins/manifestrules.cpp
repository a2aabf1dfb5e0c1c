/*
 * Decides which strings of a plug-in manifest are accepted and turns commands and icon paths into
 * resolved file paths. Refusals come back as an empty string or false, with the reason added to
 * the caller's list where the function takes one. Command resolution asks the thread's active
 * ManifestReloadCache first and stores what it works out, while canonical paths go through
 * reloadCanonicalPath(). The icon check tests the text before it touches the disk, so a UNC path
 * is refused without a file lookup.
 */
#include "plugins/manifestrules.h"

#include "platform/core/locations.h"
#include "plugins/manifestreloadcache.h"
#include "services/placeholders.h"
#include "utilities/commandresolver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

// A null list means the caller wants no messages; the verdict stays the same.
void add(QStringList* list, const QString& text)
{
    if (list)
        list->append(text);
}

Qt::CaseSensitivity pathCase()
{
    return glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// A match runs from "${" to the next "}" and may swallow a second "${": in "${a${b}" the one match
// is the whole text. An unclosed "${" gives no match, which validateArgumentPlaceholders() looks
// for separately.
const QRegularExpression& placeholderPattern()
{
    static const QRegularExpression re(QStringLiteral("\\$\\{[^}]*\\}"));
    return re;
}

bool isWindowsScript(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("cmd") || suffix == QLatin1String("bat") || suffix == QLatin1String("ps1");
}

// A script file named by the command, inside the package when relative; empty when there is none.
QString scriptFile(const QString& command, const QString& root)
{
    QString ref = command;
    // One pair of surrounding quotes is dropped, since the closing quote would otherwise count as
    // part of the suffix and hide a "bat" or "cmd".
    if (ref.size() > 1 && ref.startsWith(QLatin1Char('"')) && ref.endsWith(QLatin1Char('"')))
        ref = ref.mid(1, ref.size() - 2).trimmed();
    if (!isWindowsScript(ref))
        return {};
    static const QRegularExpression sep(QStringLiteral("[/\\\\]"));
    QString candidate;
    if (QDir::isAbsolutePath(ref)) {
        candidate = ref;
    } else {
        // Parts are compared whole, so "a..b/run.cmd" passes, while "../run.cmd" gives an empty
        // result and the caller goes on to resolveCommand().
        if (ref.split(sep, Qt::SkipEmptyParts).contains(QStringLiteral("..")))
            return {};
        candidate = QDir::cleanPath(root + QLatin1Char('/') + QDir::fromNativeSeparators(ref));
        if (!isPathUnder(candidate, root))
            return {};
    }
    const QFileInfo fi(candidate);
    return fi.isFile() ? reloadCanonicalPath(candidate) : QString();
}

} // namespace

QString pluginTr(const char* text)
{
    return QCoreApplication::translate("Plugin", text);
}

bool readStrictInt(const QJsonValue& value, int* out)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // JSON numbers arrive as doubles: 5.0 is accepted as 5, while 5.5 and 2147483648 are refused.
    // The range test must come before the cast, as converting a double outside the range of int is
    // undefined.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -2147483648.0 || d > 2147483647.0)
        return false;
    if (out)
        *out = int(d);
    return true;
}

namespace {

QString resolveInvocationCommandNow(const QString& command, const QString& packageRoot, const QProcessEnvironment& env,
                                    QStringList* warnings, QStringList* errors)
{
    if (command.isEmpty()) {
        add(errors, pluginTr("Empty command"));
        return {};
    }
    // Without "${" the text is a program name or path. Scripts are looked for first so that they
    // load with a warning; anything else has to be resolved by resolveCommand() or is refused with
    // its error.
    if (!command.contains(QLatin1String("${"))) {
        const QString script = scriptFile(command, packageRoot);
        if (!script.isEmpty()) {
            add(warnings, pluginTr("Command '%1' is a Windows script and cannot run on this system").arg(command));
            return script;
        }
        CommandResolveOptions options;
        options.allowPathSearch = true;
        options.confineToBase = true;
        options.tryExtensions = true;
        const CommandResolveResult r = resolveCommand(command, packageRoot, env, options, warnings);
        if (!r.ok) {
            add(errors, r.error);
            return {};
        }
        return r.resolvedPath;
    }
    static const QSet<QString> dataTokens{QStringLiteral("${glim_dir}"),    QStringLiteral("${input_file}"),
                                          QStringLiteral("${output_file}"), QStringLiteral("${use_backslash}"),
                                          QStringLiteral("${no_cache}"),    QStringLiteral("${theme}"),
                                          QStringLiteral("${lang}"),        QStringLiteral("${screenshot}")};
    // These tokens stand for data or switches, so they get a message of their own instead of the
    // general one below. The prefix test covers the matcher tokens, such as "${type_pdf}".
    if (dataTokens.contains(command) || command.startsWith(QLatin1String("${type_"))) {
        add(errors, pluginTr("Data/directive placeholder '%1' cannot be a command").arg(command));
        return {};
    }
    if (isProgramPlaceholder(command))
        return command;
    add(errors, pluginTr("Unknown or embedded placeholder token: '%1'").arg(command));
    return {};
}

} // namespace

QString resolveInvocationCommand(const QString& command, const QString& packageRoot, const QProcessEnvironment& env,
                                 QStringList* warnings, QStringList* errors)
{
    // A manifest's invocations mostly share one command: during a reload it resolves once.
    ManifestReloadCache* cache = ManifestReloadCache::active();
    if (!cache)
        return resolveInvocationCommandNow(command, packageRoot, env, warnings, errors);
    std::optional<ManifestReloadCache::Command> kept = cache->findCommand(command, packageRoot, env);
    if (!kept) {
        kept.emplace();
        // The messages go into the kept entry and not straight to the caller, so a later call with
        // the same command repeats the same warnings and errors. A refused command is stored as
        // well, with an empty path.
        kept->resolved = resolveInvocationCommandNow(command, packageRoot, env, &kept->warnings, &kept->errors);
        cache->storeCommand(command, packageRoot, env, *kept);
    }
    if (warnings)
        *warnings += kept->warnings;
    if (errors)
        *errors += kept->errors;
    return kept->resolved;
}

QString validateIconPath(const QString& iconPath, const QString& packageRoot, QStringList* warnings)
{
    const QString t = iconPath.trimmed();
    if (t.isEmpty())
        return {};
    auto refuse = [&](const QString& text) {
        add(warnings, text);
        return QString();
    };
    if (t.contains(QChar(0)))
        return refuse(pluginTr("Null characters in icon path '%1'").arg(iconPath));
    if (packageRoot.isEmpty())
        return refuse(pluginTr("Icon '%1': empty package root").arg(iconPath));
    if (t.startsWith(QLatin1String("\\\\")) || t.startsWith(QLatin1String("//")))
        return refuse(pluginTr("Icon path '%1' is a UNC path").arg(iconPath));
    // A colon is accepted just as part of a drive prefix: "C:/x.png" goes on to the path tests,
    // "x.png:s" and "C:/x:s" are refused for their format, and "C:x.png" as drive-relative.
    if (t.contains(QLatin1Char(':'))) {
        const bool drive = t.size() >= 2 && t.at(0).isLetter() && t.at(1) == QLatin1Char(':');
        if (!drive || t.indexOf(QLatin1Char(':'), 2) >= 0)
            return refuse(pluginTr("Icon path '%1' has invalid format or ADS").arg(iconPath));
        if (t.size() < 3 || (t.at(2) != QLatin1Char('/') && t.at(2) != QLatin1Char('\\')))
            return refuse(pluginTr("Icon path '%1' is drive-relative").arg(iconPath));
    }
    const QString candidate =
        QDir::cleanPath(QDir::isAbsolutePath(t) ? t : packageRoot + QLatin1Char('/') + QDir::fromNativeSeparators(t));
    const QString root = QDir::cleanPath(packageRoot);
    // The trailing slash stops a sibling with a longer name: for root "/p/a", the path
    // "/p/ab/i.png" does not start with "/p/a/". cleanPath() has folded ".." parts before the
    // comparison.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!candidate.startsWith(prefix, pathCase()) && candidate.compare(root, pathCase()) != 0)
        return refuse(pluginTr("Icon '%1' escapes package root '%2'").arg(iconPath, packageRoot));
    const QFileInfo fi(candidate);
    if (!fi.exists() || !fi.isFile())
        return refuse(pluginTr("Icon '%1' does not exist or is not a file").arg(iconPath));
    // The text comparison above cannot see where a link leads, which is why a second test follows
    // once the file is known to exist.
    if (!isPathUnder(fi.absoluteFilePath(), packageRoot))
        return refuse(pluginTr("Icon '%1' escapes package root via reparse point '%2'").arg(iconPath, packageRoot));
    const QString canonical = reloadCanonicalPath(candidate);
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}

bool hasUnsafeShellMetacharacter(const QString& value)
{
    for (QChar c : value) {
        switch (c.unicode()) {
        case '&':
        case '|':
        case '<':
        case '>':
        case '"':
        case '\r':
        case '\n':
            return true;
        default:
            break;
        }
    }
    return false;
}

bool isKnownMatcherToken(const QString& token)
{
    static const QSet<QString> tokens{QStringLiteral("${type_folder}"), QStringLiteral("${type_file}"),
                                      QStringLiteral("${type_all}"),    QStringLiteral("${type_pdf}"),
                                      QStringLiteral("${type_web}"),    QStringLiteral("${type_image}"),
                                      QStringLiteral("${type_pic}"),    QStringLiteral("${type_media}"),
                                      QStringLiteral("${type_text}"),   QStringLiteral("${type_none}")};
    // Lowercased first, so "${TYPE_PDF}" matches; the whole string has to be the token.
    return tokens.contains(token.toLower());
}

bool validateArgumentPlaceholders(const QString& argument, ExtensionCapability capability, QString* out,
                                  QStringList* errors)
{
    const QString malformed = pluginTr("Malformed placeholder Token: '%1'").arg(argument);
    QList<QRegularExpressionMatch> matches;
    auto it = placeholderPattern().globalMatch(argument);
    while (it.hasNext())
        matches << it.next();
    if (argument.contains(QLatin1String("${")) && matches.isEmpty()) {
        add(errors, malformed);
        return false;
    }
    for (const QRegularExpressionMatch& m : std::as_const(matches)) {
        const QString token = m.captured(0);
        const PlaceholderInfo* known = findPlaceholder(token);
        if (!known) {
            add(errors, pluginTr("Unknown placeholder Token '%1'").arg(token));
            return false;
        }
        if (known->id == Placeholder::UseBackslash && argument != token) {
            add(errors, pluginTr("Directive Token '%1' must be standalone: '%2'").arg(token, argument));
            return false;
        }
        const unsigned use = capability == ExtensionCapability::Preview    ? UsePreview
                             : capability == ExtensionCapability::Property ? UseProperty
                                                                           : UseControl;
        // The table entry holds a mask, so one token may be allowed for several capabilities.
        if (!(known->use & use)) {
            add(errors,
                pluginTr("'%1' is not allowed for %2 capability").arg(token, extensionCapabilityName(capability)));
            return false;
        }
    }
    QString rest = argument;
    // Matches are cut out from last to first, so the offsets of the earlier ones stay valid. What
    // remains must hold no "${": "${theme}${x" leaves "${x" and is refused as malformed.
    for (qsizetype i = matches.size() - 1; i >= 0; --i)
        rest.remove(matches[i].capturedStart(0), matches[i].capturedLength(0));
    if (rest.contains(QLatin1String("${"))) {
        add(errors, malformed);
        return false;
    }
    if (out)
        *out = argument;
    return true;
}

bool isLibraryEntry(const QString& entry)
{
    return entry.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive) ||
           entry.endsWith(QLatin1String(".so"), Qt::CaseInsensitive);
}
