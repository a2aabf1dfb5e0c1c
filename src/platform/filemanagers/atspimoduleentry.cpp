// The accessibility module's one entry point, looked up by name when the module is loaded.
#include "platform/filemanagers/atspimodule.h"

namespace fm = glim::platform::filemanagers;

extern "C" __attribute__((visibility("default"))) const fm::AtspiModule* glim_atspi_module()
{
    static const fm::AtspiModule module{&fm::makeAtspiWorker, &fm::makeAtspiSession};
    return &module;
}
