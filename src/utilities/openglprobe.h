#pragma once
// Whether this process can draw with OpenGL: a context made with the default format and made current on an offscreen
// surface. Asked once per process (the first caller pays for it); false without a GUI application. OpenGL is set up
// only here, when the first view that draws with it is made: a process that shows none never loads a driver.

namespace glim_util {

// The context that answers stays as the process's shared context (what Qt::AA_ShareOpenGLContexts would have made at
// start): every OpenGL view made later, the web engine's included, shares with it. Call on the GUI thread.
bool canUseOpenGL();

// True when the context that answered draws on the processor (Mesa's llvmpipe under Xvfb or without a driver): it
// works, but it is no acceleration, and a picture drawn through it costs its size once more as a texture.
bool isSoftwareOpenGL();

// True when OpenGL draws on a graphics processor here: false at once, without loading a driver, where this user can
// reach no graphics device (every OpenGL would then draw on the processor), else the probe's answer. Views that only
// want OpenGL for speed ask this; a view that can draw with nothing else asks canUseOpenGL.
bool canUseAcceleratedOpenGL();

// Makes sure the process has a shared context before a component that expects one starts (the web engine ends on a
// null one): the probe's when it answered, else one made as Qt would have made it at start. Where
// canUseAcceleratedOpenGL is false that one is never created: the component then draws in software and reads no more
// than the context's format. Call on the GUI thread.
void ensureSharedOpenGLContext();

// How many times the context was actually tried (once at most, whatever the number of callers).
int openGLProbeCount();

} // namespace glim_util
