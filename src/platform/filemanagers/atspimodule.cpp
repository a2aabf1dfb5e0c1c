/*
 * Loads the accessibility module on first use and keeps the outcome, good or bad, for the rest of
 * the process. The entry point is handed the program's connection placement, and the table it
 * returns is accepted only with both factory functions set.
 */
#include "platform/filemanagers/atspimodule.h"
#include "platform/filemanagers/atspicontext.h"

#include "platform/core/programnames.h"
#include "platform/programmodule.h"

#include <mutex>

namespace glim::platform::filemanagers {

namespace {

struct Loaded {
    const AtspiModule* module = nullptr;
    std::string why;
};

Loaded load()
{
    Loaded out;
    const ProgramModule loaded =
        loadProgramModule(QString::fromLatin1(programs::kAtspiModule.data(), qsizetype(programs::kAtspiModule.size())),
                          "glim_atspi_module");
    using Entry = const AtspiModule* (*)(const ConnectionPlacement*);
    const AtspiModule* module =
        loaded.entry ? reinterpret_cast<Entry>(loaded.entry)(&programConnectionPlacement()) : nullptr;
    if (module && module->makeWorker && module->makeSession)
        out.module = module; // stays loaded for the rest of the process
    else
        out.why =
            loaded.entry ? (loaded.file + QStringLiteral(": no entry point")).toStdString() : loaded.why.toStdString();
    return out;
}

} // namespace

const AtspiModule* atspiModule(std::string* why)
{
    static std::once_flag once;
    static Loaded loaded;
    // Threads arriving during the first load wait here, then share its result. A failed load is
    // kept as well, so later calls get null and the same reason without another try.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.module && why)
        *why = loaded.why;
    return loaded.module;
}

} // namespace glim::platform::filemanagers
