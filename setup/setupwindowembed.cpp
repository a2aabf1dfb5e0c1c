// The window module inside the installer's own file: the build puts it here, so that the installer, its copy as the
// uninstaller and its staged copy stay one file each; a windowed run loads it from memory.
#include "setupwindowmain.h"

#include "platform/memorymodule.h"

#include <QString>

#include <cstddef>
#include <string>

extern "C" const unsigned char kSetupWindowModule[];
extern "C" const unsigned char kSetupWindowModuleEnd[];

asm(".section .rodata\n"
    ".balign 64\n"
    ".globl kSetupWindowModule\n"
    "kSetupWindowModule:\n"
    ".incbin \"" GLIM_SETUP_WINDOW_MODULE "\"\n"
    ".globl kSetupWindowModuleEnd\n"
    "kSetupWindowModuleEnd:\n"
    ".previous\n");

const SetupWindowEntry* setupWindowEntry(QString* error)
{
    static std::string failure;
    static const SetupWindowEntry* const entry = [] () -> const SetupWindowEntry* {
        void* module = glim::platform::loadMemoryModule(
            kSetupWindowModule, std::size_t(kSetupWindowModuleEnd - kSetupWindowModule), "glimsetupwindow", &failure);
        using Entry = const SetupWindowEntry* (*)();
        const auto get = reinterpret_cast<Entry>(glim::platform::memoryModuleSymbol(module, kSetupWindowEntrySymbol));
        if (module && !get)
            failure = "no window entry in the module";
        return get ? get() : nullptr;
    }();
    if (!entry && error)
        *error = QString::fromStdString(failure);
    return entry;
}
