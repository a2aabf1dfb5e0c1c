#pragma once
// Keeps every connection libatspi opens on the reader's own GLib context.
//
// libatspi opens a direct connection to each program it talks to, and attaches it to the process's default GLib
// context whatever context it was told to use (atspi_set_main_context moves only the connections already open). In a
// Qt program the default context is the user-interface thread's event loop: that thread then dispatched replies into
// libatspi's caches while the reader's thread was using them, which corrupted the heap now and then, and it held
// answers back until the user-interface thread's loop came round. libatspi makes that attachment through its own
// exported function; the module defines the same function, which comes first for libatspi's calls and sends every
// connection to the reader's context instead.

#include <glib.h>

namespace glim::platform::filemanagers {

// The context of the reader's thread: connections libatspi would put on the default context go there from now on.
// Called on that thread before libatspi is initialised.
void keepConnectionsOn(GMainContext* readerContext);

// Whether libatspi's own calls reach the module's definition (false where the library binds them to itself: its
// connections to programs then stay on the default context).
bool connectionsFollowTheReader();

} // namespace glim::platform::filemanagers
