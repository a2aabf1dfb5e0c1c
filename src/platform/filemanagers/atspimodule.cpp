#include "platform/filemanagers/atspimodule.h"

#include "platform/core/programnames.h"

#include <dlfcn.h>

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
    const std::string folder = programFolder();
    if (folder.empty()) {
        out.why = "the program's folder can't be read";
        return out;
    }
    // Beside the program; test and benchmark programs sit in sibling folders of the build tree.
    const std::string name(programs::kAtspiModule);
    for (const std::string& path : {folder + '/' + name, folder + "/../bin/" + name}) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            out.why += (out.why.empty() ? "" : "; ") + std::string(error ? error : path);
            continue;
        }
        using Entry = const AtspiModule* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(handle, "glim_atspi_module"));
        const AtspiModule* module = entry ? entry() : nullptr;
        if (module && module->makeWorker && module->makeSession) {
            out.module = module; // stays loaded for the rest of the process
            out.why.clear();
            return out;
        }
        out.why += (out.why.empty() ? "" : "; ") + path + ": no entry point";
        dlclose(handle);
    }
    return out;
}

} // namespace

const AtspiModule* atspiModule(std::string* why)
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.module && why)
        *why = loaded.why;
    return loaded.module;
}

} // namespace glim::platform::filemanagers
