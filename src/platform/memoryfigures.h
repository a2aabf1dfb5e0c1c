#pragma once
// A process's memory figures as the kernel keeps them (what GetProcessMemoryInfo reads on Windows).

#include <QByteArray>
#include <QFileDevice>
#include <QHash>

namespace glim::platform {

// Figures in KiB by the kernel's names (RssAnon, VmRSS, VmHWM, VmSize, VmPeak ...). False, with the reason in *error,
// when they can't be read.
bool readOwnMemoryFigures(QHash<QByteArray, double>* kib, QFileDevice::FileError* error = nullptr);
// The same of another process of this user (a program a test or a benchmark started).
bool readProcessMemoryFigures(qint64 pid, QHash<QByteArray, double>* kib, QFileDevice::FileError* error = nullptr);

} // namespace glim::platform
