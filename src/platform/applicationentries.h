#pragma once
// Application entries of the desktop (freedesktop desktop entries in $XDG_DATA_HOME/applications): what a file
// manager's "Open with" lists for a type. Written and removed here, only where the file at the name is Glim's; the
// desktop's MIME cache of that folder is refreshed with update-desktop-database where it is installed.

#include "platform/sharedplaces.h"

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
    QString installation;   // the folder of the programs, named by Glim's mark
};

QString applicationEntryPath(const QString& id);
// The desktop entry the application entry is written as (glimentries.h builds it).
DesktopEntry applicationDesktopEntry(const ApplicationEntry& entry);
// Writes the entry (not the cache); left in place where the file at the name isn't Glim's.
PlaceOutcome writeApplicationEntry(const ApplicationEntry& entry, const SharedPlaces& places = SharedPlaces());
// Removes Glim's entry of that id (naming `installation`, when one is given; not the cache).
PlaceOutcome removeApplicationEntry(const QString& id, const QString& installation = QString(),
                                    const SharedPlaces& places = SharedPlaces());

// The MIME types files with these suffixes (".txt" or "txt") have for the desktop, sorted, each once.
QStringList mimeTypesForSuffixes(const QStringList& suffixes);

// Runs update-desktop-database on the applications folder and waits for it at most timeoutMs (it is ended then);
// nothing where the tool is not installed. Blocks the calling thread: for a worker's job.
bool refreshApplicationsCache(int timeoutMs = 10000);

} // namespace glim::platform
