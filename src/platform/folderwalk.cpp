/*
 * Sums sizes and counts below a folder with an explicit stack instead of recursion. walkFolderTree
 * lists the root, then pops pending paths until none remain; each Walker::list call adds one
 * folder's entries to the shared totals and pushes its subfolders. Failure at the root ends the
 * walk, while failure further down only raises the unreadable count. Volume capacity is a separate
 * query through QStorageInfo.
 */
#include "platform/folderwalk.h"

#include <QFile>
#include <QStorageInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace glim::platform {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

struct Walker {
    FolderTotals* totals;
    std::set<FolderId> visited;
    std::vector<std::string> pending; // folders still to list; a stack, so the walk is depth first

    // Lists one folder; its subfolders go onto the stack. The errno when it can't be listed; 0 when it was, or was
    // already listed on another way.
    int list(const std::string& path, bool followLink = false)
    {
        // Only the root may be a symbolic link. For the rest, O_NOFOLLOW makes the open fail if a
        // folder was replaced by a link after its parent was listed.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
        if (fd < 0)
            return errno;
        struct stat self {};
        if (::fstat(fd, &self) != 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        // Device and inode together identify a folder whatever path led to it. A repeat returns 0,
        // so it isn't counted as unreadable.
        if (!visited.insert({self.st_dev, self.st_ino}).second) {
            ::close(fd);
            return 0;
        }
        // On success the stream owns fd, and closedir closes it; until then fd still serves the
        // fstatat calls.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        while (const dirent* e = ::readdir(dir)) {
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            unsigned char type = e->d_type;
            struct stat st {};
            bool haveStat = false;
            // DT_DIR skips the stat, since a folder's own size is never added.
            if (type == DT_UNKNOWN || type == DT_REG || type == DT_LNK) {
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    ++totals->files; // vanished or unreadable: still an entry of the listing
                    continue;
                }
                haveStat = true;
                if (S_ISDIR(st.st_mode))
                    type = DT_DIR;
                else if (S_ISLNK(st.st_mode))
                    type = DT_LNK;
                else
                    type = DT_REG;
            }
            if (type == DT_DIR) {
                ++totals->folders;
                // The check avoids a double slash: "/" gives "/usr", "/home" gives "/home/a".
                pending.push_back(path + (path.back() == '/' ? "" : "/") + name);
            } else if (type == DT_LNK) {
                // Counted where it stands, never followed.
                struct stat target {};
                // Flags 0 follow the link, so a dangling one fails here and counts as a file.
                if (::fstatat(fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
                    ++totals->folders;
                else
                    ++totals->files;
            } else {
                ++totals->files;
                if (haveStat || ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    totals->bytes += std::uint64_t(st.st_size);
            }
        }
        ::closedir(dir);
        return 0;
    }
};

} // namespace

bool walkFolderTree(const QString& folder, FolderTotals* totals)
{
    if (!totals || folder.isEmpty())
        return false;
    Walker w{totals, {}, {}};
    const std::string root = QFile::encodeName(folder).toStdString();
    if (const int error = w.list(root, true)) {
        totals->error = error;
        return false;
    }
    while (!w.pending.empty()) {
        // Moved out before listing, because list() pushes onto the same vector and could
        // reallocate it under a reference.
        const std::string next = std::move(w.pending.back());
        w.pending.pop_back();
        if (w.list(next) != 0)
            ++totals->unreadable;
    }
    return true;
}

bool volumeCapacity(const QString& path, std::uint64_t* bytes)
{
    const QStorageInfo info(path);
    if (!info.isValid() || !info.isReady())
        return false;
    const qint64 total = info.bytesTotal();
    // A negative total means unknown and would turn into a huge unsigned number.
    if (total < 0)
        return false;
    *bytes = std::uint64_t(total);
    return true;
}

} // namespace glim::platform
