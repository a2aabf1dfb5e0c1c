#include "platform/filemanagers/atspicontext.h"

#include <dlfcn.h>

#include <atomic>

struct DBusConnection;

namespace glim::platform::filemanagers {

namespace {

std::atomic<GMainContext*> g_readerContext{nullptr};
std::atomic<bool> g_reached{false};
std::atomic<bool> g_usedByOthers{false};

using SetUp = void (*)(DBusConnection*, GMainContext*);

SetUp librarysOwn()
{
    // libatspi's definition, whoever loaded the library: a lookup from the program would find this one again, and
    // the library may sit in another module's scope (the GTK platform theme's).
    static const SetUp own = [] {
        void* library = dlopen("libatspi.so.0", RTLD_NOW | RTLD_NOLOAD);
        return library ? reinterpret_cast<SetUp>(dlsym(library, "atspi_dbus_connection_setup_with_g_main")) : nullptr;
    }();
    return own;
}

void keepOn(GMainContext* readerContext)
{
    g_readerContext.store(readerContext);
}

bool followed()
{
    return g_reached.load();
}

bool usedByOthers()
{
    return g_usedByOthers.load();
}

} // namespace

const ConnectionPlacement& programConnectionPlacement()
{
    static const ConnectionPlacement placement{&keepOn, &followed, &usedByOthers};
    return placement;
}

} // namespace glim::platform::filemanagers

// libatspi's symbol, defined again in the program: the dynamic linker binds the library's own calls to this one.
extern "C" __attribute__((visibility("default"), used)) void
atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* context)
{
    namespace fm = glim::platform::filemanagers;
    GMainContext* reader = fm::g_readerContext.load();
    if (!reader)
        fm::g_usedByOthers.store(true);
    else
        fm::g_reached.store(true);
    if (reader && (!context || context == g_main_context_default()))
        context = reader;
    if (const fm::SetUp own = fm::librarysOwn())
        own(connection, context);
}
