// librsvg pulls in GLib, whose headers use the word Qt reserves for signals: include it first.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include "viewers/picture/svg/svgdocument.h"

#include "viewers/picture/svg/svgdrawncount.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cmath>

namespace {

// Atomic because renderings may run on several threads at once; it is a plain tally that orders no
// other memory, so relaxed access is enough.
std::atomic<qint64> gMainThreadRenders{0};

RsvgHandle* handleOf(const SvgDocument* d)
{
    return static_cast<RsvgHandle*>(d->tree);
}

// Maps a failed librsvg read to the codes svgErrorText knows. Compressed data gets 3 whatever the
// message says. Otherwise the message text is searched, so the result depends on the library's
// wording, and an unmatched or absent message falls to 6.
int errorCode(const QByteArray& data, const GError* err)
{
    if (glim_image::svg::isGzip(data))
        return 3;
    const QString msg = err ? QString::fromUtf8(err->message) : QString();
    if (msg.contains(QLatin1String("UTF-8"), Qt::CaseInsensitive) || msg.contains(QLatin1String("encoding")))
        return 1;
    if (msg.contains(QLatin1String("limit"), Qt::CaseInsensitive) || msg.contains(QLatin1String("too many")))
        return 4;
    return 6;
}

} // namespace

// Drops the handle's reference and returns every field to its initial state. It runs before each
// parse and from the destructor, so clearing `tree` is what keeps a second call from releasing the
// handle twice.
void SvgDocument::reset()
{
    if (tree)
        g_object_unref(handleOf(this));
    tree = nullptr;
    size = QSizeF();
    error.clear();
    refused = false;
}

SvgDocumentPtr createSvgDocument()
{
    return std::make_unique<SvgDocument>();
}

// On success `tree` holds the handle and `error` is empty; on failure `tree` stays null and
// `error` is set. `refused` is true only when the bounds check stopped the drawing. `options` may
// be null, and then no base folder is set.
bool parseSvgData(SvgDocument* document, const QByteArray& data, const SvgOptions* options)
{
    document->reset();
    bool readable = true;
    document->error = svgBoundsError(data, options, &readable);
    if (!document->error.isEmpty()) {
        document->refused = true;
        return false;
    }
    GError* err = nullptr;
    RsvgHandle* handle = rsvg_handle_new_with_flags(RSVG_HANDLE_FLAGS_NONE);
    if (options && !options->resourcesDir.isEmpty()) {
        // Relative references resolve against a file inside the folder.
        GFile* base = g_file_new_for_path((options->resourcesDir + "/document.svg").constData());
        // The base must be set before the stream is read, since references are resolved during
        // loading. The handle keeps its own reference, so ours is released.
        rsvg_handle_set_base_gfile(handle, base);
        g_object_unref(base);
    }
    // The stream neither copies nor frees the bytes, so `data` must outlive it; the read is
    // synchronous and the stream is released right after.
    GInputStream* stream = g_memory_input_stream_new_from_data(data.constData(), data.size(), nullptr);
    const gboolean ok = rsvg_handle_read_stream_sync(handle, stream, nullptr, &err);
    g_object_unref(stream);
    if (!ok) {
        document->error = svgErrorText(errorCode(data, err));
        if (err)
            g_error_free(err);
        g_object_unref(handle);
        return false;
    }
    // Tested only after librsvg has read the drawing, so that a drawing it rejects as well reports
    // its own error code.
    if (!readable) {
        // Read by librsvg but not by the counter: what it would draw is unknown, so it is not drawn.
        document->error = svgErrorText(6);
        g_object_unref(handle);
        return false;
    }
    // Ownership passes to the document only here, so each failure path above releases the handle
    // itself.
    document->tree = handle;
    gdouble w = 0, h = 0;
    // Without a size that converts to pixels, the viewBox's extent is used. With neither, the size
    // is 0 x 0: the parse still succeeds, but rendering gives a null image.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
        gboolean hasViewBox = FALSE;
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewBox);
        if (hasViewBox) {
            w = viewBox.width;
            h = viewBox.height;
        }
    }
    document->size = QSizeF(w, h);
    return true;
}

