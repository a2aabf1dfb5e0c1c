/*
 * Splits a path at its first archive-suffixed component, checks the two halves, and reads facts
 * about one entry out of 7-Zip's text listing. On the path side, parseArchiveEntryFromNaturalPath
 * finds the split, then passes the archive half to normalizeArchiveSourcePath and the entry half
 * to validateEntryPath; a failure in either leaves both halves empty and an error text set. On the
 * listing side, the size, folder, link and encryption questions first cut out the entry's record
 * with findEntryRecord and then look for "Name = value" lines in it. The only state kept between
 * calls is the suffix set.
 */
#include "framework/resolvers/archivepaths.h"
#include "framework/resolvers/resolverslog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

QString cleanSeparators(const QString& path)
{
    // Backslashes are turned first, because cleanPath resolves ".." and doubled separators only
    // between separators it recognises: "a\..\b" becomes "a/../b" and then "b".
    QString p = path;
    p.replace(u'\\', u'/');
    return QDir::cleanPath(p);
}

// Absolute as the archive rules see it: rooted, a network path, or a Windows drive form.
bool isAbsoluteArchivePath(const QString& p)
{
    // The drive test looks only at the second character, so "C:/x" and "C:x" both count as
    // absolute.
    return p.startsWith(u'/') || (p.size() >= 2 && p.at(1) == u':');
}

QByteArray percentEncode(const QString& text)
{
    // Slashes, "?" and "=" are encoded too, so a path cannot be mistaken for the request's own
    // punctuation.
    return QByteArray(text.toUtf8()).toPercentEncoding();
}

} // namespace

QStringList archiveSuffixList()
{
    // Entries are lower case and without a dot. They are compared with the text after a name's
    // last dot, so "a.tar.gz" is recognised through "gz"; a compound suffix added here would not
    // match.
    return {"7z",   "apk",  "ar",  "arj",  "bz2",  "bzip2", "cab",   "chm",  "cpio", "cramfs",
            "dmg",  "ext",  "fat", "gpt",  "gz",   "gzip",  "hfs",   "ihex", "iso",  "lz",
            "lzh",  "lzma", "mbr", "msi",  "nsis", "ntfs",  "qcow2", "rar",  "rpm",  "squashfs",
            "tar",  "taz",  "tbz", "tbz2", "tgz",  "tlz",   "tpz",   "txz",  "tzst", "udf",
            "uefi", "vdi",  "vhd", "vmdk", "wim",  "xar",   "xz",    "z",    "zip",  "zst"};
}

bool isArchiveSuffix(QStringView suffix)
{
    if (suffix.isEmpty())
        return false;
    // Built once, on the first call with a suffix. Both sides are lowered, so "ZIP" matches "zip".
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const QString& x : archiveSuffixList())
            s.insert(x.toLower());
        return s;
    }();
    return set.contains(suffix.toString().toLower());
}

QString buildArchiveEntryRequest(const QString& archivePath, const QString& entryPath)
{
    return QLatin1String(kArchivePrefix) + QLatin1Char('/') + QString::fromLatin1(percentEncode(archivePath)) +
           QLatin1String("?entry=") + QString::fromLatin1(percentEncode(entryPath));
}

