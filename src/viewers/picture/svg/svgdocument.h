#pragma once
// One parsed SVG with its size and last error, over librsvg: only the render helper links it.

#include "viewers/picture/svg/svgbounds.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <memory>

struct SvgDocument {
    void* tree = nullptr; // the renderer's handle
    QSizeF size;
    QString error;
    bool refused = false; // the bounds refused it before the renderer read it; `error` says why

    SvgDocument() = default;
    ~SvgDocument() { reset(); }
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;
    void reset();
    void clear() { reset(); }
};

using SvgDocumentPtr = std::unique_ptr<SvgDocument>;

SvgDocumentPtr createSvgDocument();
bool parseSvgData(SvgDocument* document, const QByteArray& data, const SvgOptions* options);
// Parses a file on disk (code 2 when it cannot be read).
bool parseSvgFile(SvgDocument* document, const QString& path, const SvgOptions* options);
// A path starting with ":/" is read from Qt's resources (the document stays as it was when that fails).
bool loadSvgFile(SvgDocument* document, const QString& path, const SvgOptions* options);
QSizeF svgDocumentSizeF(const SvgDocument* document);
QSize svgDocumentSize(const SvgDocument* document);
// x 0, y 0 and the size truncated, or exactly as the renderer reported it.
QRect svgDocumentRect(const SvgDocument* document);
QRectF svgDocumentRectF(const SvgDocument* document);
// Renders the whole document into a transparent picture of that size, in ARGB32 premultiplied form.
QImage renderSvgDocument(const SvgDocument* document, const QSize& size);
// Only `region` (in pixels) of the document rendered at `size`: zooming renders what is on screen, not the whole.
QImage renderSvgRegion(const SvgDocument* document, const QSize& size, const QRect& region);
// How many renderings ran on the application's main thread, the user-interface thread, where none belongs.
qint64 svgRendersOnMainThread();
