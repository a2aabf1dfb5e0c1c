/*
 * Loads the decoder module at most once and publishes its table through an atomic pointer.
 * previewDecoders() may block while load() runs; loadedPreviewDecoders() just reads the pointer,
 * so it never waits and gives null until a load has succeeded.
 */
#include "viewers/dirs/decoders/dirpreviewdecoders.h"

#include "platform/programmodule.h"
#include "utilities/errorlog.h"
#include "viewers/dirs/dirslog.h"

#include <mutex>

namespace glim_dirs {

namespace {

std::atomic<const PreviewDecoders*> g_loaded{nullptr};

const PreviewDecoders* load()
{
    const glim::platform::ProgramModule module = glim::platform::loadProgramModule(
        QString::fromLatin1(kDecodersModuleName), kDecodersEntry);
    if (!module.entry) {
        GLIM_ERROR(lcDir) << "preview decoders not loaded:" << module.why;
        return nullptr;
    }
    qCDebug(lcDir) << "[dir]"
                   << "preview decoders loaded" << module.file;
    using Entry = const PreviewDecoders* (*)();
    // The cast must keep to the signature of the entry declared in the header, since nothing
    // checks it at run time.
    return reinterpret_cast<Entry>(module.entry)();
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
