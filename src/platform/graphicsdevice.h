#pragma once
// Whether this user can reach a graphics processor at all. Without one, every OpenGL the system offers draws on the
// processor (Mesa's llvmpipe, as under Xvfb), and asking a driver to find that out costs tens of megabytes.

#include <QString>

namespace glim::platform {

// A render or card node of the direct rendering manager, or NVIDIA's control device, that this user may open for
// reading and writing, and no LIBGL_ALWAYS_SOFTWARE in the environment.
bool hasGraphicsDevice();

// The same test over a device folder given (the system's is "/dev"), without the environment.
bool hasGraphicsDeviceIn(const QString& deviceFolder);

} // namespace glim::platform
