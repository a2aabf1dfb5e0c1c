/*
 * Turns local paths into preview URLs and back, and answers the engine's requests for them. For
 * each request the handler recovers the path from the URL, checks it against the listed folders
 * and replies with the open file or fails the job. The folder list is shared under a mutex, and
 * folders enter and leave it through the same normalisation, so that their texts match.
 */
#include "viewers/web/previewscheme.h"

#include "viewers/web/weblog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace glim_web {

QByteArray previewSchemeName()
{
    return QByteArrayLiteral("glim-preview");
}

void registerPreviewScheme()
{
    // An unknown name gives a scheme with an empty name, so this comparison holds just when the
    // scheme is registered already.
    if (QWebEngineUrlScheme::schemeByName(previewSchemeName()).name() == previewSchemeName())
        return;
    QWebEngineUrlScheme scheme(previewSchemeName());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::NoAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl previewUrlForFile(const QString& path)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setScheme(QString::fromLatin1(previewSchemeName()));
    return url;
}

QString fileForPreviewUrl(const QUrl& url)
{
    if (url.scheme() != QLatin1String(previewSchemeName()))
        return {};
    // Folds relative parts: "/a/b/../c.html" becomes "/a/c.html".
    return QDir::cleanPath(url.path());
}

} // namespace glim_web

namespace {

QString canonicalFolder(const QString& folder)
{
    QString f = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist has no canonical path; its cleaned absolute path is used
    // instead.
    if (f.isEmpty())
        f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The closing slash makes a prefix test match whole folder names: "/a/doc/" is no prefix of
    // "/a/docs/x.html".
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

} // namespace

PreviewSchemeHandler* PreviewSchemeHandler::install(QWebEngineProfile* profile)
{
    // Becomes null by itself when the handler is deleted, so the next call with a profile makes a
    // new one. While one exists, the profile argument is ignored.
    static QPointer<PreviewSchemeHandler> handler;
    if (!handler && profile) {
        handler = new PreviewSchemeHandler(profile);
        profile->installUrlSchemeHandler(glim_web::previewSchemeName(), handler);
    }
    return handler;
}

void PreviewSchemeHandler::addFolder(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    m_folders.append(canonicalFolder(folder));
}

void PreviewSchemeHandler::removeFolder(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    // Takes out one entry per call, so a folder added twice stays served until its second removal.
    m_folders.removeOne(canonicalFolder(folder));
}

bool PreviewSchemeHandler::allows(const QString& path) const
{
    // Symbolic links count where they lead.
    QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return false;
    QMutexLocker lock(&m_mutex);
    for (const QString& folder : m_folders)
        if (real.startsWith(folder))
            return true;
    return false;
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QString path = glim_web::fileForPreviewUrl(job->requestUrl());
    // A missing file has no canonical path and is therefore denied here too; isFile() turns away
    // folders.
    if (job->requestMethod() != "GET" || path.isEmpty() || !allows(path) || !QFileInfo(path).isFile()) {
        qCDebug(lcWeb) << "preview request refused" << job->requestUrl().toDisplayString().left(200);
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The job is the parent because the engine reads the file after this function has returned;
    // both are then deleted together.
    auto* file = new QFile(path, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QByteArray mime = type.isValid() ? type.name().toLatin1() : QByteArrayLiteral("application/octet-stream");
    if (mime == "application/xhtml+xml" || mime == "image/svg+xml" || mime.startsWith("text/") ||
        mime.startsWith("image/") || mime.startsWith("font/") || mime.startsWith("audio/") ||
        mime.startsWith("video/")) {
        // served as they are
    } else if (QFileInfo(path).suffix().startsWith(QLatin1String("htm"), Qt::CaseInsensitive)) {
        // Reached when the suffix database gives none of the types above: a "HTM" suffix is then
        // shown as a page, while "mhtml" keeps its own type, as it does not begin with "htm".
        mime = "text/html";
    }
    job->reply(mime, file);
}
