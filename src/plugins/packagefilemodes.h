#pragma once
// The file modes of package files that Glim writes: files owner read-write, folders owner-only, whatever mode the
// source or the archive had. Only the files that the manifest names as a command or an entry become executable.

#include <QFileDevice>
#include <QString>

namespace glim_plugin {

class PackageFileModes {
public:
    static constexpr QFileDevice::Permissions kFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    static constexpr QFileDevice::Permissions kFolder =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    static constexpr QFileDevice::Permissions kExecutable = kFolder;

    // Creates the missing folders of `path` with the folder mode; existing ones keep theirs.
    static bool makePath(const QString& path);
    // Reads the manifest (at most 4 MiB) and marks the regular files it names as "command" or "entry", at the top
    // or in an invocation, executable; names that leave `packageRoot` or pass a link are ignored. Returns how many.
    static int markManifestExecutables(const QString& manifestPath, const QString& packageRoot);
};

} // namespace glim_plugin
