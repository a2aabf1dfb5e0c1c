#pragma once
// Keeps every connection libatspi opens on the reader's own GLib context.
//
// libatspi opens a direct connection to each program it talks to, and attaches it to the process's default GLib
// context whatever context it was told to use (atspi_set_main_context moves only the connections already open). In a
// Qt program the default context is the user-interface thread's event loop: that thread then dispatched replies into
// libatspi's caches while the reader's thread was using them, which corrupted the heap now and then, and it held
// answers back until the user-interface thread's loop came round. libatspi makes that attachment through its own
// exported function, bound when the library is loaded; the program defines the same function (atspicontext.cpp), which
// comes first for libatspi's calls however the library came to be loaded (by the module, or earlier by GTK in Qt's
// GTK platform theme), and sends every connection to the reader's context instead.
//
// The state sits in the program; the module reaches it through the placement the loader hands its entry point.

#include <glib.h>

namespace glim::platform::filemanagers {

struct ConnectionPlacement {
    // The context of the reader's thread: connections libatspi would put on the default context go there from now on
    // (null: back to the default). Called on that thread before libatspi is initialised.
    void (*keepOn)(GMainContext* readerContext) = nullptr;
    // Whether libatspi's own calls reach the program's definition (false where they bind elsewhere: its connections
    // to programs then stay on the default context).
    bool (*followed)() = nullptr;
    // Whether something else in the process set libatspi's connections up before the reader did (GTK's accessibility
    // bridge, in Qt's GTK platform theme): libatspi's state is then shared with the user-interface thread.
    bool (*usedByOthers)() = nullptr;
};

// In the program: the placement its definition serves.
const ConnectionPlacement& programConnectionPlacement();

// In the module: what the reader calls, through the placement its entry point was given (none: nothing followed).
void usePlacement(const ConnectionPlacement* placement);
void keepConnectionsOn(GMainContext* readerContext);
bool connectionsFollowTheReader();
bool libatspiUsedByOthers();

} // namespace glim::platform::filemanagers
