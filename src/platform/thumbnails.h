#pragma once
// Shell thumbnails from the freedesktop thumbnailers (the *.thumbnailer entries under $XDG_DATA_DIRS/thumbnailers):
// the registry hive answers a suffix's thumbnail-provider key from them, and a fetch runs the entry's program. A run
// is bounded: argv only (never a shell), its own process group killed at the deadline or when the caller cancels, and
// an output file larger than the bound is refused. Safe to call from any thread.

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>

namespace glim::platform {

// The class id under which HKCR answers "<.suffix>\ShellEx\{e357fccd-…}" for suffixes with a thumbnailer.
extern const char* const kFreedesktopThumbnailProviderClsid;

// Whether a thumbnailer takes the MIME type (or one of its parents).
bool hasThumbnailer(const QString& mimeType);

// Dotted suffixes (".png") of every MIME type that a thumbnailer takes, from the MIME database's glob patterns;
// sorted, each once.
QStringList thumbnailerSuffixes();

// Starts working out that list on a thread of its own (it reads the MIME database and every entry), so that the next
// call only waits for what is left. Nothing happens when the folders were replaced or a list is on its way already.
void prefetchThumbnailerSuffixes();

struct ThumbnailLimits {
    int timeoutMs = 5000;
    qint64 maxOutputBytes = 32 * 1024 * 1024;
    // Address space of the thumbnailer process (RLIMIT_AS, with few malloc arenas so that the figure means memory),
    // and processor time (RLIMIT_CPU, from timeoutMs): a hostile picture makes it fail, not take gigabytes.
    qint64 maxAddressSpace = 512ll * 1024 * 1024;
    // A picture whose header (or WebP canvas) claims more pixels is not handed to a thumbnailer at all: decoded at
    // four bytes a pixel it would not fit in that address space.
    qint64 maxSourcePixels = 67108864;
};

// A thumbnail of the file of at most size × size pixels (never enlarged), or null: no thumbnailer, a picture too large
// by its header, the program failed, ran out of time, wrote too much or nothing readable, or *cancel was set
// (checked while the program runs).
QImage fetchThumbnail(const QString& path, int size, const std::atomic_bool* cancel,
                      const ThumbnailLimits& limits = {});

// Replaces where thumbnailer entries are read from (tests); empty restores $XDG_DATA_DIRS.
void setThumbnailerFolders(const QStringList& folders);

} // namespace glim::platform
