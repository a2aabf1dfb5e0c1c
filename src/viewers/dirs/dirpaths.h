#pragma once
// Path comparison for the folder views: paths differ by case exactly where the file system tells them apart.

#include <QString>

// Qt::CaseSensitive where the system's paths are (Linux), else Qt::CaseInsensitive.
Qt::CaseSensitivity dirPathCase();
bool sameDirPath(const QString& a, const QString& b);
// Whether `path` starts with `prefix`, by the same rule.
bool dirPathStartsWith(const QString& path, const QString& prefix);
