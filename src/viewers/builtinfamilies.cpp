#include "viewers/builtinfamilies.h"

#include "core/builtinviewers.h"
#include "core/viewermanager.h"
#include "viewers/dirs/dirviewer.h"
#include "viewers/media/mediavar.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/pdf/viewer/pdfviewer.h"
#include "viewers/picture/imageviewer.h"
#include "viewers/picture/imgvar.h"
#include "viewers/syshandler/syshandlerviewer.h"
#include "viewers/text/highlighting/highlightingrepository.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textviewer.h"
#include "viewers/web/weblog.h"
#include "viewers/web/webmodule.h"
#include "viewers/web/websuffixes.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {

// The web family and Qt WebEngine come in with its module on the first web viewer, not at start. A module that
// cannot be loaded leaves the type without viewers; the reason is logged once.
ViewerBase* createWebViewer(QWidget* parent)
{
    static const glim_web::CreateViewerFn create = []() -> glim_web::CreateViewerFn {
        const QString dir = QCoreApplication::applicationDirPath();
        const QString name = QString::fromLatin1(glim_web::kModuleName);
        // Beside the program; test and benchmark programs sit in sibling folders of the build tree.
        for (const QString& path : {dir + QLatin1Char('/') + name, dir + QStringLiteral("/../bin/") + name}) {
            auto* module = new QLibrary(path); // stays loaded for the rest of the process
            if (auto fn = reinterpret_cast<glim_web::CreateViewerFn>(module->resolve(glim_web::kCreateViewerEntry))) {
                qCDebug(lcWeb) << "web module loaded" << module->fileName();
                return fn;
            }
            qCWarning(lcWeb) << "web module not loaded:" << module->errorString();
            delete module;
        }
        return nullptr;
    }();
    return create ? create(parent) : nullptr;
}

} // namespace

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

    setBuiltInViewerFactory(QStringLiteral("HTML"), createWebViewer);
    setBuiltInViewerSuffixes(QStringLiteral("HTML"), [] { return glim_web::supportedSuffixes(); });

    setBuiltInViewerFactory(QStringLiteral("Media"),
                            [](QWidget* parent) -> ViewerBase* { return new MediaViewer(parent); });
    setBuiltInViewerSuffixes(QStringLiteral("Media"), [] { return glim_media::supportedSuffixes(); });
    setBuiltInViewerFactory(QStringLiteral("PDF"),
                            [](QWidget* parent) -> ViewerBase* { return new PdfViewer(parent); });
    setBuiltInViewerSuffixes(QStringLiteral("PDF"), [] { return PdfViewer::supportedSuffixes(); });
}
