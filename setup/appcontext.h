#pragma once
// The options of one installer run: made by the command line, completed at start-up.

#include <QString>

struct AppContext {
    bool update_mode = false;
    bool uninstall = false;
    bool silent = false;
    bool log_console = false;
    QString dir_work; // forward slashes, trailing "/"
    QString dir_app;  // the installation folder; may stay empty
};
