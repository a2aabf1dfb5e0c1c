#pragma once
// Where a page printed to PDF goes: the user's download folder, under the source file's name, never over a file that
// is already there.

#include <QByteArray>
#include <QString>

namespace glim_web {

// Writes `data` to "<downloads>/<source base name>.pdf", or "<base>(n).pdf" with the first free n up to 999.
// The path written, or empty (the reason logged) when no name is free or the write fails.
QString savePdfToDownloads(const QByteArray& data, const QString& sourcePath);

} // namespace glim_web
