#pragma once
// The scheme through which HTML previews load: "glim-preview:" + the file's path. Its handler serves only files
// inside the folders of the previews that are open, so a page cannot read any other local file, and as a secure,
// opaque origin it cannot reach file URLs or plain-http content either.

#include <QMutex>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

namespace glim_web {

// Registers the scheme with the engine; must run before the application object is constructed.
void registerPreviewScheme();
// "glim-preview"
QByteArray previewSchemeName();
// The preview URL of a local file, and the local path of a preview URL (empty for other URLs).
QUrl previewUrlForFile(const QString& path);
QString fileForPreviewUrl(const QUrl& url);

} // namespace glim_web

class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // The one handler, installed on the given profile on first use.
    static PreviewSchemeHandler* install(QWebEngineProfile* profile);

    // Open previews add their folder and remove it when they go; a folder may be added more than once.
    void addFolder(const QString& folder);
    void removeFolder(const QString& folder);
    bool allows(const QString& path) const;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    mutable QMutex m_mutex;
    QStringList m_folders; // canonical, ending in "/", one entry per open preview
};
