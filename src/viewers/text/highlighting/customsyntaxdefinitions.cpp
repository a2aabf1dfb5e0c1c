/*
 * Reads the headers of the definition files under a root folder and reports where they clash with
 * each other or with the repository. A scan keeps the files whose header parses and whose format
 * version is accepted. Its list can then be held against the repository, to find built-in
 * definitions with the same name or extension and files from which nothing was loaded. Duplicates
 * are settled from a list alone, first by name and version, then by extension and priority. Names,
 * extensions and paths are compared without regard to case, and the repository is only read;
 * results come back as lists and message texts.
 */
#include "viewers/text/highlighting/customsyntaxdefinitions.h"
#include "syntax/syntaxlog.h"

#include "syntax/definition.h"
#include "syntax/repository.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace glim_text::highlighting {

namespace {

// Only the root element matters; a definition's header sits at its very start.
constexpr qint64 kHeaderReadLimit = 65536;
// The newest definition format the syntax library understands.
constexpr int kMaxKateMajor = 6;
constexpr int kMaxKateMinor = 30;

// Base 10 is fixed, so "010" gives 10 and "0x10" gives 0. Callers cannot tell a bad value from a
// real 0.
int decimalOrZero(QStringView text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

// "2.9" gives 2; absent, not a number or out of range gives 0.
int truncatedVersion(QStringView text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // The limits lie one beyond the int range because the fraction is dropped afterwards:
    // 2147483647.5 still gives 2147483647, while 2147483648 gives 0. Converting a double outside
    // the range to int would be undefined behaviour.
    if (!ok || !std::isfinite(v) || v >= double(std::numeric_limits<int>::max()) + 1.0 ||
        v <= double(std::numeric_limits<int>::min()) - 1.0)
        return 0;
    return int(std::trunc(v));
}

QString nameKey(const QString& name)
{
    return name.toLower();
}

CustomDefinition fromDefinition(const KSyntaxHighlighting::Definition& def, bool builtin)
{
    CustomDefinition c;
    c.name = def.name();
    c.version = def.version();
    c.priority = def.priority();
    c.extensions = def.extensions();
    c.filePath = def.filePath();
    c.builtin = builtin;
    return c;
}

// The definition that holds an extension so far, with the ties reported against it. A stronger
// claim replaces the whole record, so the messages of a beaten holder go with it.
struct ExtensionClaim {
    QString name;
    int priority = 0;
    QString filePath;
    bool builtin = false;
    QStringList messages;
};

} // namespace

// Both output pointers may be null, and what they point to is cleared first, so a failed call
// leaves an empty header and a reason. Missing attributes are no failure here: the has... flags
// record them for the caller to judge.
bool readSyntaxDefinitionHeader(const QString& path, SyntaxDefinitionHeader* header, QString* error)
{
    if (header)
        *header = SyntaxDefinitionHeader();
    if (error)
        error->clear();
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open file: %1").arg(file.errorString()));
    const QByteArray bytes = file.read(kHeaderReadLimit);
    if (bytes.isEmpty())
        return fail(QStringLiteral("file is empty or unreadable"));

    // Fed as a fragment: running out of bytes before the first element is "not found", not a syntax error.
    QXmlStreamReader xml;
    xml.addData(bytes);
    // Steps over the XML declaration, comments and a document type to the first element; a parse
    // error or the end of the bytes ends the loop as well.
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
    }
    if (xml.tokenType() != QXmlStreamReader::StartElement) {
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return fail(QStringLiteral("invalid XML header: %1").arg(xml.errorString()));
        return fail(QStringLiteral("no root element found within the first %1 bytes").arg(kHeaderReadLimit));
    }
    if (xml.name() != u"language")
        return fail(QStringLiteral("root element is '<%1>', expected '<language>'").arg(xml.name().toString()));

