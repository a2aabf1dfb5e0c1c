#pragma once
// Writes the files of a plug-in ZIP from the whole archive's data held in memory, off the user-interface thread.
// Folders are made, and every destination checked against the package directory, before (see the reader's planning
// of its files); then, before anything is written, every destination is looked at, a few at a time, and where
// anything already lies the planning's own check (`recheck`) decides; every piece, cut at the listed sizes, is held to
// its listed CRC-32 (so a mismatch leaves no file written); then the files are written a few at a time, each refused
// where a link or anything but a plain file lies at its destination.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace glim_plugin {

struct HeldFile {
    QString destination;
    QString archivePath; // for the messages
    qsizetype size = 0;
    quint32 crc = 0;
};

// Empty when every file was written (or the work was cancelled); else the first failure in listing order, in the
// reader's words.
QString writeHeldFiles(const QByteArray& data, const QList<HeldFile>& files, const std::atomic_bool& cancelled,
                       const std::function<QString()>& recheck);

} // namespace glim_plugin
