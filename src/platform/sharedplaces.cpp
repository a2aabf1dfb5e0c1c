/*
 * Changes files and links in folders that other programs write to as well, in steps that notice a
 * change made between check and write. A write reads the place into a PlaceFile, asks the
 * ownership callback, prepares the new file or link under a private name in the same folder and
 * hands it to commit(), which swaps it in and compares what came out with that first PlaceFile. A
 * removal keeps the same order with a rename to a private name instead of the swap. The reads
 * before and after must use one byte bound, or an untouched file could compare as different.
 */
#include "platform/sharedplaces.h"

#include "platform/core/files.h"
#include "platform/platformlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glim::platform {

namespace {

// The 8-bit form of a path that the system calls take; QFile::decodeName() turns a private name
// back into a QString.
QByteArray local(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Declared early because commit() needs it. Unlike SharedPlaces::read() it tells no watcher.
PlaceFile readPlaceNow(const QString& path, qsizetype maxBytes);

void tell(const PlaceStepWatcher& watcher, PlaceStep at, const QString& path)
{
    // Calling an empty std::function throws, so a SharedPlaces built without a watcher depends on
    // this test.
    if (watcher)
        watcher(at, path);
}

// Whether `now` is the very file or link `checked` describes, unchanged.
bool sameAsChecked(const PlaceFile& now, const PlaceFile& checked)
{
    // Device and inode survive a rename within a file system, so they still match once the file
    // sits at a private name. The kind counts too, because a kind that isn't read, such as
    // TooLarge, leaves `bytes` empty.
    return now.kind == checked.kind && now.device == checked.device && now.inode == checked.inode &&
           now.bytes == checked.bytes && now.linkTarget == checked.linkTarget;
}

const QString kChangedMeanwhile = QStringLiteral("changed by another program meanwhile");

// Moves `from` to `to` only where nothing is at `to` (EEXIST otherwise).
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL is a file system that doesn't know the flag, ENOSYS a kernel without the call. Any
    // other error, EEXIST included, is the real answer and reaches the caller in errno.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without it: a new hard link fails where the name is taken.
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    ::unlink(from.constData());
    return 0;
}

// Moves what is at `path` to Glim's private name `aside`, which nothing else has: a plain rename where the file system
// lacks renameat2 (a hard link and an unlink of `path` could remove another file renamed there meanwhile).
int moveAside(const QByteArray& path, const QByteArray& aside)
{
    if (::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    return ::rename(path.constData(), aside.constData());
}

// Swaps the two names in one step, so a reader never finds `b` missing. Both must exist (ENOENT
// otherwise). There is no fallback: where the file system can't swap, commit() reports the failure
// and the old file is still in place.
int exchange(const QByteArray& a, const QByteArray& b)
{
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
}

// Logs and builds the Failed outcome. It takes text, so a caller must save errno before any
// further system call, such as the unlink of a temporary file, can overwrite it.
PlaceOutcome failed(const QString& path, const QString& error)
{
    qCWarning(lcPlatform).noquote() << "[desktop]" << path << "not changed:" << error;
    return PlaceOutcome::failedAt(path, error);
}

// A new file of a unique name beside `path`, open for writing; -1 (errno set) when none could be made.
int newFileBeside(const QString& path, QByteArray* temp)
{
    // For /home/u/a/x.desktop the template is /home/u/a/.x.desktop.glim-XXXXXX, and mkstemp writes
    // the chosen letters into `temp`. It has to be the same folder because a rename can't cross
    // file systems.
    const QFileInfo info(path);
    *temp = local(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".glim-XXXXXX"));
    return ::mkstemp(temp->data());
}

// A name beside `path` that nothing has: Glim's private name for a file on its way in or out.
QByteArray privateNameBeside(const QString& path)
{
    QByteArray name;
    // mkstemp finds a free name by creating a file, which is removed again because symlinkat and a
    // rename that doesn't replace need the name vacant. An empty result means none could be made.
    const int fd = newFileBeside(path, &name);
    if (fd < 0)
        return {};
    ::close(fd);
    ::unlink(name.constData());
    return name;
}

// Puts the new file or link at `temp` at `path`, in one step with the check: where nothing was, only while nothing
// is; over what was checked, by exchanging the two and putting back what came out unless it is what was checked
// (read again within the bound it was read in).
PlaceOutcome commit(const PlaceStepWatcher& watcher, const QByteArray& temp, const QString& path,
                    const PlaceFile& expected, qsizetype maxBytes)
{
    const QByteArray target = local(path);
    // Told once the new file is complete and just before the first call that touches `path`, so a
    // change the watcher makes falls between check and swap.
    tell(watcher, PlaceStep::Change, path);
    if (expected.kind == PlaceFile::Kind::Missing) {
        if (renameNoReplace(temp, target) == 0)
            return PlaceOutcome::doneAt(path);
        // EEXIST means something appeared at `path` after it was read as Missing; that stays, and
        // only the temporary file goes.
        const int error = errno;
        ::unlink(temp.constData());
        return failed(path, error == EEXIST ? kChangedMeanwhile : systemError(error));
    }
    if (exchange(temp, target) != 0) {
        // ENOENT means what was checked has been removed or renamed since. Nothing has been
        // swapped at this point, so `temp` is still Glim's own file.
        const int error = errno;
        ::unlink(temp.constData());
        return failed(path, error == ENOENT ? kChangedMeanwhile : systemError(error));
    }
    // After the swap `temp` names the old content. Say inode 41 was checked and another program
    // then renamed its own file, inode 57, over it: 57 comes out here, the compare fails and the
    // swap is undone.
    const PlaceFile out = readPlaceNow(QFile::decodeName(temp), maxBytes);
    if (sameAsChecked(out, expected)) {
        ::unlink(temp.constData());
        return PlaceOutcome::doneAt(path);
    }
    // Only when this second swap succeeds does `temp` name Glim's file again. Had it failed, an
    // unlink of `temp` would destroy the other program's file.
    if (exchange(temp, target) == 0) {
        ::unlink(temp.constData()); // Glim's new file, back at the private name
        return failed(path, kChangedMeanwhile);
    }
    // Both files are kept: Glim's is at `path`, the other one at the private name, which the error
    // text gives so that it can be found.
    return failed(path, kChangedMeanwhile + QStringLiteral("; what was there is kept as ") + QFile::decodeName(temp));
}

// What is there, and whether Glim may replace or remove it.
bool mayChange(const PlaceFile& found, const PlaceOwnership& isOurs)
{
    // An empty callback accepts nothing, so without one only a vacant place can be written.
    return found.kind == PlaceFile::Kind::Missing || (isOurs && isOurs(found));
}

// Where a write stops before it starts: what is there isn't Glim's, or the folder can't be made.
std::optional<PlaceOutcome> checkWrite(const QString& path, const PlaceFile& found, const PlaceOwnership& isOurs)
{
    // The refusal comes before mkpath, which changes the disk. The folder must exist before the
    // temporary file, which is created inside it.
    if (!mayChange(found, isOurs))
        return leftInPlaceFor(path, found);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return failed(path, QStringLiteral("its folder cannot be made"));
    return std::nullopt;
}

} // namespace

