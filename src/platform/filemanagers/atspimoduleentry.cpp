// The accessibility module's entry point, looked up by name when the module is loaded, and the session it makes.
#include "platform/filemanagers/atspimodule.h"
#include "platform/filemanagers/atspisession_p.h"

namespace glim::platform::filemanagers {

std::unique_ptr<AtspiSession> makeAtspiSession(LogSink log, LogSink debugLog)
{
    return std::make_unique<AtspiSessionImpl>(std::move(log), std::move(debugLog));
}

} // namespace glim::platform::filemanagers

namespace fm = glim::platform::filemanagers;

extern "C" __attribute__((visibility("default"))) const fm::AtspiModule* glim_atspi_module()
{
    static const fm::AtspiModule module{&fm::makeAtspiWorker, &fm::makeAtspiSession};
    return &module;
}
