#include "app/families/builtinfamilies.h"

#include "framework/builtinviewers.h"
#include "framework/viewermanager.h"
#include "framework/viewerselector.h"
#include "platform/programmodule.h"
#include "utilities/errorlog.h"
#include "utilities/openglprobe.h"
#include "viewers/dirs/dirsmodule.h"
#include "viewers/dirs/dirsuffixes.h"
#include "viewers/media/mediamodule.h"
#include "viewers/media/mediavar.h"
#include "viewers/pdf/viewer/pdfmodule.h"
#include "viewers/pdf/viewer/pdfsuffixes.h"
#include "viewers/picture/imgvar.h"
#include "viewers/picture/picturemodule.h"
#include "viewers/plugin/pluginviewerruntime.h"
#include "viewers/syshandler/syshandlerviewer.h"
#include "viewers/text/highlighting/highlightingrepository.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textviewer.h"
#include "viewers/web/webmodule.h"
#include "viewers/web/websuffixes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>

#include <atomic>

Q_LOGGING_CATEGORY(lcFamilies, "glim.families")

namespace {

using CreateViewerFn = ViewerBase* (*)(QWidget* parent);

// A family that brings heavy libraries (Qt WebEngine, libmpv and FFmpeg, poppler, librsvg and LibRaw, libgit2) comes
// in as a module on its first viewer, not at start. A module that cannot be loaded leaves the type without viewers;
// the reason is logged once. Every symbol is bound at load: a module the program cannot serve fails here, with its
// reason, rather than ending the process at the first call that misses.
CreateViewerFn loadFamilyModule(const char* moduleName, const char* entry)
{
    const glim::platform::ProgramModule module = glim::platform::loadProgramModule(
        QString::fromLatin1(moduleName), entry);
    if (!module.entry) {
        GLIM_ERROR(lcFamilies) << "family module not loaded:" << module.why;
        return nullptr;
    }
    qCDebug(lcFamilies) << "family module loaded" << module.file;
    return reinterpret_cast<CreateViewerFn>(module.entry);
}

// A module family's entry: the module is loaded on first use and kept; a module that failed stays failed for the
// run. A second thread asking while the first loads waits for it.
template <const char* const* Module, const char* const* Entry> CreateViewerFn moduleEntry()
{
    static const CreateViewerFn create = loadFamilyModule(*Module, *Entry);
    return create;
}

// The factory of a module family: the module comes in at its first viewer (unless preloaded).
template <const char* const* Module, const char* const* Entry> ViewerBase* createModuleViewer(QWidget* parent)
{
    const CreateViewerFn create = moduleEntry<Module, Entry>();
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
                            createModuleViewer<&glim_dirs::kModuleName, &glim_dirs::kCreateViewerEntry>);
    setBuiltInViewerSuffixes(QStringLiteral("Folder"), [] { return glim_dirs::supportedSuffixes(); });
    setBuiltInViewerFactory(QStringLiteral("Image"),
                            createModuleViewer<&glim_image::kModuleName, &glim_image::kCreateViewerEntry>);
    setBuiltInViewerSuffixes(QStringLiteral("Image"), [] { return glim_image::supportedSuffixes(); });

    setBuiltInViewerFactory(QStringLiteral("HTML"), [](QWidget* parent) -> ViewerBase* {
        // The web engine renders through the process's shared OpenGL context: it is made now, before the engine
        // starts, rather than at start-up by every process.
        glim_util::ensureSharedOpenGLContext();
        return createModuleViewer<&glim_web::kModuleName, &glim_web::kCreateViewerEntry>(parent);
    });
    setBuiltInViewerSuffixes(QStringLiteral("HTML"), [] { return glim_web::supportedSuffixes(); });

    setBuiltInViewerFactory(QStringLiteral("Media"),
                            createModuleViewer<&glim_media::kModuleName, &glim_media::kCreateViewerEntry>);
    setBuiltInViewerSuffixes(QStringLiteral("Media"), [] { return glim_media::supportedSuffixes(); });
    setBuiltInViewerFactory(QStringLiteral("PDF"),
                            createModuleViewer<&glim_pdf::kModuleName, &glim_pdf::kCreateViewerEntry>);
    setBuiltInViewerSuffixes(QStringLiteral("PDF"), [] { return glim_pdf::supportedSuffixes(); });

    // Plug-in viewers: the library back-end and capability bridge behind every ViewerManager, and the converter.
    installPluginViewerFamily();
}

void readBuiltInViewerSuffixSources()
{
    glim_image::readableImageFormats(); // computed once; a caller that comes while it runs waits for it
}

void preloadFamilyModuleFor(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A name without a suffix is typed by the file's start, which is then read beside the window's set-up instead of
    // on a pool thread the load would wait for (a folder is not read for it).
    if (suffix.isEmpty())
        ViewerSelector::startEarlySniff(path);
    // Loading the picture module (its decoders, librsvg, LibRaw and their libraries) costs the first picture about
    // 20 ms on the user-interface thread; on a worker it overlaps the window's set-up.
    if (!suffix.isEmpty()) {
        QThreadPool::globalInstance()->start([suffix] {
            if (glim_image::readableImageFormats().contains(suffix))
                moduleEntry<&glim_image::kModuleName, &glim_image::kCreateViewerEntry>();
        });
    }
    // An archive's listing waits for 7-Zip's start and output, a folder's for its reading: begun now, either runs
    // beside the window's set-up, and the viewer takes it over.
    const bool archive = !suffix.isEmpty() && glim_dirs::supportedSuffixes().contains(suffix, Qt::CaseInsensitive);
    QThreadPool::globalInstance()->start([path, archive] {
        if (!archive && !QFileInfo(path).isDir())
            return;
        using StartListingFn = void (*)(const QString&);
        static const auto start = reinterpret_cast<StartListingFn>(reinterpret_cast<QFunctionPointer>(
            loadFamilyModule(glim_dirs::kModuleName, glim_dirs::kStartListingEntry)));
        if (start)
            start(path);
    });
}

namespace {

std::atomic_bool g_earlyPictureDecode{false};

} // namespace

void startEarlyPictureDecode(const QString& path)
{
    static const QStringList jpegSuffixes{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
                                          QStringLiteral("jfif")};
    if (!jpegSuffixes.contains(QFileInfo(path).suffix().toLower()))
        return;
    g_earlyPictureDecode = true;
    // The module comes in on the worker too: both overlap the connection to the display.
    QThreadPool::globalInstance()->start([path] {
        using StartFn = void (*)(const QString&);
        const auto start = reinterpret_cast<StartFn>(reinterpret_cast<QFunctionPointer>(
            loadFamilyModule(glim_image::kModuleName, glim_image::kStartEarlyDecodeEntry)));
        if (start)
            start(path);
    });
}

void dropEarlyPictureDecode()
{
    if (!g_earlyPictureDecode)
        return;
    using DropFn = void (*)();
    const auto drop = reinterpret_cast<DropFn>(reinterpret_cast<QFunctionPointer>(
        loadFamilyModule(glim_image::kModuleName, glim_image::kDropEarlyDecodeEntry)));
    if (drop)
        drop();
}
