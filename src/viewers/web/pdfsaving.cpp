/*
 * Writes PDF data into the download folder under a name taken from the source file, numbering it
 * while that name is in use, and returns the path or an empty string.
 */
#include "viewers/web/pdfsaving.h"

#include "utilities/errorlog.h"
#include "viewers/web/weblog.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace glim_web {

QString savePdfToDownloads(const QByteArray& data, const QString& sourcePath)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // baseName() stops at the first dot: "notes.v2.md" gives "notes.pdf", then "notes(1).pdf" if
    // that exists.
    const QString base = QFileInfo(sourcePath).baseName();
    QString candidate = folder + QLatin1Char('/') + base + QStringLiteral(".pdf");
    int n = 0;
    while (QFileInfo::exists(candidate)) {
        if (++n > 999) {
            GLIM_ERROR(lcWeb) << "no free pdf name" << candidate;
            return {};
        }
        candidate = QStringLiteral("%1/%2(%3).pdf").arg(folder, base).arg(n);
    }
    QFile out(candidate);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) == -1) {
        GLIM_ERROR(lcWeb) << out.errorString();
        return {};
    }
    out.close();
    return candidate;
}

} // namespace glim_web
