// librsvg pulls in GLib, whose headers use the word Qt reserves for signals: include it first.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include "viewers/picture/svg/svgdocument.h"

#include "viewers/picture/svg/svgdrawncount.h"

#include "utilities/xmlentities.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

std::atomic<qint64> gMainThreadRenders{0};

RsvgHandle* handleOf(const SvgDocument* d)
{
    return static_cast<RsvgHandle*>(d->tree);
}

int errorCode(const QByteArray& data, const GError* err)
{
    if (glim_svg::isGzip(data))
        return 3;
    const QString msg = err ? QString::fromUtf8(err->message) : QString();
    if (msg.contains(QLatin1String("UTF-8"), Qt::CaseInsensitive) || msg.contains(QLatin1String("encoding")))
        return 1;
    if (msg.contains(QLatin1String("limit"), Qt::CaseInsensitive) || msg.contains(QLatin1String("too many")))
        return 4;
    return 6;
}

// Whether librsvg, which expands every entity a drawing declares, may read it: a few hundred bytes of declarations
// can stand for gigabytes. A compressed drawing is checked on its inflated text.
bool entitiesBounded(const QByteArray& data)
{
    if (!glim_svg::isGzip(data))
        return glim_xml::checkDeclaredEntities(data, true) == glim_xml::EntityCheck::Fine;
    QByteArray text;
    bool complete = false;
    if (!glim_svg::inflateDrawing(data, glim_xml::kEntityScanBytes, false, text, complete))
        return true; // not gzip after all: the parser says what it is
    glim_xml::EntityCheck check = glim_xml::checkDeclaredEntities(text, complete);
    if (check == glim_xml::EntityCheck::Unchecked && !complete) {
        if (!glim_svg::inflateDrawing(data, kMaxSvgBytes, true, text, complete))
            return false;
        check = glim_xml::checkDeclaredEntities(text, true);
    }
    return check == glim_xml::EntityCheck::Fine;
}

// Whether the text holds more element starts than the bound: a "<" before a name character, which a comment or
// text may also hold, so the count is never below the real one. Stops at the bound.
bool elementsAbove(const QByteArray& text, qint64 bound)
{
    qint64 count = 0;
    const char* p = text.constData();
    const char* const end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)))) != nullptr) {
        if (++p == end)
            break;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || c == ':' || c >= 0x80) {
            if (++count > bound)
                return true;
        }
    }
    return false;
}

// The drawing's text, inflated when it is compressed; empty when it can't be.
QByteArray drawingText(const QByteArray& data)
{
    if (!glim_svg::isGzip(data))
        return data;
    QByteArray text;
    bool complete = false;
    if (!glim_svg::inflateDrawing(data, kMaxSvgBytes, false, text, complete))
        return {};
    return text;
}

// A file a drawing refers to, by librsvg's rule: beside the referring file or below its folder, links resolved.
// Drawings are read only when their entities are bounded; anything else only when it is not asked to be a drawing.
glim_svg::SvgResource readResource(const QString& folder, const QString& base, const QString& href, bool drawing)
{
    using glim_svg::SvgResource;
    const QString referrer = base.isEmpty() ? folder + QStringLiteral("/document.svg") : base;
    const QUrl url = QUrl::fromLocalFile(referrer).resolved(QUrl(href));
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    const QString path = info.canonicalFilePath();
    const QString dir = QFileInfo(QFileInfo(referrer).absolutePath()).canonicalFilePath();
    // Only plain files: opening a pipe would wait for a writer.
    if (path.isEmpty() || dir.isEmpty() || !path.startsWith(dir + QLatin1Char('/')) || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || (drawing && !glim_svg::looksLikeDrawing(file.peek(16))))
        return {};
    SvgResource r;
    r.state = SvgResource::State::Refused;
    if (file.size() > glim_svg::kMaxSvgResourceBytes)
        return r;
    r.text = file.readAll();
    if (drawing && !entitiesBounded(r.text))
        return r;
    r.state = SvgResource::State::Loaded;
    r.key = path;
    return r;
}

} // namespace

void SvgDocument::reset()
{
    if (tree)
        g_object_unref(handleOf(this));
    tree = nullptr;
    size = QSizeF();
    error.clear();
}

void SvgOptionsDeleter::operator()(SvgOptions* o) const
{
    deleteSvgOptions(o);
}

SvgOptionsPtr createSvgOptions()
{
    SvgOptionsPtr options(new SvgOptions);
    setSvgLanguages(options.get(), {QLocale().bcp47Name()});
    return options;
}

