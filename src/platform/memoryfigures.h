#pragma once
// A process's memory figures as the kernel keeps them (what GetProcessMemoryInfo reads on Windows).

#include <QByteArray>
#include <QFileDevice>
#include <QHash>

#include <cstddef>

namespace glim::platform {

// Figures in KiB by the kernel's names (RssAnon, VmRSS, VmHWM, VmSize, VmPeak ...). False, with the reason in *error,
// when they can't be read.
bool readOwnMemoryFigures(QHash<QByteArray, double>* kib, QFileDevice::FileError* error = nullptr);
// The same of another process of this user (a program a test or a benchmark started).
bool readProcessMemoryFigures(qint64 pid, QHash<QByteArray, double>* kib, QFileDevice::FileError* error = nullptr);

// The share of the pages of [start, start + bytes) of this process that are in memory, from 0 to 1; -1 when the
// system can't tell.
double residentShare(const void* start, std::size_t bytes);

} // namespace glim::platform