    SyntaxDefinitionHeader h;
    const QXmlStreamAttributes attrs = xml.attributes();
    h.hasName = attrs.hasAttribute(QLatin1String("name"));
    h.name = attrs.value(QLatin1String("name")).toString();
    h.version = truncatedVersion(attrs.value(QLatin1String("version")));
    h.hasPriority = attrs.hasAttribute(QLatin1String("priority"));
    h.priority = decimalOrZero(attrs.value(QLatin1String("priority")));
    h.hasExtensions = attrs.hasAttribute(QLatin1String("extensions"));
    const QString extensions = attrs.value(QLatin1String("extensions")).toString();
    const QStringList parts = extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        // "*.cpp; *.h;" gives the two patterns "*.cpp" and "*.h" and sets the flag for the blank
        // before the second; the empty part after the last semicolon is already skipped.
        if (trimmed.size() != part.size())
            h.extensionsPadded = true;
        if (!trimmed.isEmpty())
            h.extensions.append(trimmed);
    }
    h.hasKateversion = attrs.hasAttribute(QLatin1String("kateversion"));
    h.kateversion = attrs.value(QLatin1String("kateversion")).toString();
    const qsizetype dot = h.kateversion.indexOf(QLatin1Char('.'));
    // Needs at least one character before the dot: "5.62" gives 5 and 62, while "5" and ".5" leave
    // both numbers at their defaults.
    if (dot > 0) {
        h.kateMajor = decimalOrZero(QStringView(h.kateversion).left(dot));
        h.kateMinor = decimalOrZero(QStringView(h.kateversion).mid(dot + 1));
    }
    if (header)
        *header = std::move(h);
    return true;
}

bool validateKateVersion(const SyntaxDefinitionHeader& header, QString* error)
{
    if (error)
        error->clear();
    QString reason;
    // The same test as in the header reader, so the two numbers are looked at only where they were
    // taken from the text.
    if (header.kateversion.indexOf(QLatin1Char('.')) > 0) {
        if (header.kateMajor < kMaxKateMajor ||
            (header.kateMajor == kMaxKateMajor && header.kateMinor <= kMaxKateMinor))
            return true;
        reason = QStringLiteral("'kateversion' %1 is newer than the supported %2.%3")
                     .arg(header.kateversion)
                     .arg(kMaxKateMajor)
                     .arg(kMaxKateMinor);
    } else if (header.hasKateversion) {
        reason = QStringLiteral("invalid 'kateversion' value '%1'; the syntax library requires a dotted major.minor "
                                "value and would never load this definition")
                     .arg(header.kateversion);
    } else {
        reason = QStringLiteral("missing 'kateversion' attribute; the syntax library refuses a definition without one "
                                "and would never claim its extensions");
    }
    if (error)
        *error = reason;
    return false;
}

// Strips the leading run of stars and dots: "*.cpp", ".cpp" and "cpp" all give "cpp", and
// "*.tar.gz" gives "tar.gz". A bare "*" gives an empty string, which callers have to skip.
QString normalizeExtensionPattern(const QString& pattern)
{
    QString s = pattern.trimmed();
    qsizetype start = 0;
    while (start < s.size() && (s.at(start) == QLatin1Char('*') || s.at(start) == QLatin1Char('.')))
        ++start;
    return s.mid(start);
}

QString normalizedExtensionKey(const QString& pattern)
{
    return normalizeExtensionPattern(pattern).toLower();
}

QString normalizedPathKey(const QString& path)
{
    return QDir::fromNativeSeparators(path).toLower();
}

