#pragma once
// Qt's X11 connection ends the process with exit(1) once its server is gone, right after saying so in a warning.
// exit() runs the static destructors while worker threads still use what they destroy (the icon loader, fonts), and
// one of those may then fault. Ending at once, after that warning, avoids the race.

namespace glim::platform {

// From now on, once the message handler in place has had the warning Qt gives just before it ends the process for a
// broken display connection, runs `lastWords` on the thread that met the loss and ends the process with exit code 1
// without running exit handlers. A write to the display's closed socket fails from then on instead of ending the
// process by SIGPIPE, so that the loss always takes this path. Call it after the message handler is installed, once.
void endAtOnceWhenDisplayBreaks(void (*lastWords)());

} // namespace glim::platform