void setSvgLanguages(SvgOptions* options, const QStringList& languages)
{
    options->languages = languages.isEmpty() ? QByteArray() : languages.join(QLatin1Char(',')).toUtf8();
}

void setSvgResourcesDir(SvgOptions* options, const QString& dir)
{
    options->resourcesDir = dir.isEmpty() ? QByteArray() : dir.toUtf8();
}

void deleteSvgOptions(SvgOptions* options)
{
    delete options;
}

SvgDocumentPtr createSvgDocument()
{
    return std::make_unique<SvgDocument>();
}

namespace {

// The bounds every drawing is checked against before the renderer sees it; `readable` tells whether the counter
// could read what it would draw.
QString boundsError(const QByteArray& data, const SvgOptions* options, bool* readable)
{
    *readable = true;
    if (!entitiesBounded(data))
        return svgEntitiesErrorText();
    // What the text holds, then what the renderer will draw of it: references expanded, other files included.
    const QByteArray text = drawingText(data);
    if (elementsAbove(text, kMaxSvgElements))
        return svgElementsErrorText();
    glim_svg::SvgResourceLoader loader;
    if (options && !options->resourcesDir.isEmpty()) {
        loader = [folder = QString::fromUtf8(options->resourcesDir)](const QString& base, const QString& href,
                                                                     bool drawing) {
            return readResource(folder, base, href, drawing);
        };
    }
    const glim_svg::SvgDrawnCount drawn = glim_svg::countDrawnElements(text, kMaxSvgElements, loader);
    if (drawn.status == glim_svg::SvgDrawnCount::Status::TooMany)
        return svgElementsErrorText();
    *readable = drawn.status != glim_svg::SvgDrawnCount::Status::Unreadable;
    return {};
}

} // namespace

QString svgBoundsError(const QByteArray& data, const SvgOptions* options)
{
    bool readable = true;
    return boundsError(data, options, &readable);
}

bool parseSvgData(SvgDocument* document, const QByteArray& data, const SvgOptions* options)
{
    document->reset();
    bool readable = true;
    document->error = boundsError(data, options, &readable);
    if (!document->error.isEmpty())
        return false;
    GError* err = nullptr;
    RsvgHandle* handle = rsvg_handle_new_with_flags(RSVG_HANDLE_FLAGS_NONE);
    if (options && !options->resourcesDir.isEmpty()) {
        // Relative references resolve against a file inside the folder.
        GFile* base = g_file_new_for_path((options->resourcesDir + "/document.svg").constData());
        rsvg_handle_set_base_gfile(handle, base);
        g_object_unref(base);
    }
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
    if (!readable) {
        // Read by librsvg but not by the counter: what it would draw is unknown, so it is not drawn.
        document->error = svgErrorText(6);
        g_object_unref(handle);
        return false;
    }
    document->tree = handle;
    gdouble w = 0, h = 0;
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

QString svgEntitiesErrorText()
{
    return QStringLiteral("The drawing declares entities that stand for too much text.");
}

QString svgElementsErrorText()
{
    return QStringLiteral("The drawing has more than %1 elements, too many to show.")
        .arg(QLocale(QLocale::English).toString(kMaxSvgElements));
}

QString svgErrorText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("The SVG content has not an UTF-8 encoding.");
    case 2:
        return QStringLiteral("Failed to read the file.");
    case 3:
        return QStringLiteral("Not a GZip compressed data.");
    case 4:
        return QStringLiteral("Too many elements.");
    case 5:
        return QStringLiteral("SVG doesn't have a valid size.");
    case 6:
        return QStringLiteral("Failed to parse an SVG data.");
    default:
        return QString();
    }
}

qint64 svgRendersOnMainThread()
{
    return gMainThreadRenders.load(std::memory_order_relaxed);
}

QImage renderSvgDocument(const SvgDocument* document, const QSize& size)
{
    return renderSvgRegion(document, size, QRect(QPoint(0, 0), size));
}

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
    out.fill(Qt::transparent);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(out.bits(), CAIRO_FORMAT_ARGB32, out.width(),
                                                                   out.height(), int(out.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -part.x(), -part.y());
    const RsvgRectangle viewport{0, 0, double(size.width()), double(size.height())};
    GError* err = nullptr;
    rsvg_handle_render_document(handleOf(document), cr, &viewport, &err);
    if (err)
        g_error_free(err);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return out;
}
