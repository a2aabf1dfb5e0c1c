#pragma once
// Application entries of the desktop (freedesktop desktop entries in $XDG_DATA_HOME/applications): what a file
// manager's "Open with" lists for a type. Written and removed here; the desktop's MIME cache of that folder is
// refreshed with update-desktop-database where it is installed.

#include <QString>
#include <QStringList>

namespace glim::platform {

struct ApplicationEntry {
    QString id;       // the file's name without ".desktop"
    QString name;     // Name=
    QString comment;  // Comment=, may be empty
    QStringList exec; // the program and its arguments; an argument "%f" stands for the file
    QStringList mimeTypes;
    bool noDisplay = false; // kept out of the application menu, still offered for its types
};

// A string value of a desktop entry, kept on one line: backslash, line breaks and tabs escaped.
QString desktopEntryEscape(const QString& text);
// A value as written, read back (\s, \n, \t, \r and \\).
QString desktopEntryUnescape(const QString& text);
// One argument of Exec= in double quotes, '"', '`', '$' and '\' escaped inside them and '%' doubled; the field codes
// %f, %F, %u and %U as they are. The whole Exec value then goes through desktopEntryEscape.
QString desktopExecArgument(const QString& arg);

// $XDG_DATA_HOME/applications (~/.local/share/applications).
QString applicationsFolder();
QString applicationEntryPath(const QString& id);

// The entry's text: Exec quoted and escaped as the desktop-entry format asks.
QByteArray applicationEntryText(const ApplicationEntry& entry);
// Writes the entry (atomically) and refreshes the cache; false when it could not be written.
bool writeApplicationEntry(const ApplicationEntry& entry);
// Removes the entry if it is there and refreshes the cache; true when none is left.
bool removeApplicationEntry(const QString& id);

// The MIME types files with these suffixes (".txt" or "txt") have for the desktop, sorted, each once.
QStringList mimeTypesForSuffixes(const QStringList& suffixes);

// update-desktop-database on the applications folder, on a thread of its own, bounded in time; nothing where the
// tool is not installed. Refreshes asked for while one runs are made once after it.
void refreshApplicationsCache();
// Waits until no refresh is running or asked for (tests); false when ms ran out first.
bool waitForApplicationsCache(int ms);

} // namespace glim::platform
