#include "platform/memoryfigures.h"

#include <QCoreApplication>
#include <QFile>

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

} // namespace glim::platform
