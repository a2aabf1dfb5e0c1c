#pragma once
// Why a plug-in's preview failed, in the words the window shows on the page that replaces the viewer: which
// plug-in, and what went wrong (its exit code and the first line of its error output, its time limit, or the
// refusal).

#include "plugins/processbackend.h"

#include <QString>

// The first non-blank line of a program's error output, trimmed and bounded; empty when there is none.
QString firstErrorLine(const QString& errorOutput);

// The reason for a failed run of the named plug-in; empty when the result is no failure.
QString pluginRunFailureText(const QString& pluginName, const BackendResult& result);

// The reason when the plug-in's output can't be shown (output is its file name).
QString pluginOutputFailureText(const QString& pluginName, const QString& output);
