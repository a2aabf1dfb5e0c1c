#include "framework/resolvers/pathrequest.h"

#include "platform/core/locations.h"
#include "platform/drivepaths.h"
#include "utilities/utilitiesprj.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>

namespace {

std::atomic<quint64> s_parseCount{0};

// The schemes request texts parse against where they enter the program: those the process-wide resolver registry
// publishes, and those declared without a resolver. Kept here, below the registry, which publishes into it.
QStringList& publishedSchemes()
{
    static QStringList schemes;
    return schemes;
}

QStringList& declaredSchemes()
{
    static QStringList schemes;
    return schemes;
}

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
    if (p.startsWith(u'/') && glim::platform::hasDriveLetter(p.mid(1)))
        return p.mid(1);
    if (p.startsWith(QLatin1String("//"))) {
        p.remove(0, 1);
        if (p.startsWith(u'/') && glim::platform::hasDriveLetter(p.mid(1)))
            p.remove(0, 1);
    }
    return p;
}

// Only a Windows form has backslash separators: in any other path a backslash is part of a name.
QString cleanSlashes(const QString& path)
{
    return QDir::cleanPath(glim::platform::windowsFormToSlashes(path));
}

} // namespace

PathRequest::PathRequest(const QString& text, const QStringList& schemes) : raw(text)
{
    ++s_parseCount;
    for (const QString& s : schemes) {
        if (!text.startsWith(s + QLatin1String("://"), Qt::CaseInsensitive))
            continue;
        scheme = s;
        const QUrl url(text, QUrl::TolerantMode);
        const QString encodedPath = url.path(QUrl::FullyEncoded);
        naturalPath = requestPath(QUrl::fromPercentEncoding(encodedPath.toUtf8()));
        const QString encodedEntry = QUrlQuery(url).queryItemValue(QStringLiteral("entry"), QUrl::FullyEncoded);
        const QString entry = QUrl::fromPercentEncoding(encodedEntry.toUtf8());
        params.insert(QStringLiteral("entry"), entry);
        canonicalText = scheme + QLatin1String("://") + naturalPath;
        if (!entry.isEmpty())
            canonicalText += QLatin1String("?entry=") + entry;
        return;
    }
    scheme = QStringLiteral("file");
    if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        naturalPath = QUrl(text, QUrl::TolerantMode).toLocalFile();
    else
        naturalPath = glim::platform::windowsFormToSlashes(text);
    canonicalText = QLatin1String("file://") + naturalPath;
}

void registerPathScheme(const QString& scheme)
{
    if (scheme.isEmpty() || scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0
        || declaredSchemes().contains(scheme))
        return;
    declaredSchemes() << scheme;
}

void publishResolverSchemes(const QStringList& schemes)
{
    publishedSchemes() = schemes;
}

QStringList pathRequestSchemes()
{
    QStringList schemes = publishedSchemes() + declaredSchemes();
    schemes.removeDuplicates();
    return schemes;
}

quint64 pathRequestParseCount()
{
    return s_parseCount.load();
}

bool PathRequest::isSamePreview(const PathRequest& other) const
{
    if (raw.isEmpty() || other.raw.isEmpty() || scheme != other.scheme)
        return false;
    if (isFile())
        return previewPath.compare(other.previewPath, pathCase()) == 0;
    return naturalPath.compare(other.naturalPath, pathCase()) == 0 && entry().compare(other.entry(), pathCase()) == 0;
}

namespace {

// A plain path on a mapped drive becomes its network path: the same result as parsing the mapped text, whose natural
// path is the text with "/" separators.
void completeFileRequest(PathRequest& request, bool plainPath)
{
    if (plainPath) {
        const QString mapped = toUNCPathIfMapped(request.raw);
        if (mapped != request.raw) {
            request.raw = mapped;
            request.naturalPath = glim::platform::windowsFormToSlashes(mapped);
            request.canonicalText = QLatin1String("file://") + request.naturalPath;
        }
    }
    const QString path = request.naturalPath.isEmpty() ? request.raw : request.naturalPath;
    request.previewPath = cleanSlashes(toUNCPathIfMapped(QFileInfo(path).absoluteFilePath()));
}

} // namespace

PathRequest makePathRequest(const QString& text)
{
    PathRequest request(text, pathRequestSchemes());
    if (text.isEmpty())
        return request;
    if (request.isFile())
        completeFileRequest(request, !text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive));
    else
        request.previewPath = text;
    return request;
}

PathRequest makeFileRequest(const QString& localPath)
{
    PathRequest request;
    if (localPath.isEmpty())
        return request;
    request.raw = localPath;
    request.scheme = QStringLiteral("file");
    request.naturalPath = glim::platform::windowsFormToSlashes(localPath);
    request.canonicalText = QLatin1String("file://") + request.naturalPath;
    completeFileRequest(request, true);
    return request;
}

QString normalizePreviewPath(const QString& text)
{
    if (text.isEmpty())
        return text;
    return makePathRequest(text).previewPath;
}

bool isSameFilePath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    return cleanSlashes(a).compare(cleanSlashes(b), pathCase()) == 0;
}

bool isSamePreviewPath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    return makePathRequest(a).isSamePreview(makePathRequest(b));
}