ArchiveEntryUrl parseArchiveEntryFromNaturalPath(const QString& path)
{
    ArchiveEntryUrl out;
    QString text = path;
    text.replace(u'\\', u'/');
    // The kind of root is noted before cleaning and splitting, since SkipEmptyParts drops leading
    // slashes and they have to be put back on the archive half.
    const bool network = text.startsWith(QLatin1String("//"));
    const bool rooted = !network && text.startsWith(u'/');
    const QString cleaned = QDir::cleanPath(text);
    if (cleaned.isEmpty()) {
        out.error = QStringLiteral("empty path");
        return out;
    }
    const QStringList parts = cleaned.split(u'/', Qt::SkipEmptyParts);
    // The last component is not tested, as an archive needs at least one component after it to be
    // the entry. The first match wins: "/data/a.zip/b.tar/c.txt" gives archive "/data/a.zip" and
    // entry "b.tar/c.txt". The test is on names alone, so a folder called "old.zip" matches as
    // well.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString& part = parts.at(i);
        const qsizetype dot = part.lastIndexOf(u'.');
        const QStringView suffix = dot < 0 ? QStringView() : QStringView(part).mid(dot + 1);
        if (!isArchiveSuffix(suffix))
            continue;
        out.archivePath = parts.mid(0, i + 1).join(u'/');
        if (network)
            out.archivePath.prepend(QLatin1String("//"));
        else if (rooted)
            out.archivePath.prepend(u'/');
        out.entryPath = parts.mid(i + 1).join(u'/');
        break;
    }
    if (out.archivePath.isEmpty()) {
        out.error = QStringLiteral("no archive extension found in path");
        GLIM_ERROR(lcShell) << out.error;
        return out;
    }
    if (!isAbsoluteArchivePath(out.archivePath)) {
        out.error = QStringLiteral("archive path is not absolute");
        GLIM_ERROR(lcShell) << out.error;
        out.archivePath.clear();
        out.entryPath.clear();
        return out;
    }
    // On failure this call has already cleared the archive half, so only the entry half is left to
    // clear.
    if (!normalizeArchiveSourcePath(out.archivePath, &out.error)) {
        out.entryPath.clear();
        GLIM_ERROR(lcShell) << "normalizeArchiveSourcePath failed";
        return out;
    }
    if (!validateEntryPath(out.entryPath, &out.error)) {
        out.archivePath.clear();
        GLIM_ERROR(lcShell) << "validateEntryPath failed";
        return out;
    }
    return out;
}

bool normalizeArchiveSourcePath(QString& archivePath, QString* error)
{
    QString cleaned = cleanSeparators(archivePath);
    // Network paths keep their two leading slashes and drive forms stay as written; both would be folded or taken
    // as relative by this platform's path functions.
    if (archivePath.startsWith(QLatin1String("//")) || archivePath.startsWith(QLatin1String("\\\\"))) {
        // cleanPath may have folded the leading pair to one slash; adding one back turns
        // "/server/share" into "//server/share".
        if (!cleaned.startsWith(QLatin1String("//")))
            cleaned.prepend(u'/');
        archivePath = cleaned;
        return true;
    }
    if (cleaned.size() >= 2 && cleaned.at(1) == u':') {
        archivePath = cleaned;
        return true;
    }
    if (isAbsoluteArchivePath(cleaned)) {
        archivePath = QFileInfo(cleaned).absoluteFilePath();
        return true;
    }
    if (error)
        *error = QStringLiteral("archive path is not absolute");
    archivePath.clear();
    return false;
}

qsizetype archiveEntryDepth(QStringView entryPath)
{
    // "a" counts 1, "a/b" counts 2 and "/a/b" also 2. A trailing separator counts as a level, so
    // "a/" is 2.
    qsizetype depth = 0;
    for (const QChar c : entryPath)
        depth += (c == u'/' || c == u'\\') ? 1 : 0;
    if (entryPath.isEmpty() || (entryPath.front() != u'/' && entryPath.front() != u'\\'))
        ++depth;
    return depth;
}

bool validateEntryPath(const QString& entryPath, QString* error)
{
    // Stores the text if the caller asked for one and returns false, so each check can refuse in
    // one statement.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (entryPath.isEmpty())
        return fail(QStringLiteral("entry path is empty"));
    // The checks work on a copy with forward slashes, so "..\x" is caught like "../x"; the
    // caller's string is left as it was.
    QString p = entryPath;
    p.replace(u'\\', u'/');
    if (p.startsWith(u'/'))
        return fail(QStringLiteral("entry path must not start with /"));
    if (p.size() >= 2 && p.at(1) == u':')
        return fail(QStringLiteral("entry path contains drive letter"));
    if (p.contains(QChar(u'\0')))
        return fail(QStringLiteral("entry path contains NUL"));
    if (archiveEntryDepth(p) > kMaxArchiveEntryDepth)
        return fail(QStringLiteral("entry path nested too deeply"));
    const QStringList parts = p.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        // One trailing slash is accepted, as in "docs/", which splits into "docs" and an empty
        // last part.
        if (part.isEmpty() && i == parts.size() - 1)
            return true;
        // Whole components are compared, so names such as "..a" or "a..b" pass.
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return fail(QStringLiteral("entry path contains invalid component: ") + part);
    }
    return true;
}

