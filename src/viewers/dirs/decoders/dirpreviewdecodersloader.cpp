#include "viewers/dirs/decoders/dirpreviewdecoders.h"

#include "utilities/errorlog.h"
#include "viewers/dirs/dirslog.h"

#include <QCoreApplication>
#include <QLibrary>

#include <mutex>

namespace glim_dirs {

namespace {

std::atomic<const PreviewDecoders*> g_loaded{nullptr};

const PreviewDecoders* load()
{
    using Entry = const PreviewDecoders* (*)();
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(kDecodersModuleName);
    QStringList reasons;
    // Beside the program; test and benchmark programs sit in sibling folders of the build tree.
    for (const QString& path : {dir + QLatin1Char('/') + name, dir + QStringLiteral("/../bin/") + name}) {
        auto* module = new QLibrary(path); // stays loaded for the rest of the process
        // Every symbol bound now: a module the program cannot serve fails here, not at its first call.
        module->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (auto entry = reinterpret_cast<Entry>(module->resolve(kDecodersEntry))) {
            qCDebug(lcDir) << "[dir]"
                           << "preview decoders loaded" << module->fileName();
            return entry();
        }
        reasons << module->errorString();
        delete module;
    }
    GLIM_ERROR(lcDir) << "preview decoders not loaded:" << reasons.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace

const PreviewDecoders* previewDecoders()
{
    // A failed load stays failed for the run; callers that come while it loads wait for it.
    static std::once_flag once;
    std::call_once(once, [] { g_loaded.store(load()); });
    return g_loaded.load();
}

const PreviewDecoders* loadedPreviewDecoders()
{
    return g_loaded.load();
}

} // namespace glim_dirs
