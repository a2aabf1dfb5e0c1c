#pragma once
// The installer's entry point: elevation relaunch, log, uninstall guard, mode choice and exit code.

int setupMain(int argc, char** argv);

// The installer's resources (pictures, the staged copy's list of libraries) live in its static library: registered
// once before first use.
void initSetupResources();
