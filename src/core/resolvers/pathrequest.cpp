/*
 * Splits a request text into scheme, decoded path and entry, and builds the comparisons of paths
 * and requests on that split. Parsing goes through makePathRequest, which takes the scheme list
 * from the resolver registry, so a scheme must be registered before its texts stop being read as
 * plain paths. File requests are then made absolute and cleaned before they are compared, while
 * other requests are compared by canonicalText.
 */
#include "core/resolvers/pathrequest.h"

#include "core/resolvers/pathresolverregistry.h"
#include "platform/core/locations.h"
#include "platform/drivepaths.h"
#include "utilities/utilitiesprj.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

namespace {

Qt::CaseSensitivity pathCase()
{
    return glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// The path part of a registered-scheme text. The builders write "<scheme>:///" followed by the encoded path, so
// the slash before it is a separator; a Windows drive form may also follow a slash or two unencoded. Anything else
// (an unencoded absolute path such as /home/u/f) keeps its leading slash.
QString requestPath(const QString& decoded)
{
    QString p = decoded;
    if (p == QLatin1String("/"))
        return {}; // nothing after the separator
    // "/C:/a.txt" becomes "C:/a.txt", while "/home/u/f" passes through unchanged.
    if (p.startsWith(u'/') && glim::platform::hasDriveLetter(p.mid(1)))
        return p.mid(1);
    // "//home/u/f" loses one slash and stays absolute; "//C:/a" loses both.
    if (p.startsWith(QLatin1String("//"))) {
        p.remove(0, 1);
        if (p.startsWith(u'/') && glim::platform::hasDriveLetter(p.mid(1)))
            p.remove(0, 1);
    }
    return p;
}

QString cleanSlashes(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return QDir::cleanPath(p);
}

} // namespace

PathRequest::PathRequest(const QString& text, const QStringList& schemes) : raw(text)
{
    for (const QString& s : schemes) {
        if (!text.startsWith(s + QLatin1String("://"), Qt::CaseInsensitive))
            continue;
        scheme = s;
        const QUrl url(text, QUrl::TolerantMode);
        // Taking the encoded form and decoding it once keeps literal percent signs intact: "%2520"
        // ends as "%20", not as a space.
        const QString encodedPath = url.path(QUrl::FullyEncoded);
        naturalPath = requestPath(QUrl::fromPercentEncoding(encodedPath.toUtf8()));
        const QString encodedEntry = QUrlQuery(url).queryItemValue(QStringLiteral("entry"), QUrl::FullyEncoded);
        const QString entry = QUrl::fromPercentEncoding(encodedEntry.toUtf8());
        params.insert(QStringLiteral("entry"), entry);
        canonicalText = scheme + QLatin1String("://") + naturalPath;
        // An empty entry adds no suffix, so a text with "?entry=" and one without it get the same
        // canonicalText.
        if (!entry.isEmpty())
            canonicalText += QLatin1String("?entry=") + entry;
        return;
    }
    // No registered scheme matched. Only a file URL is percent-decoded here; a plain path keeps a
    // "%20" in its name as it stands.
    scheme = QStringLiteral("file");
    if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        naturalPath = QUrl(text, QUrl::TolerantMode).toLocalFile();
    else
        naturalPath = QString(text).replace(u'\\', u'/');
    canonicalText = QLatin1String("file://") + naturalPath;
}

void registerPathScheme(const QString& scheme)
{
    PathResolverRegistry::instance().registerScheme(scheme);
}

PathRequest makePathRequest(const QString& text)
{
    return PathRequest(text, PathResolverRegistry::instance().schemes());
}

QString normalizePreviewPath(const QString& text)
{
    if (text.isEmpty())
        return text;
    const PathRequest request = makePathRequest(text);
    if (request.scheme != QLatin1String("file"))
        return text;
    const QString path = request.naturalPath.isEmpty() ? text : request.naturalPath;
    // A relative path is resolved against the current directory, so its result depends on when
    // this runs.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Cleaning comes last so that it also covers the path returned by the mapping.
    return cleanSlashes(toUNCPathIfMapped(absolute));
}

bool isSameFilePath(const QString& a, const QString& b)
{
    // Empty paths match nothing, not even each other.
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Purely textual: "a/../b" equals "b", but a relative path does not equal its absolute form.
    return cleanSlashes(a).compare(cleanSlashes(b), pathCase()) == 0;
}

bool isSamePreviewPath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const PathRequest ra = makePathRequest(a);
    const PathRequest rb = makePathRequest(b);
    // One non-file side is enough to compare canonical texts; their scheme prefix keeps a file and
    // a non-file request apart.
    if (ra.scheme != QLatin1String("file") || rb.scheme != QLatin1String("file"))
        return ra.canonicalText.compare(rb.canonicalText, pathCase()) == 0;
    return normalizePreviewPath(a).compare(normalizePreviewPath(b), pathCase()) == 0;
}
