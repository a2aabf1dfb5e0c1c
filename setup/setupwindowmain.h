#pragma once
// The windowed part of the installer's start-up: the toolkit with its widgets, the uninstall guard's message and the
// window of the run. A silent run uses none of it: it comes as a module beside the program (kSetupWindowModule) that
// only a windowed run loads, so that a silent one maps and binds none of the widget and window-system libraries. The
// installer copies the module beside the uninstaller, and the uninstaller's staged copy takes it along.

#include "appcontext.h"

class QCoreApplication;
class QString;

struct SetupWindowEntry {
    // The application object of a windowed run (the widgets' one).
    QCoreApplication* (*makeApplication)(int& argc, char** argv);
    // Tells the user that another uninstall window is open.
    void (*warnAlreadyRunning)();
    // Shows the window for the context's mode and runs the event loop; the run's exit code, or -1 when the window
    // could not be set up.
    int (*runWindow)(const AppContext& context);
};

// The window's functions, loaded on the first call; null with `error` set when they can't be.
const SetupWindowEntry* setupWindowEntry(QString* error);

// The same functions, linked in (the window's library itself).
const SetupWindowEntry& linkedSetupWindowEntry();

// The module's file, beside the program, and its one exported symbol: a function returning the table above.
inline constexpr const char kSetupWindowModule[] = "glimsetupwindow.so";
inline constexpr const char kSetupWindowEntrySymbol[] = "glim_setup_window_entry";
