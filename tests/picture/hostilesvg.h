#pragma once
// Drawings that take a renderer down: small recipes for the crafted files, so that nothing big is committed.
//   convolve(50): a filter matrix of 2,500 values, which librsvg 2.54's matrix code panics on (SIGSEGV);
//   longText(200000): one text element of that many characters, gigabytes of layout;
//   turbulence(): a rect under a turbulence of a million octaves, a rendering that does not end;
//   compressedComments(): a compressed drawing of a 250 MiB comment and a <use> of a data: address holding another
//   compressed drawing of a 250 MiB comment (about 0.6 MB on disk, half a gigabyte of text);
//   classesOnClasses(): a style rule of 80,000 classes and two elements of all of them (1.7 MB), billions of class
//   comparisons for whoever matches the rule naively;
//   holdingCompressed(mib): a drawing of a few hundred bytes whose <use> names a data: address of a compressed
//   drawing of a comment of that many MiB;
//   rectangles(n): n one-pixel rectangles (28 bytes each), more than a drawing may have past 100,000.

#include <QByteArray>

#include <utility>
#include <vector>

#include <zlib.h>

namespace hostilesvg {

// A gzip stream of the pieces one after another, each the given number of times, made without ever holding the
// whole text.
inline QByteArray gzipPieces(const std::vector<std::pair<QByteArray, int>>& pieces)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    char buffer[1 << 16];
    const auto feed = [&](const QByteArray& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (const auto& [bytes, times] : pieces) {
        for (int i = 0; i < times; ++i)
            feed(bytes, Z_NO_FLUSH);
    }
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

inline QByteArray compressedComments()
{
    const QByteArray head = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>";
    const QByteArray mebibyte(1 << 20, ' ');
    const QByteArray inner =
        gzipPieces({{head + "<g id='a'><!--", 1}, {mebibyte, 250}, {"--><rect width='9' height='9'/></g></svg>", 1}});
    return gzipPieces({{head + "<!--", 1},
                       {mebibyte, 250},
                       {"--><use href='data:image/svg+xml;base64," + inner.toBase64() + "#a'/></svg>", 1}});
}

inline QByteArray holdingCompressed(int mib)
{
    const QByteArray head = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>";
    const QByteArray inner = gzipPieces({{head + "<g id='a'><!--", 1},
                                         {QByteArray(1 << 20, ' '), mib},
                                         {"--><rect width='9' height='9'/></g></svg>", 1}});
    return head + "<use href='data:image/svg+xml;base64," + inner.toBase64() + "#a'/></svg>";
}

inline QByteArray rectangles(int n)
{
    return "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>" +
           QByteArray("<rect width='1' height='1'/>").repeated(n) + "</svg>";
}

inline QByteArray classesOnClasses()
{
    QByteArray selector, classes;
    for (int i = 0; i < 80000; ++i) {
        selector += ".c" + QByteArray::number(i);
        classes += " c" + QByteArray::number(i);
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><style>" + selector +
           " { fill: url(#p) }</style><defs><pattern id='p'><rect/></pattern></defs><rect width='9' height='9' "
           "class='" +
           classes + "'/><rect width='9' height='9' class='" + classes + "'/></svg>";
}

inline QByteArray convolve(int order)
{
    QByteArray kernel;
    for (int i = 0; i < order * order; ++i)
        kernel += i ? " 1" : "1";
    return "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><filter id='f'><feConvolveMatrix order='" +
           QByteArray::number(order) + "' kernelMatrix='" + kernel +
           "'/></filter><rect width='64' height='64' fill='#3080ff' filter='url(#f)'/></svg>";
}

inline QByteArray longText(int characters)
{
    QByteArray text;
    text.reserve(characters);
    while (text.size() < characters)
        text += "lorem ipsum ";
    text.truncate(characters);
    return "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='40'><text x='0' y='20'>" + text +
           "</text></svg>";
}

inline QByteArray turbulence()
{
    return "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><filter id='t'>"
           "<feTurbulence baseFrequency='0.05' numOctaves='1000000'/></filter>"
           "<rect width='100' height='100' filter='url(#t)'/></svg>";
}

} // namespace hostilesvg
