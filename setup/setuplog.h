#pragma once
// Log lines of the installer: debug lines start with their tag; error lines are warnings that start with "[error]",
// the source line, the source file and the function.

#include <QDebug>

#define SETUP_ERROR() qWarning().noquote() << "[error]" << __LINE__ << __FILE__ << Q_FUNC_INFO
