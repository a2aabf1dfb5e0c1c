#pragma once
// GlimViewer in the desktop's "Open with", and Glim's hidden preview entry beside it (offered for no type, so that
// no tool's fallback to the MIME cache names it): their application entries, the applications folder's MIME cache,
// and the defaults that keep what opens a file as it was. An entry in the user's applications folder would become
// the implicit default for its types wherever none is written; where it would, the default in effect before is
// written into the mimeapps.list of that applications folder, beside the entries (read after the user's own list
// and the system's configuration, before every association), and where no other application opens a type,
// GlimViewer does. Only the types whose
// default would change get a line, parent types first; the user's own mimeapps.list is not written to (lines an
// earlier version put there are taken out). A type that list holds a line of the user's for is left out of the
// entries. What was written is recorded, and unregistering removes exactly those lines while they are unchanged,
// then the entries. Blocking (files, a process): for a worker's job.

#include "platform/applicationentries.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace glim::platform {

struct OpenWithOutcome {
    bool ok = false;                 // registered (the viewer's entry written) or unregistered (none of Glim's left)
    QList<PlaceOutcome> leftInPlace; // files found at Glim's places that aren't Glim's
    QStringList defaultsWritten;     // the "type=desktop id" lines Glim keeps in mimeapps.list after the call
    QString error;                   // why it failed, for the log
};

// Writes both entries and the defaults they need. The viewer's entry is required: when a file that isn't Glim's is
// at its name (or mimeapps.list can't be changed where a default is needed), nothing is written.
OpenWithOutcome registerOpenWith(const ApplicationEntry& viewer, const ApplicationEntry& preview,
                                 const SharedPlaces& places = SharedPlaces());
// Removes Glim's entries of these ids (with `installation`, only those naming it), and the lines recorded for them
// once no entry of Glim's is left at either id.
OpenWithOutcome unregisterOpenWith(const QString& viewerId, const QString& previewId,
                                   const QString& installation = QString(),
                                   const SharedPlaces& places = SharedPlaces());

// The record of the lines written ($GLIM_EMU_ROOT or $XDG_DATA_HOME/Tovak/emu, desktop/openwith.json).
QString openWithRecordPath();

} // namespace glim::platform
