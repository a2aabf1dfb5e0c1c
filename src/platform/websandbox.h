#pragma once
// Whether Qt WebEngine may start in this process. Chromium's sandbox does not run for root: the engine then ends the
// whole process (exit code 1) as soon as its first view is made, unless its sandbox was turned off beforehand, by
// QTWEBENGINE_DISABLE_SANDBOX (any value, even an empty one) or by "--no-sandbox" among QTWEBENGINE_CHROMIUM_FLAGS.

#include <QByteArray>

namespace glim::platform {

// True when making a web view would end this process: it runs as root and the sandbox is on.
bool webEngineSandboxEndsProcess();

// The same decision from its inputs.
bool webEngineSandboxEndsProcess(bool runsAsRoot, bool disableSandboxSet, const QByteArray& chromiumFlags);

} // namespace glim::platform