QString applicationsFolder()
{
    // writableLocation() only names the folder, which may not exist yet; checkWrite() makes it on
    // the first write.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
}

QString autostartFolder()
{
    return userConfigFolder() + QStringLiteral("/autostart");
}

QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Without the fallback an empty location would stay empty, and a path built as folder +
    // "/x.desktop" would land in the root folder.
    return QDir::cleanPath(desktop.isEmpty() ? QDir::homePath() + QStringLiteral("/Desktop") : desktop);
}

QString iconThemeFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QStringLiteral("/icons");
}

QString userConfigFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString userProgramPathFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)) +
           QStringLiteral("/.local/bin");
}

QString PlaceOutcome::reasonText() const
{
    // None leaves the switch and gives `error`: the failure's text for a Failed outcome, empty for
    // one that is done.
    switch (refusal) {
    case PlaceRefusal::Link:
        return QStringLiteral("a link");
    case PlaceRefusal::NotAFile:
        return QStringLiteral("not a regular file");
    case PlaceRefusal::NotGlims:
        return QStringLiteral("a file that is not Glim's");
    case PlaceRefusal::Unreadable:
        return QStringLiteral("a file Glim cannot read");
    case PlaceRefusal::TooLarge:
        return QStringLiteral("a file too large for Glim to change");
    case PlaceRefusal::None:
        break;
    }
    return error;
}

PlaceFile SharedPlaces::read(const QString& path, qsizetype maxBytes) const
{
    const PlaceFile out = readPlaceNow(path, maxBytes);
    // Told after the read, so what the watcher does to the place can't show in `out` and is left
    // for the later compare to catch.
    tell(m_watcher, PlaceStep::Read, path);
    return out;
}

