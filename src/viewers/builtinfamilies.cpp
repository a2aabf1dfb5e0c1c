#include "viewers/builtinfamilies.h"

#include "core/builtinviewers.h"
#include "core/viewermanager.h"
#include "viewers/dirs/dirviewer.h"
#include "viewers/media/mediavar.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/picture/imageviewer.h"
#include "viewers/picture/imgvar.h"
#include "viewers/pdf/viewer/pdfviewer.h"
#include "viewers/syshandler/syshandlerviewer.h"
#include "viewers/text/highlighting/highlightingrepository.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textviewer.h"
#include "viewers/web/htmlviewer.h"
#include "viewers/web/webresources.h"
#include "viewers/web/websuffixes.h"

void installBuiltInViewerFamilies()
{
    setBuiltInViewerFactory(QStringLiteral("Text"),
                            [](QWidget* parent) -> ViewerBase* { return new TextViewer(parent); });
    // The text viewer opens what the syntax definitions claim, so the list follows the repository's roots.
    setBuiltInViewerSuffixes(QStringLiteral("Text"), [] { return glim_text::supportedSuffixes(); });
    // Plug-in packages may carry syntax definitions; the repository rebuilds lazily from the current roots.
    ViewerManager::setSyntaxRootsSink([](const QStringList& packageRoots, const QString& dataDir) {
        glim_text::highlighting::RepositoryConfig config;
        for (const QString& root : packageRoots) {
            if (!root.isEmpty() && !config.packageRoots.contains(root))
                config.packageRoots.append(root);
        }
        config.userRoot = dataDir;
        glim_text::highlighting::setRoots(config);
    });
    setBuiltInViewerFactory(QStringLiteral("Plugin_System"),
                            [](QWidget* parent) -> ViewerBase* { return new SysHandlerViewer(parent); });
    setBuiltInViewerSuffixes(QStringLiteral("Plugin_System"), [] { return SysHandlerViewer::getAllExt(); });
    setSystemViewerExtCacheClearer([] { SysHandlerViewer::clearExtCache(); });

    setBuiltInViewerFactory(QStringLiteral("Folder"),
                            [](QWidget* parent) -> ViewerBase* { return new DirViewer(parent); });
    setBuiltInViewerSuffixes(QStringLiteral("Folder"), [] { return DirViewer::supportedSuffixes(); });
    setBuiltInViewerFactory(QStringLiteral("Image"),
                            [](QWidget* parent) -> ViewerBase* { return new ImageViewer(parent); });
    setBuiltInViewerSuffixes(QStringLiteral("Image"), [] { return glim_image::supportedSuffixes(); });

    // The Markdown page resources are registered before any viewer exists.
    glim_web::registerPageResources();
    setBuiltInViewerFactory(QStringLiteral("HTML"),
                            [](QWidget* parent) -> ViewerBase* { return new HtmlViewer(parent); });
    setBuiltInViewerSuffixes(QStringLiteral("HTML"), [] { return glim_web::supportedSuffixes(); });

    setBuiltInViewerFactory(QStringLiteral("Media"),
                            [](QWidget* parent) -> ViewerBase* { return new MediaViewer(parent); });
    setBuiltInViewerSuffixes(QStringLiteral("Media"), [] { return glim_media::supportedSuffixes(); });
    setBuiltInViewerFactory(QStringLiteral("PDF"),
                            [](QWidget* parent) -> ViewerBase* { return new PdfViewer(parent); });
    setBuiltInViewerSuffixes(QStringLiteral("PDF"), [] { return PdfViewer::supportedSuffixes(); });
}
