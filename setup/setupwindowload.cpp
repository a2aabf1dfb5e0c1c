// The window as a module beside the installer, loaded by a windowed run only.
#include "setupwindowmain.h"

#include "platform/programmodule.h"

#include <QString>

const SetupWindowEntry* setupWindowEntry(QString* error)
{
    static QString failure;
    static const SetupWindowEntry* const entry = []() -> const SetupWindowEntry* {
        // Only beside the installer: never a module found elsewhere, for a process that runs elevated.
        const glim::platform::ProgramModule module = glim::platform::loadProgramModule(
            QLatin1String(kSetupWindowModule), kSetupWindowEntrySymbol);
        using Entry = const SetupWindowEntry* (*)();
        const SetupWindowEntry* table = module.entry ? reinterpret_cast<Entry>(module.entry)() : nullptr;
        if (!table)
            failure = module.entry ? QStringLiteral("%1: no window in the module").arg(module.file) : module.why;
        return table;
    }();
    if (!entry && error)
        *error = failure;
    return entry;
}
