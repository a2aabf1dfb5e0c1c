#pragma once
// The common style's file and folder icons, read as PNG by name and only in the sizes asked for.

#include <QIcon>

// allSizes: 16, 32 and 128 pixels; else only 16, as the base style has them. Null when the resources are not where
// this Qt keeps them.
QIcon commonStylePngIcon(const char* closedName, const char* openName, bool allSizes);
