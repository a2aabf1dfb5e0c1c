#pragma once
// Our own crash handler: on a fatal signal it writes a report (signal, backtrace, release) into its database folder
// and lets the process die as it would have. Nothing is uploaded. The calls mirror the usual crash-SDK shape: options,
// init, close.

#include <string>

namespace glim_crash {

struct Options {
    std::string databasePath; // folder for the reports, created by init
    std::string release;      // "<app>@<version>"
    std::string handlerPath;  // the program that handles the crash (this one: the handler runs in-process)
    bool debug = false;       // extra lines on stderr
};

inline constexpr const char* kSdkName = "glim.crash/1.0";

// 0 on success; otherwise a negative code (-2 no database folder, -3 handler already installed, -4 sigaction failed).
int init(const Options& options);

// Uninstalls the handlers; 0 when they were installed, -1 otherwise.
int close();

bool isInstalled();

} // namespace glim_crash
