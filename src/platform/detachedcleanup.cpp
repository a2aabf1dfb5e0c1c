/*
 * Hands a folder's removal to a detached shell that waits a second first; success means that the
 * shell started, not that the folder is gone.
 */
#include "platform/detachedcleanup.h"

#include <QDir>
#include <QProcess>

namespace glim::platform {

bool removeFolderAfterExit(const QString& folder, QString* error)
{
    if (folder.isEmpty() || QDir::cleanPath(folder) == QLatin1String("/")) {
        if (error)
            *error = QStringLiteral("refusing to remove an empty path or the root");
        return false;
    }
    QProcess proc;
    proc.setProgram(QStringLiteral("/bin/sh"));
    // The second "sh" fills $0, which makes the folder $1.
    proc.setArguments({QStringLiteral("-c"), QStringLiteral("sleep 1; rm -rf -- \"$1\""), QStringLiteral("sh"),
                       QDir::cleanPath(folder)});
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    // Keeps the shell from having the doomed folder as its working directory.
    proc.setWorkingDirectory(QStringLiteral("/"));
    if (!proc.startDetached()) {
        if (error)
            *error = proc.errorString();
        return false;
    }
    return true;
}

} // namespace glim::platform