PlaceFile readPlace(const QString& path, qsizetype maxBytes)
{
    return SharedPlaces().read(path, maxBytes);
}

namespace {

// Takes identity and permissions from lstat, then opens only a regular file within the bound.
// Every early return leaves `bytes` empty and gives the reason in `kind`, so look at the kind
// before using the bytes.
PlaceFile readPlaceNow(const QString& path, qsizetype maxBytes)
{
    PlaceFile out;
    const QByteArray name = local(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        // ENOTDIR, where a parent in the path is a file, also means nothing is there. Other
        // errors, such as a folder that may not be searched, don't prove the place vacant and must
        // not become Missing, which a write takes as permission.
        out.kind = errno == ENOENT || errno == ENOTDIR ? PlaceFile::Kind::Missing : PlaceFile::Kind::Unreadable;
        return out;
    }
    // Filled before the kind is decided, so a link or a file too large to read still has an
    // identity to compare.
    out.device = quint64(st.st_dev);
    out.inode = quint64(st.st_ino);
    out.mode = quint32(st.st_mode & 07777);
    if (S_ISLNK(st.st_mode)) {
        out.kind = PlaceFile::Kind::Link;
        QByteArray target(4096, '\0');
        // readlink adds no terminating zero, so only the n bytes it reports are used. If it fails,
        // the kind stays Link with an empty target.
        const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (n > 0)
            out.linkTarget = QFile::decodeName(target.left(n));
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.kind = PlaceFile::Kind::Other;
        return out;
    }
    if (st.st_size > maxBytes) {
        out.kind = PlaceFile::Kind::TooLarge;
        return out;
    }
    // The name may have changed hands since lstat: O_NOFOLLOW fails on a link, O_NONBLOCK keeps
    // the open from waiting on a pipe, and O_NOCTTY keeps a terminal from becoming the process's
    // own.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat opened {};
    // The open file must be the one lstat saw, or the bytes would belong to one file and the
    // recorded identity to another.
    if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        !S_ISREG(opened.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        out.kind = PlaceFile::Kind::Unreadable;
        return out;
    }
    // Sized by the file, grown up to the bound when it grew meanwhile.
    QByteArray bytes(qsizetype(st.st_size) + 1, '\0');
    qsizetype total = 0;
    for (;;) {
        // The spare byte tells the end from growth: a 10-byte file gets 11 bytes, fills 10, and
        // the next read returns 0. If it grew and filled all 11, the buffer goes once to maxBytes
        // + 1, and filling that proves it is over the bound.
        if (total == bytes.size()) {
            if (bytes.size() > maxBytes)
                break;
            bytes.resize(maxBytes + 1);
        }
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    if (total > maxBytes) {
        out.kind = PlaceFile::Kind::TooLarge;
        return out;
    }
    bytes.truncate(total);
    out.bytes = bytes;
    out.kind = PlaceFile::Kind::File;
    return out;
}

} // namespace

QByteArray readDesktopFile(const QString& path, qsizetype maxBytes)
{
    const OpenedFile f = openRegularFileForRead(local(path).toStdString());
    if (f.handle < 0)
        return {};
    QByteArray out;
    // A file over the bound when opened and one that grows past it while being read both give an
    // empty result, never a cut-off one. An empty file looks the same to the caller.
    if (f.size <= maxBytes) {
        out.resize(qsizetype(f.size) + 1);
        qsizetype total = 0;
        while (total < out.size()) {
            const std::int64_t n = readFile(f.handle, out.data() + total, std::size_t(out.size() - total));
            if (n <= 0)
                break;
            total += qsizetype(n);
        }
        out.truncate(total > maxBytes ? 0 : total);
    }
    closeFile(f.handle);
    return out;
}

namespace {

// `mode` 0: the permissions of the file there (0644 where none is).
PlaceOutcome writeFileWithMode(const SharedPlaces& places, const PlaceStepWatcher& watcher, const QString& path,
                               const QByteArray& bytes, mode_t mode, const PlaceOwnership& isOurs, qsizetype maxBytes)
{
    // This one picture of the place serves the ownership check, the mode and the compare in
    // commit(); a second read in between would hide a change from that compare.
    const PlaceFile found = places.read(path, maxBytes);
    if (const std::optional<PlaceOutcome> stop = checkWrite(path, found, isOurs))
        return *stop;
    // A file at 0600 stays 0600. A link being replaced gets 0644, as its own bits don't describe a
    // file's permissions.
    if (mode == 0)
        mode = found.kind == PlaceFile::Kind::File ? mode_t(found.mode & 0777) : 0644;
    // Equal bytes aren't enough: an entry at 0644 that should be 0755 is written anew. When both
    // match, the file keeps its inode and times.
    if (found.kind == PlaceFile::Kind::File && found.bytes == bytes && (found.mode & 0777) == mode)
        return PlaceOutcome::doneAt(path);
    QByteArray temp;
    const int fd = newFileBeside(path, &temp);
    if (fd < 0)
        return failed(path, systemError(errno));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // mkstemp makes the file 0600, so fchmod sets the wanted mode, which the umask doesn't narrow.
    // fsync comes before the swap so that after a crash the name doesn't lead to content that
    // never reached the disk.
    const bool ok = written == bytes.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(temp.constData());
        return failed(path, systemError(error));
    }
    return commit(watcher, temp, path, found, maxBytes);
}

} // namespace

