#pragma once
// One parsed SVG with its size and last error, over librsvg, and the options the renderer uses.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

struct SvgOptions {
    QByteArray languages;    // names joined with ","; empty for none
    QByteArray resourcesDir; // folder that relative references resolve against; empty for none
};

struct SvgDocument {
    void* tree = nullptr; // the renderer's handle
    QSizeF size;
    QString error;

    SvgDocument() = default;
    ~SvgDocument() { reset(); }
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;
    void reset();
    void clear() { reset(); }
};

struct SvgOptionsDeleter {
    void operator()(SvgOptions* o) const;
};
using SvgOptionsPtr = std::unique_ptr<SvgOptions, SvgOptionsDeleter>;
using SvgDocumentPtr = std::unique_ptr<SvgDocument>;

SvgOptionsPtr createSvgOptions();
void setSvgLanguages(SvgOptions* options, const QStringList& languages);
void setSvgResourcesDir(SvgOptions* options, const QString& dir);
void deleteSvgOptions(SvgOptions* options);
SvgDocumentPtr createSvgDocument();
// Why the drawing is refused before the renderer reads it (entities, element counts), or empty: the checks
// parseSvgData makes first, on their own.
QString svgBoundsError(const QByteArray& data, const SvgOptions* options);
bool parseSvgData(SvgDocument* document, const QByteArray& data, const SvgOptions* options);
// Parses a file on disk (code 2 when it cannot be read).
bool parseSvgFile(SvgDocument* document, const QString& path, const SvgOptions* options);
// A path starting with ":/" is read from Qt's resources (the document stays as it was when that fails).
bool loadSvgFile(SvgDocument* document, const QString& path, const SvgOptions* options);
QSizeF svgDocumentSizeF(const SvgDocument* document);
QSize svgDocumentSize(const SvgDocument* document);
// Why a drawing whose declared entities stand for too much text was not parsed.
QString svgEntitiesErrorText();
// Why a drawing of more than kMaxSvgElements elements was not parsed.
QString svgElementsErrorText();
QString svgErrorText(int code);
// x 0, y 0 and the size truncated, or exactly as the renderer reported it.
QRect svgDocumentRect(const SvgDocument* document);
QRectF svgDocumentRectF(const SvgDocument* document);
// Renders the whole document into a transparent picture of that size, in ARGB32 premultiplied form.
QImage renderSvgDocument(const SvgDocument* document, const QSize& size);
// Only `region` (in pixels) of the document rendered at `size`: zooming renders what is on screen, not the whole.
QImage renderSvgRegion(const SvgDocument* document, const QSize& size, const QRect& region);
// How many renderings ran on the application's main thread, the user-interface thread, where none belongs.
qint64 svgRendersOnMainThread();

// Largest SVG file parsed in memory.
constexpr qint64 kMaxSvgBytes = 256ll * 1024 * 1024;
// Most elements a drawing may have: a million circles took the renderer 1.8 GB and every paint seconds.
constexpr qint64 kMaxSvgElements = 100000;
