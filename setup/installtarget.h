#pragma once
// The checks an installation target passes before anything runs: the folder always ends in one named after the
// product, exists above, is not temporary, is writable and has room.

#include <QString>

struct InstallTarget {
    bool ok = false;
    QString dir;      // the installation folder, normalised (also when refused: the folder that was checked)
    QString logText;  // why it was refused, for the log
    QString userText; // why it was refused, for the user
};

// dirApp: the folder asked for (already non-empty); tempDir: the user's temporary folder; requiredBytes: free space
// the volume must have; updateMode: the folder must hold an installation.
InstallTarget checkInstallTarget(const QString& dirApp, const QString& tempDir, qint64 requiredBytes, bool updateMode);
