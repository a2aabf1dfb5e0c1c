#pragma once
// Ending on SIGTERM, SIGINT and SIGHUP (log-out, kill, a closed terminal) through the event loop instead of dying at
// once, so the program's normal clean-up runs: window files, extracted entries, settings.

namespace glim::platform {

// From now on, each of the three signals makes the main thread's event loops end with the exit code 128 + signal. A
// second signal while the program is ending takes the signal's default action. Needs a QCoreApplication; call it
// once, on the main thread. False when the signals could not be taken over.
bool quitEventLoopOnTermination();

// The signal that ended the event loop, 0 when none did.
int terminationSignal();

} // namespace glim::platform