// A missing folder gives an empty list. Files that are turned down are logged and left out, but
// duplicates stay in, in load order, for resolveDuplicateDefinitions to settle.
QList<CustomDefinition> scanCustomDefinitions(const QString& root)
{
    QList<CustomDefinition> out;
    const QDir dir(root + QStringLiteral("/syntax"));
    // Name order: the order in which the syntax library loads the same folder, so "first loaded" means the same.
    const QStringList files = dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString& fileName : files) {
        const QString path = dir.filePath(fileName);
        SyntaxDefinitionHeader header;
        QString error;
        // The version is checked only once the header has been read; either call leaves its own
        // reason in the error text for the log.
        if (!readSyntaxDefinitionHeader(path, &header, &error) || !validateKateVersion(header, &error)) {
            qCDebug(lcSyntax).noquote() << "[syntax]"
                                        << "ignoring definition file" << path + QLatin1Char(':') << error;
            continue;
        }
        CustomDefinition def;
        def.name = header.name;
        def.version = header.version;
        def.priority = header.priority;
        def.extensions = header.extensions;
        def.filePath = path;
        def.builtin = false;
        out.append(def);
    }
    return out;
}

// The repository's definitions that share a name or at least one extension with a custom one,
// marked as built-in. Versions and priorities play no part here; they are copied along for whoever
// ranks the two.
QList<CustomDefinition> findShadowedBuiltins(const KSyntaxHighlighting::Repository& repository,
                                             const QList<CustomDefinition>& custom)
{
    QSet<QString> names;
    QSet<QString> extensions;
    QSet<QString> paths;
    for (const CustomDefinition& c : custom) {
        if (!c.name.isEmpty())
            names.insert(nameKey(c.name));
        for (const QString& pattern : c.extensions) {
            const QString key = normalizedExtensionKey(pattern);
            // An empty key, as from "*", would match every other pattern that normalizes to
            // nothing.
            if (!key.isEmpty())
                extensions.insert(key);
        }
        if (!c.filePath.isEmpty())
            paths.insert(normalizedPathKey(c.filePath));
    }
    if (names.isEmpty() && extensions.isEmpty())
        return {};

    QList<CustomDefinition> out;
    const auto definitions = repository.definitions();
    for (const KSyntaxHighlighting::Definition& def : definitions) {
        // The repository may have loaded the custom files too. Each of them would match its own
        // name and be reported as shadowed by itself.
        if (paths.contains(normalizedPathKey(def.filePath())))
            continue;
        bool conflicts = !def.name().isEmpty() && names.contains(nameKey(def.name()));
        if (!conflicts) {
            const auto patterns = def.extensions();
            for (const QString& pattern : patterns) {
                if (extensions.contains(normalizedExtensionKey(pattern))) {
                    conflicts = true;
                    break;
                }
            }
        }
        if (conflicts)
            out.append(fromDefinition(def, true));
    }
    return out;
}

