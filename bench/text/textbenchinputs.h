#pragma once
// The inputs of the text benchmarks: 1 GiB files written once and kept in the page cache.

#include <QByteArray>
#include <QString>

namespace textbench {

inline constexpr qint64 kGiB = qint64(1) << 30;
// The rare hit of the log, about every 12 MB of its UTF-8 copy.
inline constexpr const char* kNeedle = "needle-in-the-haystack";
// The rare hit of the real text, one line in each copy of it, as a user types it: ignoring case, its "s" and "k"
// also match U+017F and U+212A. The same hits without either letter, for comparison.
inline constexpr const char* kRealNeedle = "NEEDLE-IN-THE-HAYSTACK";
inline constexpr const char* kRealNeedleWithoutSK = "NEEDLE-IN-THE-HAY";

// A generated log of 60-byte lines, UTF-8 or UTF-16LE with its byte-order mark, written 4 MiB at a time: the system
// keeps it in large blocks, as it keeps a file just copied or downloaded.
bool generateLog(const QString& path, bool utf16);
// 1 GiB of real text (the licence and copyright texts under /usr/share, repeated, with one line holding kRealNeedle
// in the middle of each copy), UTF-8 and UTF-16LE. Picks the
// search's needles, a word in about one line per copy and a common one; writes the files only when `write`, 4 KiB at
// a time in no order: the system keeps them in 4 KiB pages spread over its memory, as it keeps a file that has long
// been in the page cache.
bool generateReal(const QString& path8, const QString& path16, QByteArray& rareWord, QByteArray& commonWord,
                  bool write = true);
// The UTF-8 real text alone at another size (a multiple of 4 KiB), written the same way.
bool writeRealText(const QString& path, qint64 bytes);
// Reads the file once so that it is cached.
void warmCache(const QString& path);
// The share (percent) of the file's first 64 MiB that the system keeps in 4 KiB pages; -1 when it can't tell (the
// page flags need the administrator's rights).
double smallPageShare(const QString& path);

} // namespace textbench
