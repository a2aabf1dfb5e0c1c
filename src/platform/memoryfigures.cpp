#include "platform/memoryfigures.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace glim::platform {

bool readOwnMemoryFigures(QHash<QByteArray, double>* kib, QFileDevice::FileError* error)
{
    return readProcessMemoryFigures(QCoreApplication::applicationPid(), kib, error);
}

bool readProcessMemoryFigures(qint64 pid, QHash<QByteArray, double>* kib, QFileDevice::FileError* error)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        if (error)
            *error = status.error();
        return false;
    }
    // A status file is a few KiB; the bound keeps a strange one from growing the log call.
    for (const QByteArray& line : status.read(1 << 20).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && kib)
            kib->insert(line.left(colon), line.mid(colon + 1).trimmed().split(' ').value(0).toDouble());
    }
    return true;
}

double residentShare(const void* start, std::size_t bytes)
{
    const long page = sysconf(_SC_PAGESIZE);
    const auto size = std::uintptr_t(page > 0 ? page : 4096);
    const auto from = reinterpret_cast<std::uintptr_t>(start) & ~(size - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(start) + bytes;
    if (!start || to <= from)
        return -1;
    std::vector<unsigned char> in((to - from + size - 1) / size);
    if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0)
        return -1;
    std::size_t present = 0;
    for (unsigned char v : in)
        present += v & 1;
    return double(present) / double(in.size());
}

} // namespace glim::platform