QByteArray findEntryRecord(const QByteArray& listing, const QString& entryPath)
{
    QString target = entryPath;
    target.replace(u'\\', u'/');
    // A folder asked for as "docs/" has to match a listed "docs".
    while (target.endsWith(u'/'))
        target.chop(1);

    static const QByteArray marker = "\nPath = ";
    qsizetype pos;
    // The marker begins with a newline, so a record on the listing's very first line needs its own
    // test.
    if (listing.startsWith("Path = "))
        pos = 0;
    else {
        pos = listing.indexOf(marker);
        if (pos < 0)
            return {};
        pos += 1; // start of the "Path = " line
    }
    while (pos >= 0) {
        // 7 is the length of "Path = ".
        const qsizetype valueStart = pos + 7;
        qsizetype lineEnd = listing.indexOf('\n', valueStart);
        if (lineEnd < 0)
            lineEnd = listing.size();
        QByteArray value = listing.mid(valueStart, lineEnd - valueStart);
        while (!value.isEmpty() && (value.endsWith('\r') || value.endsWith('\n') || value.endsWith(' ')))
            value.chop(1);
        QString path = QString::fromUtf8(value);
        path.replace(u'\\', u'/');
        // The search starts at the newline ending this line, not after it, because that newline
        // may itself begin the next marker.
        const qsizetype next = listing.indexOf(marker, lineEnd);
        // The comparison is exact, including case, and the first matching record wins when a path
        // is listed twice.
        if (path == target)
            return listing.mid(pos, (next < 0 ? listing.size() : next) - pos);
        pos = next < 0 ? -1 : next + 1;
    }
    return {};
}

bool isArchiveEntryDirectory(const QByteArray& listing, const QString& entryPath)
{
    const QByteArray record = findEntryRecord(listing, entryPath);
    return !record.isEmpty() && isFolderRecord(record);
}

bool isFolderRecord(const QByteArray& record)
{
    // Each text is matched from the start of a line, so a file named "Folder = +" is not taken for
    // a folder. Only the beginning has to match: "Attributes = D" also covers values with more
    // letters after the D.
    for (const char* line : {"Folder = +", "Folder = 1", "Attributes = D"}) {
        if (record.contains(QByteArray("\n") + line) || record.contains(QByteArray("\r\n") + line))
            return true;
    }
    return false;
}

qint64 archiveEntrySize(const QByteArray& listing, const QString& entryPath)
{
    const QByteArray record = findEntryRecord(listing, entryPath);
    // The leading newline keeps "Packed Size = " from matching.
    const qsizetype at = record.indexOf("\nSize = ");
    if (at < 0)
        return -1;
    qsizetype end = record.indexOf('\n', at + 1);
    if (end < 0)
        end = record.size();
    bool ok = false;
    // 8 is the length of "\nSize = ", and trimming drops a carriage return. An empty or
    // non-numeric value fails the conversion and yields -1, which keeps an unknown size apart from
    // a real 0.
    const qint64 size = record.mid(at + 8, end - at - 8).trimmed().toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

bool isArchiveEntryEncrypted(const QByteArray& listing, const QString& entryPath)
{
    // An entry that is not listed has an empty record and gives false, the same answer as an
    // unencrypted one.
    const QByteArray record = findEntryRecord(listing, entryPath);
    return record.contains("\nEncrypted = +");
}

namespace {

// The value of a "Name = value" line of a record, without its line end; empty when the record has none.
QByteArray recordValue(const QByteArray& record, const QByteArray& name)
{
    // Anchoring the name to a line start keeps it from matching inside another value or at the end
    // of a longer name.
    const QByteArray key = '\n' + name + " = ";
    const qsizetype at = record.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size();
    qsizetype end = record.indexOf('\n', start);
    if (end < 0)
        end = record.size();
    return record.mid(start, end - start).trimmed();
}

// A Unix mode as 7-Zip writes it ("lrwxrwxrwx"), of a symbolic link.
bool isLinkMode(const QByteArray& word)
{
    // Ten characters are the type letter plus nine permission letters.
    return word.size() == 10 && word.startsWith('l');
}

} // namespace

bool isArchiveEntryLink(const QByteArray& listing, const QString& entryPath)
{
    const QByteArray record = findEntryRecord(listing, entryPath);
    if (record.isEmpty())
        return false;
    // Either sign is enough; a "Symbolic Link" line with no value does not count as one.
    if (!recordValue(record, "Symbolic Link").isEmpty() || isLinkMode(recordValue(record, "Mode")))
        return true;
    // Windows attribute letters, then the Unix mode where the archive keeps one: "A lrwxrwxrwx".
    for (const QByteArray& word : recordValue(record, "Attributes").split(' ')) {
        if (isLinkMode(word))
            return true;
    }
    return false;
}
