#pragma once
// What the drawing render helper reads on its standard input, the request and the drawing after it, and what it
// answers on its standard output: whether it parsed the drawing (or its bounds refused it), the reason, the drawing's
// size, its properties when asked for and the pixels asked for (ARGB32 premultiplied, native byte order, rows packed).
// The request comes on the input, not the command line, so that a helper started ahead of it can take it.

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QMetaType>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

// Largest drawing the helper reads, which parses it in memory.
constexpr qint64 kMaxSvgBytes = 256ll * 1024 * 1024;

// A drawing the helper reads from its file itself, so that the program showing it never holds its bytes: the path,
// and the file as the caller found it there. The helper reads that file only if the path still names it, unchanged.
struct SvgFile {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool isNull() const { return path.isEmpty(); }
};
Q_DECLARE_METATYPE(SvgFile)

struct SvgRenderRequest {
    QSize fit;     // the whole drawing fitted into this (aspect kept); or
    QSize size;    // the drawing rendered at this size,
    QRect region;  // of which only this part is returned (empty: all of it)
    bool properties = false; // the drawing's properties too
};

namespace glim_image::svg {

// Largest side the helper renders or is asked to fit into.
constexpr int kMaxRequestSide = 16384;
// Largest request: its folder of at most 64 KiB, the sizes and the flag, and the file's path of at most 64 KiB with
// what the file was.
constexpr qsizetype kMaxRequestBytes = 8 + 65536 + 9 * 4 + 8 + 65536 + 4 * 8;
// Most properties an answer holds, and bytes of each text in it.
constexpr int kMaxAnswerProperties = 16;
constexpr qsizetype kMaxAnswerTextBytes = 4096;

// The request: the folder relative references resolve against, what to render, and the file to read it from; with a
// null `file` the drawing's bytes follow the request.
QByteArray encodeSvgRequest(const QString& resourcesDir, const SvgRenderRequest& request, const SvgFile& file = {});
// Reads the request at the input's start; *dataAt is where the drawing's bytes start (the input's end when it names a
// file). False for a short or malformed request, a folder or a path past 64 KiB, or a size outside 0 to
// kMaxRequestSide.
bool decodeSvgRequest(const QByteArray& input, QString* resourcesDir, SvgRenderRequest* request, qsizetype* dataAt,
                      SvgFile* file = nullptr);

struct SvgRenderAnswer {
    bool parsed = false;
    bool refused = false;              // not parsed because the bounds refused it (too many elements, a pipe named...)
    QString error;                     // the parser's or the bounds' reason when not parsed
    QSizeF size;                       // as the renderer reports it
    QMap<QString, QString> properties; // when asked for and parsed
    QImage image;                      // null when no pixels were asked for or the drawing has no extent
};

// Everything before the pixels; they follow as the picture's bytes, rows packed (ARGB32 premultiplied has no padding),
// written straight from the picture so that the helper never holds them twice.
QByteArray encodeSvgAnswerHeader(const SvgRenderAnswer& answer);
// False for a short or malformed answer, a text past 4 KiB, more than 16 properties, or a picture larger than
// `maxImage` on either side.
bool decodeSvgAnswer(const QByteArray& bytes, const QSize& maxImage, SvgRenderAnswer* answer);
// Whether decodeSvgAnswer would take it, without copying the pixels.
bool isWholeSvgAnswer(const QByteArray& bytes, const QSize& maxImage);

} // namespace glim_image::svg
