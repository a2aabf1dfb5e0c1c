// The accessibility module's entry point, looked up by name when the module is loaded, and the session it makes.
#include "platform/filemanagers/atspicontext.h"
#include "platform/filemanagers/atspimodule.h"
#include "platform/filemanagers/atspisession_p.h"

#include <atomic>

namespace glim::platform::filemanagers {

namespace {

// Set by the entry point, before the loader hands out anything that reads.
std::atomic<const ConnectionPlacement*> g_placement{nullptr};

} // namespace

void usePlacement(const ConnectionPlacement* placement)
{
    g_placement.store(placement);
}

void keepConnectionsOn(GMainContext* readerContext)
{
    if (const ConnectionPlacement* p = g_placement.load(); p && p->keepOn)
        p->keepOn(readerContext);
}

bool connectionsFollowTheReader()
{
    const ConnectionPlacement* p = g_placement.load();
    return p && p->followed && p->followed();
}

bool libatspiUsedByOthers()
{
    const ConnectionPlacement* p = g_placement.load();
    return p && p->usedByOthers && p->usedByOthers();
}

std::unique_ptr<AtspiSession> makeAtspiSession(LogSink log, LogSink debugLog)
{
    return std::make_unique<AtspiSessionImpl>(std::move(log), std::move(debugLog));
}

} // namespace glim::platform::filemanagers

namespace fm = glim::platform::filemanagers;

// `placement`: where the program keeps libatspi's connections (atspicontext.h).
extern "C" __attribute__((visibility("default"))) const fm::AtspiModule*
glim_atspi_module(const fm::ConnectionPlacement* placement)
{
    fm::usePlacement(placement);
    static const fm::AtspiModule module{&fm::makeAtspiWorker, &fm::makeAtspiSession};
    return &module;
}
