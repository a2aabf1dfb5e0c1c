// The listing rules of the plug-in ZIP reader: entry names, the technical listing and what it may hold.
#include "plugins/pluginzipreader.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace glim_plugin {

namespace {

bool isModeWord(QStringView word)
{
    // Type letter, then read, write and execute (with set-id and sticky forms) for owner, group and others.
    static constexpr const char* kAllowed[10] = {"-dlpscb", "-r", "-w", "-xsS", "-r", "-w", "-xsS", "-r", "-w", "-xtT"};
    if (word.size() != 10)
        return false;
    for (int i = 0; i < 10; ++i) {
        const char16_t c = word.at(i).unicode();
        if (c > 0x7f || !std::strchr(kAllowed[i], char(c)) || c == 0)
            return false;
    }
    return true;
}

// A POSIX mode word as 7-Zip prints it in "Attributes" ("-rw-r--r--", "lrwxrwxrwx"): its type letter, else 0.
QChar posixTypeOf(QStringView attributes)
{
    for (const QStringView word : attributes.tokenize(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (isModeWord(word))
            return word.at(0);
    return QChar();
}

bool isForbiddenCharacter(QChar c)
{
    switch (c.unicode()) {
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

// UTF-8 takes at most three bytes for a UTF-16 unit: only a text that could pass the bound is encoded to tell.
bool longerInUtf8(const QString& text, qsizetype limit)
{
    return text.size() * 3 > limit && text.toUtf8().size() > limit;
}

} // namespace

bool PluginZipReader::isReservedComponent(const QString& segment)
{
    if (segment.isEmpty() || segment.endsWith(QLatin1Char('.')) || segment.endsWith(QLatin1Char(' ')))
        return true;
    const qsizetype dot = segment.indexOf(QLatin1Char('.'));
    const QStringView head = QStringView(segment).left(dot < 0 ? segment.size() : dot);
    // Every device name has three to six letters, and case folding keeps a text's length.
    if (head.size() < 3 || head.size() > 6)
        return false;
    const QString stem = head.toString().toCaseFolded();
    static const QSet<QString> devices = [] {
        QSet<QString> s{QStringLiteral("con"), QStringLiteral("prn"), QStringLiteral("aux"), QStringLiteral("nul"),
                        QStringLiteral("clock$")};
        for (int i = 1; i <= 9; ++i) {
            s.insert(QStringLiteral("com%1").arg(i));
            s.insert(QStringLiteral("lpt%1").arg(i));
        }
        return s;
    }();
    return devices.contains(stem);
}

bool PluginZipReader::validateEntryName(const QString& name, QString* relativePath, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (name.isEmpty() || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
        return fail(QStringLiteral("ZIP entry has an invalid name."));
    QString normalized = name;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (normalized.startsWith(QLatin1String("./")))
        normalized.remove(0, 2);
    const bool drive = normalized.size() >= 2 && normalized.at(1) == QLatin1Char(':') &&
                       normalized.at(0).unicode() < 0x80 && normalized.at(0).isLetter();
    if (normalized.startsWith(QLatin1Char('/')) || drive)
        return fail(QStringLiteral("ZIP entry is absolute: %1").arg(name));
    const QStringList segments = normalized.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return fail(QStringLiteral("ZIP entry has an empty path."));
    const bool longSegment = std::any_of(segments.cbegin(), segments.cend(),
                                         [](const QString& s) { return longerInUtf8(s, kMaxSegmentBytes); });
    const QString joined = segments.join(QLatin1Char('/'));
    if (segments.size() > kMaxEntryDepth || longSegment || longerInUtf8(joined, kMaxEntryPathBytes))
        return fail(QStringLiteral("ZIP entry path is too deep or too long: %1")
                        .arg(name.size() > 120 ? name.left(120) + QStringLiteral("...") : name));
    for (const QString& s : segments) {
        if (s == QLatin1String(".") || s == QLatin1String("..") ||
            std::any_of(s.cbegin(), s.cend(), isForbiddenCharacter) || isReservedComponent(s))
            return fail(QStringLiteral("ZIP entry contains an unsafe path component: %1").arg(name));
    }
    if (relativePath)
        *relativePath = joined;
    return true;
}

bool PluginZipReader::parseInventory(const QByteArray& listing, ZipInventory* inventory, QString* error)
{
    ZipInventory out;
    if (inventory)
        *inventory = {};
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    struct Pending {
        QString path;
        quint64 size = 0;
        bool sizeValid = false;
        bool folder = false;
        std::optional<quint32> crc;
    } pending;
    QSet<QString> folded;
    quint64 total = 0;
    QString refusal;
    auto commit = [&]() -> bool {
        if (pending.path.isEmpty())
            return true;
        QString relative;
        if (!validateEntryName(pending.path, &relative, &refusal))
            return false;
        const QString key = relative.toCaseFolded();
        if (folded.contains(key)) {
            refusal = QStringLiteral("Duplicate ZIP destination: %1").arg(relative);
            return false;
        }
        if (out.entries.size() >= kMaxEntries) {
            refusal = QStringLiteral("ZIP archive contains too many entries.");
            return false;
        }
        folded.insert(key);
        ZipEntry e;
        e.archivePath = pending.path;
        e.relativePath = relative;
        e.size = pending.sizeValid ? pending.size : 0;
        e.isDirectory = pending.folder || pending.path.endsWith(QLatin1Char('/'));
        e.crc = pending.crc;
        if (!e.isDirectory) {
            if (e.size > kMaxEntryBytes) {
                refusal = QStringLiteral("ZIP entry exceeds maximum allowed size: %1").arg(relative);
                return false;
            }
            total += e.size;
            if (total > kMaxTotalBytes) {
                refusal = QStringLiteral("ZIP archive exceeds maximum allowed total size.");
                return false;
            }
        }
        out.entries << e;
        pending = Pending();
        return true;
    };

    const QString text = QString::fromUtf8(listing);
    bool started = false;
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        const bool last = end < 0;
        if (last)
            end = text.size();
        QStringView line = QStringView(text).mid(from, end - from);
        from = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!started) {
            started = line.startsWith(QLatin1String("----------"));
        } else if (line.isEmpty()) {
            if (!commit())
                return fail(refusal);
        } else {
            const qsizetype eq = line.indexOf(QLatin1String(" = "));
            if (eq >= 0) {
                const QStringView key = line.left(eq);
                const QStringView value = line.mid(eq + 3);
                if (key == QLatin1String("Path")) {
                    if (!commit())
                        return fail(refusal);
                    pending.path = value.toString();
                } else if (key == QLatin1String("Size")) {
                    bool ok = false;
                    const quint64 n = value.toULongLong(&ok);
                    pending.sizeValid = ok;
                    pending.size = ok ? n : 0;
                } else if (key == QLatin1String("Attributes")) {
                    const QChar type = posixTypeOf(value);
                    if (value.contains(QLatin1Char('L')) || type == QLatin1Char('l'))
                        return fail(QStringLiteral("ZIP link entries (symlinks or reparse points) are not supported."));
                    if (type == QLatin1Char('p') || type == QLatin1Char('s') || type == QLatin1Char('c') ||
                        type == QLatin1Char('b'))
                        return fail(QStringLiteral("ZIP special file entries (FIFOs, sockets or devices) are not "
                                                   "supported."));
                    if (value.contains(QLatin1Char('D')) || type == QLatin1Char('d'))
                        pending.folder = true;
                } else if (key == QLatin1String("CRC")) {
                    bool ok = false;
                    const uint crc = value.toUInt(&ok, 16);
                    pending.crc = ok && value.size() == 8 ? std::optional<quint32>(crc) : std::nullopt;
                } else if (key == QLatin1String("Folder")) {
                    if (value.trimmed() == QLatin1String("+"))
                        pending.folder = true;
                } else if (key == QLatin1String("Encrypted")) {
                    if (value == QLatin1String("+"))
                        return fail(QStringLiteral("Encrypted ZIP entries are not supported."));
                } else if (key == QLatin1String("Method") || key == QLatin1String("Host OS")) {
                    if (value.contains(QLatin1String("link"), Qt::CaseInsensitive))
                        return fail(QStringLiteral("ZIP link entries are not supported."));
                } else if (key == QLatin1String("Link") || key == QLatin1String("SymLink") ||
                           key == QLatin1String("HardLink")) {
                    return fail(QStringLiteral("ZIP link entries (symlinks or reparse points) are not supported."));
                }
            }
        }
        if (last)
            break;
    }
    if (!commit())
        return fail(refusal);
    if (out.entries.isEmpty())
        return fail(QStringLiteral("ZIP archive contains no entries."));

    int manifest = -1;
    for (int i = 0; i < out.entries.size(); ++i) {
        const ZipEntry& e = out.entries.at(i);
        if (e.isDirectory ||
            e.relativePath.section(QLatin1Char('/'), -1).compare(QLatin1String("plugin.json"), Qt::CaseInsensitive))
            continue;
        if (manifest >= 0)
            return fail(QStringLiteral("ZIP archive contains multiple plugin manifests."));
        if (e.size > quint64(kMaxManifestBytes))
            return fail(QStringLiteral("Plugin manifest exceeds maximum allowed size (4 MiB)."));
        manifest = i;
    }
    if (manifest < 0)
        return fail(QStringLiteral("ZIP archive does not contain plugin.json."));
    out.manifestPath = out.entries.at(manifest).relativePath;
    const QStringList parts = out.manifestPath.split(QLatin1Char('/'));
    if (parts.size() > 1) {
        out.rootFolder = parts.first();
        for (const ZipEntry& e : std::as_const(out.entries)) {
            // relativePath has no empty segment: no "/" means one segment.
            const qsizetype slash = e.relativePath.indexOf(QLatin1Char('/'));
            const QStringView first = QStringView(e.relativePath).left(slash < 0 ? e.relativePath.size() : slash);
            const bool inside = slash < 0 ? (e.isDirectory && first == out.rootFolder) : first == out.rootFolder;
            if (!inside)
                return fail(QStringLiteral("ZIP archive has an ambiguous package root."));
        }
    }
    if (inventory)
        *inventory = out;
    return true;
}

QString PluginZipReader::listingErrorText(const QByteArray& listing, int exitCode)
{
    constexpr int kMaxLines = 4;
    constexpr int kMaxLineLength = 200;
    QStringList reasons;
    bool inErrors = false;
    // Only the archive's header is looked at: its block ends at the first "----------" line.
    for (const QByteArray& raw : listing.left(64 * 1024).split('\n')) {
        const QString line = QString::fromLocal8Bit(raw).trimmed();
        if (line.startsWith(QLatin1String("----------")))
            break;
        if (line == QLatin1String("ERRORS:")) {
            inErrors = true;
            continue;
        }
        if (!inErrors)
            continue;
        if (line.isEmpty() || line.contains(QLatin1String(" = ")) || reasons.size() == kMaxLines)
            break;
        reasons << line.left(kMaxLineLength);
    }
    if (!reasons.isEmpty())
        return reasons.join(QLatin1String("; "));
    return QStringLiteral("7-Zip ended with exit code %1").arg(exitCode);
}

} // namespace glim_plugin
