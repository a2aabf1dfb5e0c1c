/*
 * Limits what a previewed page can do. WebPage answers the engine's callbacks, mostly by refusing
 * the action and emitting a signal, and lets a clicked link load in place just for program
 * resources and jumps within the document. PreviewRequestInterceptor judges single resource
 * requests by scheme, by real path for local files and by type for remote images, against settings
 * fixed when it is built.
 */
#include "viewers/web/webpage.h"

#include "viewers/web/previewscheme.h"
#include "viewers/web/weblog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QWebEngineFileSystemAccessRequest>

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    // The engine's own menu entries stay inert: the viewer offers its own commands.
    for (int id = 0; id < QWebEnginePage::WebActionCount; ++id)
        if (QAction* a = action(static_cast<QWebEnginePage::WebAction>(id)))
            a->setEnabled(false);
    // The question box holds this handler until it is answered. Anything but Yes, closing the box
    // included, rejects the request.
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this, [](QWebEngineFileSystemAccessRequest request) {
        const auto answer = QMessageBox::question(
            nullptr, tr("File access"),
            tr("The previewed page asks for access to:\n%1\n\nAllow it?").arg(request.filePath().toDisplayString()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            request.accept();
        else
            request.reject();
    });
}

QWebEnginePage* WebPage::createWindow(WebWindowType)
{
    // With no page returned, window.open() and links that ask for a new window open nothing.
    return nullptr;
}

QStringList WebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    emit sigRequest4Files();
    // An empty list means that nothing was chosen. The signal cannot hand files back, so the
    // page's file field stays as it was whatever the viewer does.
    return {};
}

void WebPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    emit sigAlert(msg);
}

bool WebPage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    emit sigAlert(msg);
    // The script sees the answer Cancel at once; the viewer merely learns the message.
    return false;
}

bool WebPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString&, QString*)
{
    emit sigAlert(msg);
    // The result is left unwritten, and false makes prompt() return null to the script.
    return false;
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                       const QString& sourceID)
{
    qCDebug(lcWeb) << "console" << level << message << sourceID << lineNumber;
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Tested before the link check, so a clicked link to a program resource loads in place and
    // emits no signal.
    if (url.scheme() == QLatin1String("qrc"))
        return true;
    // With "/a/doc.html" shown, a click on "/a/doc.html#notes" is equal once the fragment is gone
    // and stays in the page; "/a/other.html" goes to the viewer. A link in a subframe goes there
    // too, fragment or not.
    if (type == NavigationTypeLinkClicked) {
        // A jump inside the shown document (a table-of-contents or footnote anchor) stays in the page.
        if (isMainFrame && url.hasFragment() &&
            url.adjusted(QUrl::RemoveFragment) == this->url().adjusted(QUrl::RemoveFragment))
            return true;
        emit sigLinkClicked(url);
        return false;
    }
    // Loads started by the program, reloads, redirects and the like are left to the engine's
    // default answer.
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

PreviewRequestInterceptor::PreviewRequestInterceptor(const QStringList& allowedFolders, bool allowRemoteImages,
                                                     QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_allowRemoteImages(allowRemoteImages)
{
    for (const QString& folder : allowedFolders) {
        QString f = QFileInfo(folder).canonicalFilePath();
        if (f.isEmpty())
            f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        // Without the slash, a folder "/a/doc" would also let in files of "/a/docs".
        if (!f.endsWith(QLatin1Char('/')))
            f += QLatin1Char('/');
        m_folders.append(f);
    }
}

bool PreviewRequestInterceptor::allows(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data") || scheme == QLatin1String("blob") ||
        scheme == QLatin1String("about"))
        return true;
    // The preview scheme's handler serves only the open previews' folders.
    if (scheme == QLatin1String(glim_web::previewSchemeName()))
        return true;
    if (scheme == QLatin1String("file")) {
        // Links through symbolic links count where they lead.
        const QString local = url.toLocalFile();
        // A link "/a/doc/pic.png" that leads to "/b/pic.png" is judged as "/b/pic.png", so it is
        // refused when just "/a/doc/" is listed.
        QString real = QFileInfo(local).canonicalFilePath();
        if (real.isEmpty())
            real = QDir::cleanPath(local);
        for (const QString& folder : m_folders)
            if (real.startsWith(folder))
                return true;
        return false;
    }
    // The resource type decides as well as the scheme: a remote stylesheet or script is refused
    // even with remote images on.
    if (m_allowRemoteImages && type == QWebEngineUrlRequestInfo::ResourceTypeImage &&
        (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
        return true;
    return false;
}

void PreviewRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    // A request left untouched goes ahead; the engine stops it only after block(true).
    if (allows(info.requestUrl(), info.resourceType()))
        return;
    m_blocked.ref();
    qCDebug(lcWeb) << "blocked request" << info.resourceType() << info.requestUrl().toDisplayString().left(200);
    info.block(true);
}