// Returns only messages; the candidates are not filtered. Their order matters, since the earlier
// of two equals keeps its place. Name clashes come first in the result, then extension ties.
QStringList resolveDuplicateDefinitions(const QList<CustomDefinition>& candidates)
{
    QStringList nameMessages;
    // Holds indexes into the candidates, so that the second pass can tell the winning entry from
    // others of the same name.
    QHash<QString, qsizetype> winnerOfName;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const CustomDefinition& current = candidates.at(i);
        if (current.name.isEmpty())
            continue;
        const QString key = nameKey(current.name);
        const auto it = winnerOfName.find(key);
        if (it == winnerOfName.end()) {
            winnerOfName.insert(key, i);
            continue;
        }
        const CustomDefinition& previous = candidates.at(it.value());
        if (current.version > previous.version) {
            // The arguments go in with one call, which fills all places in a single pass; with
            // chained calls, a percent sign and digit in a name or path could be taken for a place
            // to fill. The winner is named first, here and in the branch below.
            nameMessages.append(
                QStringLiteral("syntax definition '%1' declared twice: version %2 (%3) vs version %4 (%5); version %2 "
                               "(%3) wins")
                    .arg(current.name, QString::number(current.version), current.filePath,
                         QString::number(previous.version), previous.filePath));
            // Later entries are measured against the new winner: versions 3, 5 and 5 give two
            // messages, the second entry beating the first and then keeping its place against the
            // third.
            it.value() = i;
        } else {
            const QString reason =
                current.version == previous.version
                    ? QStringLiteral("equal versions, the first loaded (%1) wins").arg(previous.filePath)
                    : QStringLiteral("version %1 (%2) wins").arg(QString::number(previous.version), previous.filePath);
            nameMessages.append(
                QStringLiteral("syntax definition '%1' declared twice: version %2 (%3) vs version %4 (%5); %6")
                    .arg(current.name, QString::number(previous.version), previous.filePath,
                         QString::number(current.version), current.filePath, reason));
        }
    }

    QHash<QString, ExtensionClaim> claims;
    // A hash has no dependable order; this list keeps the messages in the order in which the
    // extensions were first claimed.
    QStringList keysInOrder;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const CustomDefinition& entry = candidates.at(i);
        // A definition that lost its name takes no part in the contest for extensions, nor does
        // one without a name.
        if (entry.name.isEmpty() || winnerOfName.value(nameKey(entry.name), -1) != i)
            continue;
        QSet<QString> claimedByEntry;
        for (const QString& pattern : entry.extensions) {
            const QString key = normalizedExtensionKey(pattern);
            // Patterns such as "*.h" and "*.H" share a key. Without this check, an entry that ties
            // with another holder would be reported once for each of them.
            if (key.isEmpty() || claimedByEntry.contains(key))
                continue;
            claimedByEntry.insert(key);
            auto it = claims.find(key);
            if (it == claims.end()) {
                claims.insert(key, ExtensionClaim{entry.name, entry.priority, entry.filePath, entry.builtin, {}});
                keysInOrder.append(key);
                continue;
            }
            ExtensionClaim& claim = it.value();
            if (claim.name.compare(entry.name, Qt::CaseInsensitive) == 0)
                continue;
            // Extensions shared between two built-in definitions are not reported.
            if (claim.builtin && entry.builtin)
                continue;
            // Priorities 1, 1 and 2 end without a message, because the third claim replaces the
            // record that held the tie. Three claims of priority 5 give two messages, both naming
            // the first claimant. A lower priority is passed over in silence.
            if (claim.priority < entry.priority) {
                claim = ExtensionClaim{entry.name, entry.priority, entry.filePath, entry.builtin, {}};
            } else if (claim.priority == entry.priority) {
                claim.messages.append(QStringLiteral("extension '%1' is claimed by '%2' (%3) and '%4' (%5) with equal "
                                                     "priority %6; which definition wins is unspecified")
                                          .arg(key, claim.name, claim.filePath, entry.name, entry.filePath,
                                               QString::number(entry.priority)));
            }
        }
    }

    QStringList out = nameMessages;
    for (const QString& key : std::as_const(keysInOrder))
        out += claims.value(key).messages;
    return out;
}

// Finds files whose header was accepted but whose path belongs to no definition in the repository,
// so the repository must have loaded the custom folder before this is called.
QStringList findFilesWithoutDefinition(const KSyntaxHighlighting::Repository& repository,
                                       const QList<CustomDefinition>& custom)
{
    if (custom.isEmpty())
        return {};
    QSet<QString> loadedPaths;
    const auto definitions = repository.definitions();
    for (const KSyntaxHighlighting::Definition& def : definitions)
        loadedPaths.insert(normalizedPathKey(def.filePath()));
    QHash<QString, int> nameCount;
    for (const CustomDefinition& c : custom)
        ++nameCount[c.name.toLower()];

    QStringList out;
    for (const CustomDefinition& c : custom) {
        // Where several files share a name, one of them may be absent merely because another won;
        // resolveDuplicateDefinitions reports that case, so it is not repeated here.
        if (loadedPaths.contains(normalizedPathKey(c.filePath)) || nameCount.value(c.name.toLower()) > 1)
            continue;
        out.append(QStringLiteral("definition file contributed no definition: %1").arg(c.filePath));
    }
    return out;
}

} // namespace glim_text::highlighting
