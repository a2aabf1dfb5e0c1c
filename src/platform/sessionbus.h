#pragma once
// The desktop session's message bus as this process may use it.

namespace glim::platform {

// Without a session bus to find (no address in the environment, no bus socket in the runtime folder), libdbus starts
// one of its own on the first connection (X11 autolaunch) and leaves that daemon running after we end. The two calls
// below make the process's one session connection fail on purpose, so that nothing in it (Qt's accessibility bridge,
// the tray, the portal queries) starts a bus later; the environment children inherit is left as it was.
//
// holdSessionBusAutolaunch: before the process starts any thread. Without a bus to find, it puts the failing address
// into the environment: adding a variable may move the environment's table, which another thread reading it at that
// moment (libraries read it without Qt's lock) would find freed.
void holdSessionBusAutolaunch();

// Right after the application object exists, once: makes the failing connection and takes the address out again
// (which only shifts the table in place). Without an earlier hold it checks and puts the address in itself. True when
// the connection was made failing on purpose.
bool preventSessionBusAutolaunch();

// Whether a connection to the session bus can find one (false once the hold above has put the failing address in):
// then a connection of libdbus's own, which knows nothing of the hold, starts no bus either.
bool sessionBusExpected();

} // namespace glim::platform
