#pragma once
// The desktop session's message bus as this process may use it.

namespace glim::platform {

// Without a session bus to find (no address in the environment, no bus socket in the runtime folder), libdbus starts
// one of its own on the first connection (X11 autolaunch) and leaves that daemon running after we end. This makes the
// process's one session connection now, failing, so that nothing in it (Qt's accessibility bridge, the tray, the
// portal queries) starts a bus later. The environment children inherit is left as it was. Call once, right after the
// application object exists. True when the connection was made failing on purpose.
bool preventSessionBusAutolaunch();

} // namespace glim::platform
