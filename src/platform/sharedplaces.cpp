#include "platform/sharedplaces.h"

#include "platform/core/files.h"
#include "platform/platformlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glim::platform {

namespace {

QByteArray local(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// True while `path` is still the entry `expected` describes (or still nothing, when nothing was there).
bool stillThere(const QByteArray& path, const PlaceFile& expected)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT && expected.kind == PlaceFile::Kind::Missing;
    return expected.kind != PlaceFile::Kind::Missing && quint64(st.st_dev) == expected.device &&
           quint64(st.st_ino) == expected.inode;
}

PlaceOutcome failed(const QString& path, const QString& error)
{
    qCWarning(lcPlatform).noquote() << "[desktop]" << path << "not changed:" << error;
    return PlaceOutcome::failedAt(path, error);
}

PlaceOutcome leftInPlace(const QString& path, const PlaceFile& found)
{
    PlaceOutcome out{PlaceOutcome::Result::LeftInPlace, PlaceRefusal::NotGlims, path, {}};
    switch (found.kind) {
    case PlaceFile::Kind::Link:
        out.refusal = PlaceRefusal::Link;
        break;
    case PlaceFile::Kind::Other:
        out.refusal = PlaceRefusal::NotAFile;
        break;
    case PlaceFile::Kind::Unreadable:
    case PlaceFile::Kind::TooLarge:
        out.refusal = PlaceRefusal::Unreadable;
        break;
    default:
        break;
    }
    qCWarning(lcPlatform).noquote() << "[desktop] left in place:" << path << "is" << out.reasonText();
    return out;
}

// Moves the new file or link at `temp` to `path` when `path` still holds what was checked.
PlaceOutcome commit(const QByteArray& temp, const QString& path, const PlaceFile& expected)
{
    const QByteArray target = local(path);
    if (!stillThere(target, expected)) {
        ::unlink(temp.constData());
        return failed(path, QStringLiteral("changed by another program meanwhile"));
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return failed(path, systemError(error));
    }
    return PlaceOutcome::doneAt(path);
}

// What is there, and whether Glim may replace or remove it.
bool mayChange(const PlaceFile& found, const PlaceOwnership& isOurs)
{
    return found.kind == PlaceFile::Kind::Missing || (isOurs && isOurs(found));
}

// Where a write stops before it starts: what is there isn't Glim's, or the folder can't be made.
std::optional<PlaceOutcome> checkWrite(const QString& path, const PlaceFile& found, const PlaceOwnership& isOurs)
{
    if (!mayChange(found, isOurs))
        return leftInPlace(path, found);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return failed(path, QStringLiteral("its folder cannot be made"));
    return std::nullopt;
}

// A new file of a unique name beside `path`, open for writing; -1 (errno set) when none could be made.
int newFileBeside(const QString& path, QByteArray* temp)
{
    const QFileInfo info(path);
    *temp = local(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".glim-XXXXXX"));
    return ::mkstemp(temp->data());
}

} // namespace

QString applicationsFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
}

QString autostartFolder()
{
    return userConfigFolder() + QStringLiteral("/autostart");
}

QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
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
    switch (refusal) {
    case PlaceRefusal::Link:
        return QStringLiteral("a link");
    case PlaceRefusal::NotAFile:
        return QStringLiteral("not a regular file");
    case PlaceRefusal::NotGlims:
        return QStringLiteral("a file that is not Glim's");
    case PlaceRefusal::Unreadable:
        return QStringLiteral("a file Glim cannot read");
    case PlaceRefusal::None:
        break;
    }
    return error;
}

PlaceFile readPlace(const QString& path, qsizetype maxBytes)
{
    PlaceFile out;
    const QByteArray name = local(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        out.kind = errno == ENOENT || errno == ENOTDIR ? PlaceFile::Kind::Missing : PlaceFile::Kind::Unreadable;
        return out;
    }
    out.device = quint64(st.st_dev);
    out.inode = quint64(st.st_ino);
    if (S_ISLNK(st.st_mode)) {
        out.kind = PlaceFile::Kind::Link;
        QByteArray target(4096, '\0');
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
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat opened {};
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

QByteArray readDesktopFile(const QString& path, qsizetype maxBytes)
{
    const OpenedFile f = openRegularFileForRead(local(path).toStdString());
    if (f.handle < 0)
        return {};
    QByteArray out;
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

PlaceOutcome writeOwnedFile(const QString& path, const QByteArray& bytes, bool executable, const PlaceOwnership& isOurs)
{
    const PlaceFile found = readPlace(path);
    if (const std::optional<PlaceOutcome> stop = checkWrite(path, found, isOurs))
        return *stop;
    const mode_t mode = executable ? 0755 : 0644;
    struct stat st {};
    if (found.kind == PlaceFile::Kind::File && found.bytes == bytes && ::lstat(local(path).constData(), &st) == 0 &&
        (st.st_mode & 0777) == mode)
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
    const bool ok = written == bytes.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(temp.constData());
        return failed(path, systemError(error));
    }
    return commit(temp, path, found);
}

PlaceOutcome writeOwnedLink(const QString& path, const QString& target, const PlaceOwnership& isOurs)
{
    const PlaceFile found = readPlace(path);
    if (const std::optional<PlaceOutcome> stop = checkWrite(path, found, isOurs))
        return *stop;
    if (found.kind == PlaceFile::Kind::Link && found.linkTarget == target)
        return PlaceOutcome::doneAt(path);
    // A unique name: made as a file first, then replaced by the link.
    QByteArray temp;
    const int fd = newFileBeside(path, &temp);
    if (fd < 0)
        return failed(path, systemError(errno));
    ::close(fd);
    ::unlink(temp.constData());
    if (::symlink(local(target).constData(), temp.constData()) != 0)
        return failed(path, systemError(errno));
    return commit(temp, path, found);
}

PlaceOutcome removeOwned(const QString& path, const PlaceOwnership& isOurs)
{
    const PlaceFile found = readPlace(path);
    if (found.kind == PlaceFile::Kind::Missing)
        return PlaceOutcome::doneAt(path);
    if (!mayChange(found, isOurs))
        return leftInPlace(path, found);
    const QByteArray name = local(path);
    if (!stillThere(name, found))
        return failed(path, QStringLiteral("changed by another program meanwhile"));
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return failed(path, systemError(errno));
    return PlaceOutcome::doneAt(path);
}

std::optional<DesktopEntry> readPlaceEntry(const QString& path)
{
    const PlaceFile file = readPlace(path);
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
    return installation.isEmpty() || QDir::cleanPath(entry->installation()) == QDir::cleanPath(installation);
}

PlaceOutcome writeGlimEntry(const QString& path, const DesktopEntry& entry, bool executable)
{
    // Only what Glim will know again as its own: a file it could not read back would be the user's from then on.
    const QByteArray bytes = entry.toBytes();
    if (!isGlimEntryFile({PlaceFile::Kind::File, bytes, {}, 0, 0}))
        return failed(path, QStringLiteral("the entry would not read back as Glim's"));
    return writeOwnedFile(path, bytes, executable, [](const PlaceFile& found) { return isGlimEntryFile(found); });
}

PlaceOutcome removeGlimEntry(const QString& path, const QString& installation)
{
    return removeOwned(path, [installation](const PlaceFile& found) { return isGlimEntryFile(found, installation); });
}

} // namespace glim::platform
