#pragma once
// The X11 platform plug-in, loaded before the process has threads of its own.

namespace glim::platform {

// When the application object is going to use the X11 platform (QT_QPA_PLATFORM names "xcb", or names nothing
// while DISPLAY is set outside a Wayland session, with no "-platform" among the arguments and no QT_PLUGIN_PATH),
// loads Qt's X11 plug-in and its twenty-odd libraries now. Loading writes into every library's fresh pages; once
// the process runs threads on other processors each such write makes the kernel stop them all to flush their
// address caches, which in a virtual machine costs milliseconds of start-up. Call it first in main, before anything
// starts a thread. Returns whether the plug-in was loaded; the application object then finds it in place.
bool preloadDisplayPlugin(int argc, char** argv);

} // namespace glim::platform