PlaceOutcome SharedPlaces::writeOwnedFile(const QString& path, const QByteArray& bytes, bool executable,
                                          const PlaceOwnership& isOurs, qsizetype maxBytes) const
{
    return writeFileWithMode(*this, m_watcher, path, bytes, executable ? 0755 : 0644, isOurs, maxBytes);
}

PlaceOutcome SharedPlaces::writeOwnedFileKeepingMode(const QString& path, const QByteArray& bytes,
                                                     const PlaceOwnership& isOurs, qsizetype maxBytes) const
{
    return writeFileWithMode(*this, m_watcher, path, bytes, 0, isOurs, maxBytes);
}

PlaceOutcome SharedPlaces::writeOwnedLink(const QString& path, const QString& target,
                                          const PlaceOwnership& isOurs) const
{
    const PlaceFile found = read(path);
    if (const std::optional<PlaceOutcome> stop = checkWrite(path, found, isOurs))
        return *stop;
    // Targets are compared as text, not resolved: a relative and an absolute target for the same
    // file count as different, and the link is made anew.
    if (found.kind == PlaceFile::Kind::Link && found.linkTarget == target)
        return PlaceOutcome::doneAt(path);
    // Made at a new name: symlinkat fails rather than replace what took the name meanwhile.
    const QByteArray temp = privateNameBeside(path);
    if (temp.isEmpty() || ::symlinkat(local(target).constData(), AT_FDCWD, temp.constData()) != 0)
        return failed(path, systemError(errno));
    // The same bound as the default of the read above. The two must stay equal, since a regular
    // file may be what the link replaces.
    return commit(m_watcher, temp, path, found, kPlaceBytes);
}

PlaceOutcome SharedPlaces::removeOwned(const QString& path, const PlaceOwnership& isOurs, qsizetype maxBytes) const
{
    const PlaceFile found = read(path, maxBytes);
    if (found.kind == PlaceFile::Kind::Missing)
        return PlaceOutcome::doneAt(path);
    if (!mayChange(found, isOurs))
        return leftInPlaceFor(path, found);
    // Renamed aside first, so what is removed is what was checked: what else came out goes back.
    const QByteArray name = local(path);
    const QByteArray aside = privateNameBeside(path);
    if (aside.isEmpty())
        return failed(path, systemError(errno));
    tell(m_watcher, PlaceStep::Change, path);
    if (moveAside(name, aside) != 0) {
        const int error = errno;
        // Gone since the read, which is the result asked for.
        if (error == ENOENT)
            return PlaceOutcome::doneAt(path);
        return failed(path, systemError(error));
    }
    if (sameAsChecked(readPlaceNow(QFile::decodeName(aside), maxBytes), found)) {
        if (::unlink(aside.constData()) != 0 && errno != ENOENT)
            return failed(path, systemError(errno));
        return PlaceOutcome::doneAt(path);
    }
    // Puts back what wasn't checked, but never over something newer: if the name has been taken
    // again, both stay and the error gives the private name.
    if (renameNoReplace(aside, name) == 0)
        return failed(path, kChangedMeanwhile);
    return failed(path, kChangedMeanwhile + QStringLiteral("; what was there is kept as ") + QFile::decodeName(aside));
}

