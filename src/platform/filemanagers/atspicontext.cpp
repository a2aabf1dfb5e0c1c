#include "platform/filemanagers/atspicontext.h"

#include <atspi/atspi.h>
#include <atspi/atspi-gmain.h>

#include <dlfcn.h>

#include <atomic>

namespace glim::platform::filemanagers {

namespace {

std::atomic<GMainContext*> g_readerContext{nullptr};
std::atomic<bool> g_reached{false};

using SetUp = void (*)(DBusConnection*, GMainContext*);

SetUp librarysOwn()
{
    // The next definition after this module's: libatspi's.
    static const auto own = reinterpret_cast<SetUp>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    return own;
}

} // namespace

void keepConnectionsOn(GMainContext* readerContext)
{
    g_readerContext.store(readerContext);
}

bool connectionsFollowTheReader()
{
    return g_reached.load();
}

} // namespace glim::platform::filemanagers

// libatspi's symbol, defined again: the dynamic linker resolves the library's own calls to this one.
extern "C" __attribute__((visibility("default"))) void
atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* context)
{
    namespace fm = glim::platform::filemanagers;
    fm::g_reached.store(true);
    GMainContext* reader = fm::g_readerContext.load();
    if (reader && (!context || context == g_main_context_default()))
        context = reader;
    if (const fm::SetUp own = fm::librarysOwn())
        own(connection, context);
}
