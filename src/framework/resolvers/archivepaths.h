#pragma once
// The vocabulary of archive entries: the archive suffixes, the "glim-archive" request text, the split of a plain path
// that runs through an archive, the checks of both parts and the reader of 7-Zip's technical listing.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

inline constexpr const char* kArchiveScheme = "glim-archive";
inline constexpr const char* kArchivePrefix = "glim-archive://";
inline constexpr const char* kArchiveEntryKey = "entry";
// Entries nested deeper than this are neither listed nor extracted: the listing's tree is walked recursively, and
// 7-Zip's own work on such a path grows with the depth.
inline constexpr int kMaxArchiveEntryDepth = 512;

struct ArchiveEntryUrl {
    QString archivePath;
    QString entryPath;
    QString error;

    bool isUsable() const { return error.isEmpty() && !archivePath.isEmpty() && !entryPath.isEmpty(); }
};

QStringList archiveSuffixList();
bool isArchiveSuffix(QStringView suffix);
QString buildArchiveEntryRequest(const QString& archivePath, const QString& entryPath);
ArchiveEntryUrl parseArchiveEntryFromNaturalPath(const QString& path);
bool normalizeArchiveSourcePath(QString& archivePath, QString* error = nullptr);
bool validateEntryPath(const QString& entryPath, QString* error = nullptr);
// The nesting depth of an entry path: its separators ("/" or "\\"), counting one in front when it has none there.
qsizetype archiveEntryDepth(QStringView entryPath);
bool isArchiveEntryDirectory(const QByteArray& listing, const QString& entryPath);
bool isFolderRecord(const QByteArray& record);
// Whether the entry's record says it is a symbolic link (a link target, or a Unix mode of type "l").
bool isArchiveEntryLink(const QByteArray& listing, const QString& entryPath);
// Whether the entry's record says its data is encrypted ("Encrypted = +").
bool isArchiveEntryEncrypted(const QByteArray& listing, const QString& entryPath);
// The entry's unpacked size as the listing gives it ("Size = "), -1 when it gives none. Some formats only claim it.
qint64 archiveEntrySize(const QByteArray& listing, const QString& entryPath);
// The entry's record in a technical listing (from its "Path" line up to the next record); empty when absent.
QByteArray findEntryRecord(const QByteArray& listing, const QString& entryPath);