bool parseSvgFile(SvgDocument* document, const QString& path, const SvgOptions* options)
{
    document->reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSvgBytes) {
        document->error = svgErrorText(2);
        return false;
    }
    return parseSvgData(document, file.readAll(), options);
}

bool loadSvgFile(SvgDocument* document, const QString& path, const SvgOptions* options)
{
    if (path.startsWith(QLatin1String(":/"))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSvgBytes)
            return false;
        return parseSvgData(document, file.readAll(), options);
    }
    return parseSvgFile(document, path, options);
}

// Truncates where svgDocumentSize rounds: a width of 100.6 gives 100 here and 101 there.
QRect svgDocumentRect(const SvgDocument* document)
{
    if (!document || !document->tree)
        return QRect();
    return QRect(0, 0, int(document->size.width()), int(document->size.height()));
}

QRectF svgDocumentRectF(const SvgDocument* document)
{
    if (!document || !document->tree)
        return QRectF();
    return QRectF(QPointF(0, 0), document->size);
}

QSizeF svgDocumentSizeF(const SvgDocument* document)
{
    if (!document || !document->tree)
        return QSizeF();
    return QSizeF(std::round(document->size.width()), std::round(document->size.height()));
}

QSize svgDocumentSize(const SvgDocument* document)
{
    return svgDocumentSizeF(document).toSize();
}

qint64 svgRendersOnMainThread()
{
    return gMainThreadRenders.load(std::memory_order_relaxed);
}

QImage renderSvgDocument(const SvgDocument* document, const QSize& size)
{
    return renderSvgRegion(document, size, QRect(QPoint(0, 0), size));
}

// The region is clipped to the full picture first, so the returned image may be smaller than the
// one asked for, and is null when nothing overlaps.
QImage renderSvgRegion(const SvgDocument* document, const QSize& size, const QRect& region)
{
    const QRect part = region.intersected(QRect(QPoint(0, 0), size));
    if (!document || !document->tree || size.isEmpty() || part.isEmpty())
        return QImage();
    // A drawing without extent has nothing to render at any size.
    if (svgDocumentSizeF(document).isEmpty())
        return QImage();
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        gMainThreadRenders.fetch_add(1, std::memory_order_relaxed);
    // cairo's ARGB32 is premultiplied, native-endian: the same bytes as Qt's ARGB32 premultiplied.
    QImage out(part.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    // A new QImage's pixels are uninitialised, and cairo blends over what is there.
    out.fill(Qt::transparent);
    // The surface draws straight into `out`'s memory, so `out` must stay alive and unresized until
    // the surface is destroyed.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(out.bits(), CAIRO_FORMAT_ARGB32, out.width(),
                                                                   out.height(), int(out.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    // Moved before scaling, so the offset counts in output pixels: for a region at (200, 300),
    // pixel (200, 300) of the full picture lands at (0, 0).
    cairo_translate(cr, -part.x(), -part.y());
    // Scaled from the drawing's own size, as librsvg's converter does: with the viewport at the asked size instead, a
    // clip on the root element stays in unscaled pixels and shows only the top-left corner of a fitted drawing.
    const QSizeF natural = document->size;
    // Each axis has its own factor: a 100 x 50 drawing at 400 x 200 is scaled by 4 and 4, at 400 x
    // 100 by 4 and 2, which stretches it.
    cairo_scale(cr, size.width() / natural.width(), size.height() / natural.height());
    const RsvgRectangle viewport{0, 0, natural.width(), natural.height()};
    GError* err = nullptr;
    rsvg_handle_render_document(handleOf(document), cr, &viewport, &err);
    if (err)
        g_error_free(err);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return out;
}