PlaceOutcome SharedPlaces::writeGlimEntry(const QString& path, const DesktopEntry& entry, bool executable,
                                          EntryOwner owner) const
{
    // Only what Glim will know again as its own: a file it could not read back would be the user's from then on.
    const QByteArray bytes = entry.toBytes();
    if (!isGlimEntryFile({PlaceFile::Kind::File, bytes, {}, 0, 0}))
        return failed(path, QStringLiteral("the entry would not read back as Glim's"));
    const QString installation = owner == EntryOwner::ThisInstallation ? entry.installation() : QString();
    // isGlimEntryFile() takes an empty installation to mean any of Glim's entries, so without this
    // refusal ThisInstallation could replace another copy's entry.
    if (owner == EntryOwner::ThisInstallation && installation.isEmpty())
        return failed(path, QStringLiteral("the entry names no installation"));
    return writeOwnedFile(path, bytes, executable,
                          [installation](const PlaceFile& found) { return isGlimEntryFile(found, installation); });
}

PlaceOutcome SharedPlaces::removeGlimEntry(const QString& path, const QString& installation) const
{
    // A link at the name is refused even when it leads to an entry of Glim's, because
    // isGlimEntryFile() accepts only regular files.
    return removeOwned(path, [installation](const PlaceFile& found) { return isGlimEntryFile(found, installation); });
}

PlaceOutcome writeOwnedFile(const QString& path, const QByteArray& bytes, bool executable, const PlaceOwnership& isOurs,
                            qsizetype maxBytes)
{
    return SharedPlaces().writeOwnedFile(path, bytes, executable, isOurs, maxBytes);
}

PlaceOutcome writeOwnedFileKeepingMode(const QString& path, const QByteArray& bytes, const PlaceOwnership& isOurs,
                                       qsizetype maxBytes)
{
    return SharedPlaces().writeOwnedFileKeepingMode(path, bytes, isOurs, maxBytes);
}

PlaceOutcome writeOwnedLink(const QString& path, const QString& target, const PlaceOwnership& isOurs)
{
    return SharedPlaces().writeOwnedLink(path, target, isOurs);
}

PlaceOutcome removeOwned(const QString& path, const PlaceOwnership& isOurs, qsizetype maxBytes)
{
    return SharedPlaces().removeOwned(path, isOurs, maxBytes);
}

PlaceOutcome writeGlimEntry(const QString& path, const DesktopEntry& entry, bool executable, EntryOwner owner)
{
    return SharedPlaces().writeGlimEntry(path, entry, executable, owner);
}

PlaceOutcome removeGlimEntry(const QString& path, const QString& installation)
{
    return SharedPlaces().removeGlimEntry(path, installation);
}

PlaceOutcome leftInPlaceFor(const QString& path, const PlaceFile& found)
{
    // The start value is the answer for a regular file that the ownership check turned down.
    // Missing doesn't get here from a write or removal, as mayChange() lets it pass.
    PlaceRefusal why = PlaceRefusal::NotGlims;
    switch (found.kind) {
    case PlaceFile::Kind::Link:
        why = PlaceRefusal::Link;
        break;
    case PlaceFile::Kind::Other:
        why = PlaceRefusal::NotAFile;
        break;
    case PlaceFile::Kind::Unreadable:
        why = PlaceRefusal::Unreadable;
        break;
    case PlaceFile::Kind::TooLarge:
        why = PlaceRefusal::TooLarge;
        break;
    case PlaceFile::Kind::Missing:
    case PlaceFile::Kind::File:
        break;
    }
    const PlaceOutcome out = PlaceOutcome::leftInPlaceAt(path, why);
    qCWarning(lcPlatform).noquote() << "[desktop] left in place:" << path << "is" << out.reasonText();
    return out;
}

std::optional<DesktopEntry> readPlaceEntry(const QString& path)
{
    const PlaceFile file = readPlace(path);
    // A link gives nothing, even one that leads to a valid entry, as readPlace() doesn't follow
    // it.
    if (file.kind != PlaceFile::Kind::File)
        return std::nullopt;
    return DesktopEntry::parse(file.bytes);
}

bool isGlimEntryFile(const PlaceFile& file, const QString& installation)
{
    if (file.kind != PlaceFile::Kind::File)
        return false;
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(file.bytes);
    if (!entry || !entry->isGlims())
        return false;
    // Cleaning makes /opt/glim/ and /opt/glim equal. It works on the text only, so two paths that
    // meet through a link still differ.
    return installation.isEmpty() || QDir::cleanPath(entry->installation()) == QDir::cleanPath(installation);
}

} // namespace glim::platform
