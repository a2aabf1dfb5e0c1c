#pragma once
// An uninstaller cannot remove the folder it runs from: in uninstall mode the installer copies itself into a fresh
// numbered private folder below its work folder, starts that copy elevated and ends.

#include "appcontext.h"

#include <QString>

enum class HelperLaunchResult { NotNeeded = 0, Launched = 1, Failed = 2 };

// Whether `folder` is a stage made by launchUninstallHelperIfNeeded: a folder directly below workDir whose name is a
// decimal number.
bool isStageFolder(const QString& workDir, const QString& folder);

// A silent run waits for the copy and gives its exit code in *exitCode, so that a failed removal is not reported as
// success; a windowed run starts it and returns (*exitCode 0).
HelperLaunchResult launchUninstallHelperIfNeeded(const AppContext& context, const QString& workDir,
                                                 int* exitCode = nullptr);
