/*
 * Finds the version resource in a PE image and decodes its strings and translations, without
 * loading the image as code. parseImage checks the headers, collects the sections and has
 * findVersionEntry walk the resource directory; rvaToOffset turns the addresses found into file
 * offsets, and parseBlock reads the version tree from there. All reads go through Span, so
 * truncated or inconsistent input ends in an empty or partial result. A bare version block can
 * enter directly at parseBlock.
 */
#include "utilities/peversion/peversionreader.h"

#include <QFile>
#include <QFileInfo>

namespace glim_util::pe {
namespace {

// A bounds-checked view of bytes; every read fails softly outside [0, size).
class Span {
public:
    Span(const uchar* data, qint64 size) : m_data(data), m_size(size) {}
    qint64 size() const { return m_size; }
    Span sub(qint64 offset, qint64 length) const
    {
        // A range that doesn't fit gives an empty view, on which every later read fails.
        return has(offset, length) ? Span(m_data + offset, length) : Span(m_data, 0);
    }
    bool has(qint64 offset, qint64 length) const
    {
        // Subtracting from the size, once offset is known to be within it, avoids the overflow
        // that offset + length could cause.
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }
    std::optional<quint16> u16(qint64 offset) const
    {
        if (!has(offset, 2))
            return std::nullopt;
        return quint16(m_data[offset] | (m_data[offset + 1] << 8));
    }
    std::optional<quint32> u32(qint64 offset) const
    {
        if (!has(offset, 4))
            return std::nullopt;
        return quint32(m_data[offset]) | (quint32(m_data[offset + 1]) << 8) | (quint32(m_data[offset + 2]) << 16) |
               (quint32(m_data[offset + 3]) << 24);
    }
    // A NUL-terminated UTF-16 string starting at offset and ending before limit; length in bytes including the NUL.
    std::optional<std::pair<QString, qint64>> wstr(qint64 offset, qint64 limit) const
    {
        // limit is a position in the view, not a length. The returned length includes the NUL:
        // "AB" gives 6.
        limit = qMin(limit, m_size);
        QString s;
        for (qint64 p = offset; p + 2 <= limit; p += 2) {
            const quint16 c = quint16(m_data[p] | (m_data[p + 1] << 8));
            if (c == 0)
                return std::make_pair(s, p + 2 - offset);
            s.append(QChar(c));
        }
        return std::nullopt;
    }

private:
    const uchar* m_data;
    qint64 m_size;
};

qint64 align4(qint64 v)
{
    // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8. Offsets count from the start of the
    // view, so a version block must begin at offset 0 of its Span.
    return (v + 3) & ~qint64(3);
}

// A section's place in memory (va, vsize) and in the file (rawPtr, rawSize). parseImage fills it
// by position, so the field order matters.
struct Section {
    quint32 va = 0;
    quint32 vsize = 0;
    quint32 rawSize = 0;
    quint32 rawPtr = 0;
};

// With va 0x1000, rawPtr 0x400 and rawSize 0x200, the address 0x1010 maps to offset 0x410. The
// first section that covers the address decides.
std::optional<qint64> rvaToOffset(const QList<Section>& sections, quint32 rva, const Span& s)
{
    for (const Section& sec : sections) {
        const quint64 extent = qMax(sec.vsize, sec.rawSize);
        if (rva >= sec.va && quint64(rva) < quint64(sec.va) + extent) {
            const quint64 delta = rva - sec.va;
            // Inside the section in memory but past its stored bytes: there is nothing in the file
            // to read.
            if (delta >= sec.rawSize)
                return std::nullopt;
            const quint64 off = quint64(sec.rawPtr) + delta;
            if (off >= quint64(s.size()))
                return std::nullopt;
            return qint64(off);
        }
    }
    return std::nullopt;
}

// One node of the version tree: wLength, wValueLength, wType, key, value, children.
struct Node {
    QString key;
    qint64 valueOffset = 0;
    qint64 valueBytes = 0;
    bool textValue = false;
    qint64 childrenBegin = 0;
    qint64 end = 0;
};

std::optional<Node> readNode(const Span& s, qint64 offset, qint64 limit)
{
    const auto length = s.u16(offset);
    const auto valueLength = s.u16(offset + 2);
    const auto type = s.u16(offset + 4);
    // The three header words take 6 bytes; a smaller length, zero included, would not move the
    // reader forward.
    if (!length || !valueLength || !type || *length < 6)
        return std::nullopt;
    Node n;
    n.end = offset + *length;
    if (n.end > limit || n.end > s.size())
        return std::nullopt;
    const auto key = s.wstr(offset + 6, n.end);
    if (!key)
        return std::nullopt;
    n.key = key->first;
    n.textValue = *type == 1;
    n.valueOffset = align4(offset + 6 + key->second);
    // Text values count UTF-16 units, binary values bytes; clip to the node either way.
    const qint64 wanted = n.textValue ? qint64(*valueLength) * 2 : qint64(*valueLength);
    n.valueBytes = qBound<qint64>(0, qMin(wanted, n.end - n.valueOffset), n.end);
    // Alignment can push the value past the end of a node that has none: a key ending at 38 puts
    // the value at 40. childrenBegin then lies past the end too, and children() finds nothing.
    if (n.valueOffset > n.end)
        n.valueBytes = 0;
    n.childrenBegin = align4(n.valueOffset + n.valueBytes);
    return n;
}

// Children of a node, in order; stops at the first malformed one.
QList<Node> children(const Span& s, const Node& parent, int& budget)
{
    QList<Node> list;
    qint64 p = parent.childrenBegin;
    while (p + 6 <= parent.end && budget > 0) {
        const auto n = readNode(s, p, parent.end);
        if (!n)
            break;
        --budget;
        list.append(*n);
        const qint64 next = align4(n->end);
        if (next <= p)
            break;
        p = next;
    }
    return list;
}

VersionResource parseBlock(const Span& s)
{
    VersionResource out;
    const auto root = readNode(s, 0, s.size());
    if (!root || root->key != QLatin1String("VS_VERSION_INFO"))
        return out;
    int budget = maxVersionNodes;
    for (const Node& child : children(s, *root, budget)) {
        if (child.key == QLatin1String("StringFileInfo")) {
            for (const Node& table : children(s, child, budget)) {
                // Tables with the same key merge into one map, and a repeated string key keeps its
                // last value.
                QMap<QString, QString>& strings = out.tables[table.key];
                for (const Node& str : children(s, table, budget)) {
                    QString value;
                    for (qint64 p = str.valueOffset; p + 2 <= str.valueOffset + str.valueBytes; p += 2) {
                        // Dereferenced without a test because readNode has clipped the value to
                        // its node, which lies within the view.
                        const quint16 c = *s.u16(p);
                        if (c == 0)
                            break;
                        value.append(QChar(c));
                    }
                    strings.insert(str.key, value);
                }
            }
        } else if (child.key == QLatin1String("VarFileInfo")) {
            for (const Node& var : children(s, child, budget)) {
                if (var.key != QLatin1String("Translation"))
                    continue;
                // Each translation is two words, language then code page: the bytes 09 04 B0 04
                // give 0x0409 and 0x04B0. A remainder under 4 bytes is ignored.
                for (qint64 p = var.valueOffset; p + 4 <= var.valueOffset + var.valueBytes; p += 4)
                    out.translations.append({*s.u16(p), *s.u16(p + 2)});
            }
        }
    }
    return out;
}

// The data entry of the first version resource (type 16, first name, first language).
std::optional<std::pair<quint32, quint32>> findVersionEntry(const Span& s, qint64 root)
{
    qint64 dir = root;
    // The levels are type, name and language. Entries of 8 bytes follow a 16-byte directory
    // header, and the last two levels take their first entry.
    for (int level = 0; level < 3; ++level) {
        const auto named = s.u16(dir + 12);
        const auto ids = s.u16(dir + 14);
        if (!named || !ids)
            return std::nullopt;
        const int count = qMin(int(*named) + int(*ids), maxResourceEntries);
        std::optional<quint32> chosen;
        for (int i = 0; i < count; ++i) {
            const qint64 e = dir + 16 + qint64(i) * 8;
            const auto name = s.u32(e);
            const auto data = s.u32(e + 4);
            if (!name || !data)
                return std::nullopt;
            // The high bit marks an entry identified by a name instead of a number, which can't be
            // the type looked for.
            if (level == 0 && ((*name & 0x80000000u) || *name != 16))
                continue;
            chosen = *data;
            break;
        }
        if (!chosen)
            return std::nullopt;
        const bool isDir = *chosen & 0x80000000u;
        // Offsets in the directory count from the resource root, not from the current directory;
        // the high bit only says that the target is another directory.
        const qint64 target = root + qint64(*chosen & 0x7FFFFFFFu);
        if (level < 2) {
            if (!isDir || target == dir)
                return std::nullopt;
            dir = target;
            continue;
        }
        if (isDir)
            return std::nullopt;
        const auto rva = s.u32(target);
        const auto size = s.u32(target + 4);
        if (!rva || !size)
            return std::nullopt;
        return std::make_pair(*rva, *size);
    }
    return std::nullopt;
}

VersionResource parseImage(const Span& s)
{
    if (s.size() < 64 || s.u16(0) != quint16(0x5A4D))
        return {};
    const auto lfanew = s.u32(0x3C);
    // The 24 bytes are the signature (4) and the COFF header (20), which is why the two COFF
    // fields below are dereferenced untested.
    if (!lfanew || !s.has(*lfanew, 24) || s.u32(*lfanew) != quint32(0x00004550))
        return {};
    const qint64 coff = qint64(*lfanew) + 4;
    const quint16 sectionCount = *s.u16(coff + 2);
    const quint16 optSize = *s.u16(coff + 16);
    const qint64 opt = coff + 20;
    const auto magic = s.u16(opt);
    if (!magic)
        return {};
    qint64 countAt = 0;
    qint64 dirsAt = 0;
    // PE32 and PE32+ differ in field widths, which puts the directory count and the directories 16
    // bytes later in the second.
    if (*magic == 0x10b) {
        countAt = opt + 92;
        dirsAt = opt + 96;
    } else if (*magic == 0x20b) {
        countAt = opt + 108;
        dirsAt = opt + 112;
    } else {
        return {};
    }
    const auto dirCount = s.u32(countAt);
    // The resource directory is the third entry, at index 2, so three entries of 8 bytes must fit
    // in the declared optional header.
    if (!dirCount || *dirCount < 3 || dirsAt + 3 * 8 > opt + optSize)
        return {};
    const auto resRva = s.u32(dirsAt + 2 * 8);
    if (!resRva || *resRva == 0)
        return {};
    QList<Section> sections;
    // The section table starts after the declared size of the optional header, not after the
    // fields read here.
    const qint64 table = opt + optSize;
    for (int i = 0; i < qMin<int>(sectionCount, 96); ++i) {
        const qint64 h = table + qint64(i) * 40;
        if (!s.has(h, 40))
            break;
        sections.append({*s.u32(h + 12), *s.u32(h + 8), *s.u32(h + 16), *s.u32(h + 20)});
    }
    const auto root = rvaToOffset(sections, *resRva, s);
    if (!root)
        return {};
    const auto entry = findVersionEntry(s, *root);
    if (!entry)
        return {};
    const auto data = rvaToOffset(sections, entry->first, s);
    if (!data)
        return {};
    // A resource size running past the end of the file is cut to what is there; sub() would
    // otherwise return an empty view.
    const qint64 length = qMin<qint64>(entry->second, s.size() - *data);
    return parseBlock(s.sub(*data, length));
}

} // namespace

std::optional<QString> VersionResource::query(const QString& table, const QString& key) const
{
    // Table names match in any case ("040904b0" finds "040904B0"), string keys only exactly.
    // Tables differing only in case are separate, so the search goes on when one lacks the key.
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        if (it.key().compare(table, Qt::CaseInsensitive) != 0)
            continue;
        const auto value = it.value().constFind(key);
        if (value != it.value().cend())
            return *value;
    }
    return std::nullopt;
}

VersionResource parseVersionResource(const QByteArray& image)
{
    return parseImage(Span(reinterpret_cast<const uchar*>(image.constData()), image.size()));
}

VersionResource parseVersionInfoBlock(const QByteArray& block)
{
    return parseBlock(Span(reinterpret_cast<const uchar*>(block.constData()), block.size()));
}

VersionResource readVersionResource(const QString& path)
{
    // Only regular files: opening a pipe or a device would block or never end.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 || file.size() > maxImageBytes)
        return {};
    // Mapped, so only the pages the headers and the resource point at are read from disk.
    if (uchar* mapped = file.map(0, file.size())) {
        // The result holds its own copies of the strings, so it stays valid after the unmapping.
        VersionResource r = parseImage(Span(mapped, file.size()));
        file.unmap(mapped);
        return r;
    }
    // Mapping can fail where reading works; the whole file is then read, bounded by the size test
    // above.
    return parseVersionResource(file.readAll());
}

} // namespace glim_util::pe
