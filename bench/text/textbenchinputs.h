#pragma once
// The inputs of the text benchmarks: 1 GiB files written once and kept in the page cache.

#include <QByteArray>
#include <QString>

namespace textbench {

inline constexpr qint64 kGiB = qint64(1) << 30;
// The rare hit of the log, about every 12 MB of its UTF-8 copy.
inline constexpr const char* kNeedle = "needle-in-the-haystack";

// A generated log of 60-byte lines, UTF-8 or UTF-16LE with its byte-order mark.
bool generateLog(const QString& path, bool utf16);
// 1 GiB of real text (the licence and copyright texts under /usr/share, repeated), UTF-8 and UTF-16LE. Picks the
// search's needles, a word in about one line per copy and a common one; writes the files only when `write`.
bool generateReal(const QString& path8, const QString& path16, QByteArray& rareWord, QByteArray& commonWord,
                  bool write = true);
// Reads the file once so that it is cached.
void warmCache(const QString& path);

} // namespace textbench
