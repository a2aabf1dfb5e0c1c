#pragma once
// File associations from the system's shared MIME database and the freedesktop default-application lists
// (mimeapps.list). The registry hive answers HKCR lookups from here when it has no entry of its own.

#include <QString>

namespace glim::platform {

struct DefaultApplication {
    QString desktopFile; // full path of the .desktop entry
    QString name;        // its Name=
    QString exec;        // its Exec= line, field codes kept
};

class FileAssociations {
public:
    // The MIME type name for a suffix ("txt" or ".txt"), from the glob patterns only; empty when no pattern matches.
    static QString mimeTypeForSuffix(const QString& suffix);
    // Whether `name` is a MIME type the database knows (aliases included).
    static bool isKnownMimeType(const QString& name);
    // The database's description of the type ("plain text document"); empty for an unknown type.
    static QString typeDescription(const QString& mimeType);
    // Windows' perceived type of a MIME type: "text", "image", "audio", "video", "compressed", or empty.
    static QString perceivedType(const QString& mimeType);
    // The default application for the type, or for the nearest parent type that has one. False when none.
    static bool defaultApplication(const QString& mimeType, DefaultApplication* app);
    // An Exec= line as a Windows-style open command: file field codes become "%1", the others are dropped.
    static QString openCommandFromExec(const QString& exec);
};

} // namespace glim::platform
