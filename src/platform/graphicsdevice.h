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

// Qt's X11 OpenGL finds out whether OpenGL may run on several threads by making a throw-away context the first time
// anything asks (the web engine does as it starts, though it draws in software here), and that loads Mesa's driver
// and LLVM: about 100 MB and 70-150 ms. Without a graphics device the only OpenGL is Mesa's software one, which that
// check accepts, so the answer is known without it: QT_OPENGL_NO_SANITY_CHECK is set then, unless the environment
// names it already. Adds a variable: call before the first thread. Returns whether it set it.
bool skipOpenGLThreadProbe();

// The same for a machine with or without a graphics device.
bool skipOpenGLThreadProbe(bool graphicsDevice);

} // namespace glim::platform
