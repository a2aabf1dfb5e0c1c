#pragma once
// The desktop's shared places: the folders the user and other programs keep their desktop entries, icons and commands
// in as much as Glim (applications, autostart, the desktop, the icon theme, ~/.local/bin, mimeapps.list). Glim writes
// there only where nothing is or where its own file is, and removes only its own: a link or a file that isn't Glim's
// at the name is left in place, with the reason in the log, and never written through. What is checked is what is
// changed: a new file (or link) beside the place goes in without replacing where nothing was, and is exchanged with
// Glim's own file otherwise, what came out checked again and put back when it isn't what was checked; a removal
// renames the file aside, checks it and only then unlinks it. A reader never sees half a file.

#include "platform/desktopentry.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace glim::platform {

// The folders, as the desktop names them (QStandardPaths).
QString applicationsFolder();    // $XDG_DATA_HOME/applications
QString autostartFolder();       // $XDG_CONFIG_HOME/autostart
QString desktopFolder();         // the folder the file manager shows as the desktop
QString iconThemeFolder();       // $XDG_DATA_HOME/icons
QString userConfigFolder();      // $XDG_CONFIG_HOME, where mimeapps.list is
QString userProgramPathFolder(); // ~/.local/bin

// How much of a file at a place is read unless the place has a bound of its own. A place is read, checked and
// changed within one bound: what is larger is left alone, never read in part.
inline constexpr qsizetype kPlaceBytes = 256 * 1024;

// What is at a place, seen without following a link.
struct PlaceFile {
    enum class Kind { Missing, File, Link, Other, Unreadable, TooLarge };
    Kind kind = Kind::Missing;
    QByteArray bytes;   // a file's content
    QString linkTarget; // a link's target as written
    quint64 device = 0;
    quint64 inode = 0;
    quint32 mode = 0; // permission bits
};
// Reads a regular file up to maxBytes (opened without following a link and without waiting on a pipe).
PlaceFile readPlace(const QString& path, qsizetype maxBytes = kPlaceBytes);

// A file as the desktop reads it (links followed, no pipe waited on): a regular file's bytes up to maxBytes, else
// nothing.
QByteArray readDesktopFile(const QString& path, qsizetype maxBytes);

// Why a file was left in place.
enum class PlaceRefusal { None, Link, NotAFile, NotGlims, Unreadable, TooLarge };

struct PlaceOutcome {
    enum class Result { Done, LeftInPlace, Failed };
    // Nothing done until said otherwise: an outcome left as it was built reports no success.
    Result result = Result::Failed;
    PlaceRefusal refusal = PlaceRefusal::None;
    QString path;
    QString error; // Failed: what the system said

    static PlaceOutcome doneAt(const QString& path) { return {Result::Done, PlaceRefusal::None, path, {}}; }
    static PlaceOutcome failedAt(const QString& path, const QString& error)
    {
        return {Result::Failed, PlaceRefusal::None, path, error};
    }
    static PlaceOutcome leftInPlaceAt(const QString& path, PlaceRefusal why)
    {
        return {Result::LeftInPlace, why, path, {}};
    }

    bool done() const { return result == Result::Done; }
    explicit operator bool() const { return done(); }
    bool leftInPlace() const { return result == Result::LeftInPlace; }
    // For the log: "a link", "a file that is not Glim's", ...
    QString reasonText() const;
};

// Whether what is at a place is Glim's to change (asked only when something is there).
using PlaceOwnership = std::function<bool(const PlaceFile&)>;

// Whose entry a write may replace: any of Glim's (another copy's start-up entry is replaced by this one's), or only
// one naming the new entry's installation (an installation's menu entries and launcher). The desktop folder's
// entries are written executable: the desktop starts them only when they are.
enum class EntryOwner { AnyGlims, ThisInstallation };

// The steps of a change, for a watcher: a place's path after it was read, and after what is there was checked,
// before it is changed (a test changes the place meanwhile with it).
enum class PlaceStep { Read, Change };
using PlaceStepWatcher = std::function<void(PlaceStep step, const QString& path)>;

// The shared places as one user of them reads and changes them; `watcher`, when set, is told each step. Every write
// and removal reads and checks what is there within `maxBytes`, the place's one bound.
class SharedPlaces {
public:
    SharedPlaces() = default;
    explicit SharedPlaces(PlaceStepWatcher watcher) : m_watcher(std::move(watcher)) {}

    PlaceFile read(const QString& path, qsizetype maxBytes = kPlaceBytes) const;

    // Puts `bytes` at `path` (its folder made when missing): where nothing is, or where isOurs accepts what is there.
    // Content that is already the same is left untouched.
    PlaceOutcome writeOwnedFile(const QString& path, const QByteArray& bytes, bool executable,
                                const PlaceOwnership& isOurs, qsizetype maxBytes = kPlaceBytes) const;
    // The same for a file of the user's that Glim edits (mimeapps.list): the file keeps its permissions.
    PlaceOutcome writeOwnedFileKeepingMode(const QString& path, const QByteArray& bytes, const PlaceOwnership& isOurs,
                                           qsizetype maxBytes = kPlaceBytes) const;
    // Makes `path` a symbolic link to `target` on the same terms.
    PlaceOutcome writeOwnedLink(const QString& path, const QString& target, const PlaceOwnership& isOurs) const;
    // Removes what is at `path` when isOurs accepts it; nothing there counts as done.
    PlaceOutcome removeOwned(const QString& path, const PlaceOwnership& isOurs, qsizetype maxBytes = kPlaceBytes) const;

    // Writes an entry carrying Glim's mark where nothing is or an entry of that owner is (see EntryOwner).
    PlaceOutcome writeGlimEntry(const QString& path, const DesktopEntry& entry, bool executable = false,
                                EntryOwner owner = EntryOwner::AnyGlims) const;
    // Removes the entry at `path` when it carries Glim's mark (naming `installation`, when one is given).
    PlaceOutcome removeGlimEntry(const QString& path, const QString& installation = {}) const;

private:
    PlaceStepWatcher m_watcher;
};

// The same, for a caller no one watches.
PlaceOutcome writeOwnedFile(const QString& path, const QByteArray& bytes, bool executable, const PlaceOwnership& isOurs,
                            qsizetype maxBytes = kPlaceBytes);
PlaceOutcome writeOwnedFileKeepingMode(const QString& path, const QByteArray& bytes, const PlaceOwnership& isOurs,
                                       qsizetype maxBytes = kPlaceBytes);
PlaceOutcome writeOwnedLink(const QString& path, const QString& target, const PlaceOwnership& isOurs);
PlaceOutcome removeOwned(const QString& path, const PlaceOwnership& isOurs, qsizetype maxBytes = kPlaceBytes);

// The outcome for a place left alone because of what was found there (neither missing nor Glim's); writes nothing.
PlaceOutcome leftInPlaceFor(const QString& path, const PlaceFile& found);

// The entry at a place: a regular file that reads as a key file.
std::optional<DesktopEntry> readPlaceEntry(const QString& path);
// A file at a place that reads as an entry carrying Glim's mark; with `installation`, one naming that installation.
bool isGlimEntryFile(const PlaceFile& file, const QString& installation = {});

PlaceOutcome writeGlimEntry(const QString& path, const DesktopEntry& entry, bool executable = false,
                            EntryOwner owner = EntryOwner::AnyGlims);
PlaceOutcome removeGlimEntry(const QString& path, const QString& installation = {});

} // namespace glim::platform
