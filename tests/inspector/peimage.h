#pragma once
// Builds small made-up Windows images (PE32+) with a version resource, for the reader's tests.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <utility>

namespace peimage {

inline void put16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
inline void put32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}
inline void pad4(QByteArray& b)
{
    while (b.size() % 4)
        b.append('\0');
}
inline QByteArray wide(const QString& s)
{
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append(2, '\0');
    return out;
}

// One node of the version tree; valueLength in the unit of its type (UTF-16 units for text).
inline QByteArray node(const QString& key, const QByteArray& value, quint16 valueLength, quint16 type,
                       const QList<QByteArray>& children = {})
{
    QByteArray b(6, '\0');
    b.append(wide(key));
    pad4(b);
    b.append(value);
    for (const QByteArray& c : children) {
        pad4(b);
        b.append(c);
    }
    put16(b, 0, quint16(b.size()));
    put16(b, 2, valueLength);
    put16(b, 4, type);
    return b;
}

inline QByteArray stringNode(const QString& key, const QString& value)
{
    return node(key, wide(value), quint16(value.size() + 1), 1);
}

using Strings = QList<std::pair<QString, QString>>;

// VS_VERSIONINFO with string tables (table name, strings) and translation pairs.
inline QByteArray versionBlock(const QList<std::pair<QString, Strings>>& tables,
                               const QList<std::pair<quint16, quint16>>& translations)
{
    QList<QByteArray> tableNodes;
    for (const auto& [name, strings] : tables) {
        QList<QByteArray> items;
        for (const auto& [k, v] : strings)
            items.append(stringNode(k, v));
        tableNodes.append(node(name, {}, 0, 1, items));
    }
    QByteArray fixed(52, '\0');
    put32(fixed, 0, 0xFEEF04BD);
    QByteArray trans;
    for (const auto& [lang, cp] : translations) {
        QByteArray pair(4, '\0');
        put16(pair, 0, lang);
        put16(pair, 2, cp);
        trans.append(pair);
    }
    QList<QByteArray> children{node(QStringLiteral("StringFileInfo"), {}, 0, 1, tableNodes)};
    if (!translations.isEmpty())
        children.append(node(QStringLiteral("VarFileInfo"), {}, 0, 1,
                             {node(QStringLiteral("Translation"), trans, quint16(trans.size()), 0)}));
    return node(QStringLiteral("VS_VERSION_INFO"), fixed, 52, 0, children);
}

// A PE32+ image whose one section ".rsrc" holds a resource tree with the block as RT_VERSION 1, language 0x409.
inline QByteArray image(const QByteArray& block)
{
    QByteArray rsrc(0x58, '\0');
    auto dir = [&](int at, quint32 id, quint32 offset) {
        put16(rsrc, at + 14, 1);
        put32(rsrc, at + 16, id);
        put32(rsrc, at + 20, offset);
    };
    dir(0x00, 16, 0x80000000u | 0x18);
    dir(0x18, 1, 0x80000000u | 0x30);
    dir(0x30, 0x409, 0x48);
    put32(rsrc, 0x48, 0x1000 + 0x58);
    put32(rsrc, 0x4C, quint32(block.size()));
    rsrc.append(block);
    while (rsrc.size() % 0x200)
        rsrc.append('\0');

    QByteArray img(0x200, '\0');
    img[0] = 'M';
    img[1] = 'Z';
    put32(img, 0x3C, 0x40);
    img.replace(0x40, 4, QByteArray("PE\0\0", 4));
    const int coff = 0x44;
    put16(img, coff + 0, 0x8664);
    put16(img, coff + 2, 1);
    put16(img, coff + 16, 240);
    put16(img, coff + 18, 0x22);
    const int opt = coff + 20;
    put16(img, opt, 0x20b);
    put32(img, opt + 108, 16);
    put32(img, opt + 112 + 16, 0x1000);
    put32(img, opt + 112 + 20, quint32(rsrc.size()));
    const int sec = opt + 240;
    img.replace(sec, 5, QByteArray(".rsrc"));
    put32(img, sec + 8, quint32(rsrc.size()));
    put32(img, sec + 12, 0x1000);
    put32(img, sec + 16, quint32(rsrc.size()));
    put32(img, sec + 20, 0x200);
    img.append(rsrc);
    return img;
}

inline QByteArray sampleImage()
{
    return image(versionBlock({{QStringLiteral("040904b0"),
                                {{QStringLiteral("CompanyName"), QStringLiteral("Tovak Test")},
                                 {QStringLiteral("FileVersion"), QStringLiteral(" 1.2.3.4 ")},
                                 {QStringLiteral("ProductName"), QStringLiteral("Glim Fixture")},
                                 {QStringLiteral("Comments"), QStringLiteral("made up")}}}},
                              {{0x0409, 0x04b0}}));
}

} // namespace peimage
