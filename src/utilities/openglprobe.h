#pragma once
// Whether this process can draw with OpenGL: a context made with the default format and made current on an offscreen
// surface. Asked once per process (the first caller pays for it); false without a GUI application.

namespace glim_util {

bool canUseOpenGL();

// How many times the context was actually tried (once at most, whatever the number of callers).
int openGLProbeCount();

} // namespace glim_util
