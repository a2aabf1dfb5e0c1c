#include "viewers/picture/raster/imgreader.h"

#include "utilities/sharedreadfile.h"
#include "viewers/picture/libwrappers/rawwrapper.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/raster/imgrawread.h"
#include "viewers/picture/raster/jpegdecoder.h"
#include "viewers/picture/raster/pngscaleddecoder.h"
#include "viewers/picture/rasterformat.h"

#include <QColorSpace>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>
#include <QTransform>

#include <memory>

namespace {

bool interrupted()
{
    return QThread::currentThread()->isInterruptionRequested();
}

void setupImageReader(QImageReader& reader)
{
    reader.setAutoTransform(true);
    reader.setQuality(100);
}

QSize transposedIf(const QSize& s, bool transposed)
{
    return transposed ? s.transposed() : s;
}

bool isJpeg(const QByteArray& format)
{
    return format == "jpeg" || format == "jpg";
}

// The orientation a JPEG's EXIF block asks for, applied as Qt's readers apply it.
QImage oriented(const QImage& image, QImageIOHandler::Transformations t)
{
    if (t == QImageIOHandler::TransformationNone)
        return image;
    if (t == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    QImage out = image.mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
    if (t & QImageIOHandler::TransformationRotate90)
        out = out.transformed(QTransform().rotate(90));
    return out;
}

// Whether a picture decodes smaller for less than the whole: our JPEG decoder scales in the DCT, and a reader that
// offers a scaled size is trusted to, except Qt's PNG one, which decodes the whole picture and scales after.
bool hasReducedDecode(const QByteArray& format, const QImageReader& reader)
{
    if (isJpeg(format))
        return true;
    return format != "png" && reader.supportsOption(QImageIOHandler::ScaledSize);
}

} // namespace

ImgReader::ImgReader(const QSize& viewerSize, QObject* parent) : QObject(parent), m_viewerSize(viewerSize)
{
    glim_image::ensureImageAllocationLimit();
    IMG_LOG(lcImgReader, "[reader]") << this;
}

ImgReader::~ImgReader()
{
    IMG_LOG(lcImgReader, "[reader]") << "~" << this;
}

void ImgReader::run(QString path)
{
    struct Guard {
        ImgReader* self;
        ~Guard()
        {
            if (self->m_config.delete_after_run)
                self->deleteLater();
        }
    } guard{this};
    if (interrupted()) {
        IMG_LOG(lcImgReader, "[reader]") << "interruption requested, skip run";
        return;
    }
    m_path = path;
    const QFileInfo fi(path);
    const QString suffix = fi.suffix();
    const qint64 size = fi.size();
    QStringList raw = glim_image::rawSuffixes();
    raw += m_config.raw_extra_suffixes;
    if (!suffix.isEmpty() && raw.contains(suffix, Qt::CaseInsensitive))
        ImgRawRead(*this, m_viewerSize, m_config).run(path, size);
    else
        readStandard(path, suffix.toLower(), size);
}

void ImgReader::readStandard(const QString& path, const QString& suffix, qint64 fileSize)
{
    if (interrupted()) {
        IMG_LOG(lcImgReader, "[reader]") << "interruption requested, skip readStandard";
        return;
    }
    QElapsedTimer timer;
    timer.start();
    ReadOnlyIODevice device;
    if (!device.openFile(path)) {
        emit sigImageLoadedErr(device.errorString());
        return;
    }
    QImageReader reader;
    reader.setDevice(&device);
    // The format comes from the content, except TGA, which has no signature; the reader then uses that plug-in only,
    // so a drawing never reaches Qt's SVG plug-in through a raster name.
    QByteArray format;
    if (suffix == QLatin1String("tga")) {
        format = "tga";
        IMG_LOG(lcImgReader, "[reader]") << "force set format to tga";
    } else {
        format = glim_image::rasterFormatOf(&device);
    }
    if (format.isEmpty()) {
        emit sigImageLoadedErr(QStringLiteral("Unsupported image format"));
        return;
    }
    reader.setFormat(format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    setupImageReader(reader);
    if (!reader.canRead()) {
        emit sigImageLoadedErr(reader.errorString());
        return;
    }
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        emit sigImageLoadedErr(QStringLiteral("Invalid image dimensions"));
        return;
    }
    // A header may claim any size: a picture past the pixel limit is never decoded whole, only at a smaller size
    // (decodeAt), and one that no decoder here can scale while decoding is refused in words. Qt's readers are
    // bounded on the bytes they hold at their own depth, with the copy a picture of another depth is shown from (a
    // 786 KB TIFF of 8191 x 8191 at 16 bits a channel took 1 GB): our JPEG decoder fills 4 bytes a pixel, and a PNG
    // past that bound is read row by row.
    m_native = reader.imageFormat();
    m_tooLarge = glim_image::exceedsPixelLimit(stored.width(), stored.height()) ||
                 (!isJpeg(format) && format != "png" &&
                  glim_image::decodedBytes(stored.width(), stored.height(), m_native) > glim_image::kMaxDecodeBytes);
    if (m_tooLarge && !isJpeg(format) && format != "png") {
        GLIM_ERROR(lcImgReader) << "picture too large" << stored;
        emit sigImageLoadedErr(tooLargeText(stored));
        return;
    }
    ReadConfig4Standard rc;
    rc.transposed = reader.transformation() & QImageIOHandler::TransformationRotate90;
    rc.sz_orig = transposedIf(stored, rc.transposed);
    emit sigImageSize(rc.sz_orig);

    QMap<QString, QString> meta;
    const QStringList keys = reader.textKeys();
    for (const QString& key : keys)
        meta.insert(key, reader.text(key));
    emit sigImageMeta(meta);

    rc.device = &device;
    rc.reader = &reader;
    rc.sz_viewer = m_viewerSize;
    rc.file_size = fileSize;
    rc.max_file_size = m_config.max_file_size;
    rc.load_full = m_config.load_full;
    IMG_LOG(lcImgReader, "[reader]") << "ready to read" << rc.sz_orig << timer.restart() << "ms";

    const quint8 style = m_config.view_style;
    if (style == 2)
        readStandard4Full(rc);
    else if (style == 1)
        readStandard4Shorter(rc, m_config.ratio);
    else
        readStandard4Auto(rc);
    IMG_LOG(lcImgReader, "[reader]") << "read image done" << timer.elapsed() << "ms, view_style" << style
                                     << "file size:" << fileSize << "max file size:" << m_config.max_file_size;
}

QString ImgReader::tooLargeText(const QSize& size)
{
    return tr("The picture is %1 x %2 pixels, too large to decode.").arg(size.width()).arg(size.height());
}

namespace {
// 16-bit PNGs of more pixels are decoded row by row to 8 bits (64 MiB at Qt's 8 bytes a pixel).
constexpr qint64 kDeepPngPixels = qint64(8) << 20;
} // namespace

QImage ImgReader::decodeAt(ReadConfig4Standard& rc, QImageReader& qtReader, const QSize& shown)
{
    // `shown` is in the picture's display orientation; the decoders work before the orientation is applied.
    ++m_decodes;
    const bool scaled = shown.isValid() && shown != rc.sz_orig;
    const QSize target = scaled ? transposedIf(shown, rc.transposed) : QSize();
    const QByteArray format = rc.reader->format();
    const QSize stored = transposedIf(rc.sz_orig, rc.transposed);
    if (isJpeg(format) && rc.device->reset()) {
        // Straight into the final 32-bit buffer, at a DCT-scaled size for previews.
        QImage img;
        QString error;
        const JpegDecoder::Status status =
            JpegDecoder::decode(rc.device, target, glim_image::kMaxDecodePixels, &img, &error);
        if (status == JpegDecoder::Status::Ok) {
            if (!error.isEmpty())
                m_cutShort = true;
            return oriented(img, rc.reader->transformation());
        }
        if (status == JpegDecoder::Status::Failed) {
            m_error = error.isEmpty() ? QStringLiteral("can't read image") : error;
            return {};
        }
        // A colour model of Qt's own (CMYK): a fresh reader, since the device was moved under the first one.
        if (!rc.device->reset()) {
            m_error = QStringLiteral("can't read image");
            return {};
        }
        QImageReader fresh;
        fresh.setDevice(rc.device);
        fresh.setFormat(format);
        fresh.setDecideFormatFromContent(false);
        fresh.setAutoDetectImageFormat(false);
        setupImageReader(fresh);
        if (scaled)
            fresh.setScaledSize(target);
        img = fresh.read();
        if (img.isNull())
            m_error = fresh.errorString();
        return img;
    }
    const bool pngOverBudget =
        glim_image::decodedBytes(stored.width(), stored.height(), m_native) > glim_image::kMaxDecodeBytes;
    if (format == "png" && !glim_image::exceedsPixelLimit(stored.width(), stored.height()) &&
        (qint64(stored.width()) * stored.height() > kDeepPngPixels || pngOverBudget) && !rc.device->isSequential()) {
        // Qt's reader holds a 16-bit PNG at 8 bytes a pixel and then converts it (an 8192 x 8192 one took 1.07 GB):
        // past the bound its rows are read one at a time, reduced to 8 bits a channel, as are those of any PNG whose
        // decode by Qt would not fit the byte bound.
        const qint64 at = rc.device->pos();
        const QByteArray head = rc.device->seek(0) ? rc.device->peek(26) : QByteArray();
        if (head.size() == 26 && (uchar(head[24]) == 16 || pngOverBudget)) {
            QString error;
            const QImage img = PngScaledDecoder::decode(rc.device, scaled ? target : stored, &error);
            if (img.isNull())
                m_error = error == QLatin1String("interlaced") ? tooLargeText(rc.sz_orig) : error;
            return img;
        }
        // Qt's reader goes on from where it was.
        if (!rc.device->seek(at)) {
            m_error = QStringLiteral("can't read image");
            return {};
        }
    }
    if (glim_image::exceedsPixelLimit(stored.width(), stored.height())) {
        // Only a scaled decode that never holds the whole picture.
        if (!scaled || format != "png" || !rc.device->reset()) {
            m_error = tooLargeText(rc.sz_orig);
            return {};
        }
        QString error;
        const QImage img = PngScaledDecoder::decode(rc.device, target, &error);
        if (img.isNull())
            m_error = tooLargeText(rc.sz_orig);
        return img;
    }
    if (scaled)
        qtReader.setScaledSize(target);
    const QImage img = qtReader.read();
    if (img.isNull()) {
        m_error = qtReader.errorString();
    } else if (glim_image::decodedBytes(img.width(), img.height(), img.format()) > glim_image::kMaxDecodeBytes) {
        // A reader that did not tell its depth ahead: the picture goes before it is copied to be shown.
        m_tooLarge = true;
        m_error = tooLargeText(rc.sz_orig);
        return {};
    }
    return img;
}

std::unique_ptr<JpegBackgroundDecode> ImgReader::startFullPassAhead(const ReadConfig4Standard& rc, bool wanted)
{
    // A reader of a preview only leaves a decode begun early to the one that shows the whole picture.
    if (!rc.load_full)
        return nullptr;
    if (!wanted || !isJpeg(rc.reader->format()) || rc.file_size > rc.max_file_size) {
        JpegBackgroundDecode::dropEarly();
        return nullptr;
    }
    // As decodeAt would ask for it: the picture's own size, or its largest within the read budget.
    const QSize shown = m_tooLarge ? budgetSize(rc.sz_orig, rc.max_file_size) : QSize();
    const QSize target = shown.isValid() && shown != rc.sz_orig ? transposedIf(shown, rc.transposed) : QSize();
    ++m_decodes;
    if (auto early = JpegBackgroundDecode::takeEarly(m_path, target, QThread::currentThread()))
        return early;
    return std::make_unique<JpegBackgroundDecode>(m_path, target, glim_image::kMaxDecodePixels,
                                                  QThread::currentThread());
}

QImage ImgReader::readFullPass(ReadConfig4Standard& rc, bool* stopped, bool shortStyle, JpegBackgroundDecode* ahead)
{
    *stopped = false;
    QImage full;
    if (rc.file_size <= rc.max_file_size && rc.device->reset()) {
        if (interrupted()) {
            if (!shortStyle)
                IMG_LOG(lcImgReader, "[reader]") << "interruption requested, stop reading before reading full image";
            *stopped = true;
            return {};
        }
        JpegDecoder::Status status = JpegDecoder::Status::Unsupported;
        if (ahead) {
            QString error;
            status = ahead->take(&full, &error);
            if (status == JpegDecoder::Status::Ok) {
                if (!error.isEmpty())
                    m_cutShort = true;
                full = oriented(full, rc.reader->transformation());
            } else if (status == JpegDecoder::Status::Failed)
                m_error = error.isEmpty() ? QStringLiteral("can't read image") : error;
        }
        QImageReader second;
        second.setDevice(rc.device);
        second.setFormat(rc.reader->format());
        second.setDecideFormatFromContent(false);
        second.setAutoDetectImageFormat(false);
        setupImageReader(second);
        // A picture past the pixel limit gets its largest size within the read budget instead of its own.
        if (status == JpegDecoder::Status::Unsupported)
            full = decodeAt(rc, second, m_tooLarge ? budgetSize(rc.sz_orig, rc.max_file_size) : QSize());
        if (full.isNull()) {
            if (shortStyle)
                IMG_LOG(lcImgReader, "[reader]") << "can't read full image:" << m_path;
            else
                IMG_LOG(lcImgReader, "[reader]") << "can't read full image";
        } else {
            convertToSrgb(full);
        }
    } else if (shortStyle) {
        IMG_LOG(lcImgReader, "[reader]") << "skip large img:" << rc.max_file_size;
    } else {
        IMG_LOG(lcImgReader, "[reader]") << "skip full image pass" << rc.max_file_size;
    }
    return full;
}

bool ImgReader::decodeOnce(const ReadConfig4Standard& rc) const
{
    // The full pass would decode the same whole picture again: decode it once and scale the preview from it.
    return rc.load_full && !m_tooLarge && rc.file_size <= rc.max_file_size &&
           !hasReducedDecode(rc.reader->format(), *rc.reader);
}

QImage ImgReader::decodePreview(ReadConfig4Standard& rc, const QSize& target, bool once, QImage* full)
{
    if (!once)
        return decodeAt(rc, *rc.reader, target);
    *full = decodeAt(rc, *rc.reader, QSize());
    if (full->isNull())
        return {};
    // Scaled as decoded: the caller converts the preview's colours (a tenth of the pixels, or less) and the whole
    // picture's only once the preview is out, so that the conversion does not hold back the first frame.
    QImage preview = full->scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    preview.setColorSpace(full->colorSpace());
    return preview;
}

bool ImgReader::earlyDecodeAhead(const ReadConfig4Standard& rc, const JpegBackgroundDecode& decode)
{
    // The preview's own decode reads the whole file too and costs most of what the whole decode does: once the early
    // decode is this far, it ends before a preview decoded beside it would. Short of it, the preview comes first.
    constexpr int kAheadDivisor = 4;
    if (!decode.isEarly())
        return false;
    const int storedHeight = rc.transposed ? rc.sz_orig.width() : rc.sz_orig.height();
    const int done = decode.rowsDone();
    IMG_LOG(lcImgReader, "[reader]") << "early decode at row" << done << "of" << storedHeight << "in two parts"
                                     << decode.inTwoParts();
    // In two parts at once, it ends before a preview decoded beside it would from any row, and costs no third decode.
    if (decode.inTwoParts())
        return true;
    return storedHeight > 0 && done >= storedHeight / kAheadDivisor;
}

bool ImgReader::showFromEarlyDecode(ReadConfig4Standard& rc, const QSize& target, JpegBackgroundDecode* early)
{
    // Begun before the window existed, the whole decode ends about when a preview decoded beside it would: the
    // preview is scaled from it instead, and neither decode slows the other.
    QElapsedTimer timer;
    timer.start();
    bool stopped = false;
    const QImage full = readFullPass(rc, &stopped, false, early);
    if (stopped)
        return true;
    if (full.isNull())
        return false; // decoded again the usual way, which says why it can't be
    emit sigViewerSizeKnown(target);
    const qint64 waited = timer.elapsed();
    QImage preview = full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    preview.setColorSpace(full.colorSpace());
    IMG_LOG(lcImgReader, "[reader]") << "read image in preview size, from the early decode" << preview.size()
                                     << timer.elapsed() << "ms, of which waited" << waited << "ms";
    m_fullFollowsPreview = true;
    emit sigImageLoaded(preview, preview.size());
    m_fullFollowsPreview = false;
    if (interrupted()) {
        IMG_LOG(lcImgReader, "[reader]") << "interruption requested, stop reading after preview";
        return true;
    }
    IMG_LOG(lcImgReader, "[reader]") << "read image in full size, from the early decode" << timer.elapsed() << "ms";
    emit sigImageLoadedFull(full, false);
    return true;
}

void ImgReader::readStandard4Auto(ReadConfig4Standard& rc)
{
    IMG_LOG(lcImgReader, "[reader]") << "read image in def style";
    QElapsedTimer timer;
    timer.start();
    const QSize target = ImgSizes::fitWithin(rc.sz_orig, rc.sz_viewer);
    const bool scaled = target != rc.sz_orig;
    const bool once = scaled && decodeOnce(rc);
    // Unscaled, or scaled from the one whole decode: the preview comes out at exactly the target size.
    if (!m_tooLarge && (!scaled || once))
        emit sigViewerSizeKnown(target);
    const std::unique_ptr<JpegBackgroundDecode> ahead = startFullPassAhead(rc, scaled && !once);
    if (ahead && earlyDecodeAhead(rc, *ahead) && showFromEarlyDecode(rc, target, ahead.get()))
        return;
    QImage img;
    QImage whole;
    try {
        img = decodePreview(rc, target, once, &whole);
    } catch (...) {
        GLIM_ERROR(lcImgReader) << "exception while decoding";
        emit sigImageLoadedErr(QStringLiteral("Exception caught."));
        return;
    }
    if (img.isNull()) {
        GLIM_ERROR(lcImgReader) << m_error;
        emit sigImageLoadedErr(m_error);
        return;
    }
    IMG_LOG(lcImgReader, "[reader]") << "img" << img.colorSpace() << img.format();
    convertToSrgb(img);
    IMG_LOG(lcImgReader, "[reader]") << "read image in preview size" << img.size() << timer.restart() << "ms";
    emit sigImageLoaded(img, img.size());
    if (!rc.load_full)
        return;
    if (interrupted()) {
        IMG_LOG(lcImgReader, "[reader]") << "interruption requested, stop reading after preview";
        return;
    }
    if (!scaled) {
        IMG_LOG(lcImgReader, "[reader]") << "read image in full size pass, image is not scaled";
        emit sigImageLoadedFull(img, false);
        return;
    }
    if (once) {
        convertToSrgb(whole);
        IMG_LOG(lcImgReader, "[reader]") << "read image in full size, decoded once" << timer.elapsed() << "ms";
        emit sigImageLoadedFull(whole, false);
        return;
    }
    bool stopped = false;
    const QImage full = readFullPass(rc, &stopped, false, ahead.get());
    if (stopped)
        return;
    IMG_LOG(lcImgReader, "[reader]") << "read image in full size" << timer.elapsed() << "ms";
    emit sigImageLoadedFull(full, false);
}

void ImgReader::readStandard4Shorter(ReadConfig4Standard& rc, double ratio)
{
    IMG_LOG(lcImgReader, "[reader]") << "read image in prefer shorter style";
    QElapsedTimer timer;
    timer.start();
    const ShorterSide s = calcShorterSideSize(rc.sz_orig, rc.sz_viewer, ratio);
    IMG_LOG(lcImgReader, "[reader]") << "is_fit_width" << s.kind << "ret_sz" << s.ret_sz << "sz_orig" << rc.sz_orig;
    const bool scaled = s.ret_sz != rc.sz_orig;
    const bool once = scaled && decodeOnce(rc);
    if (!m_tooLarge && (!scaled || once))
        emit sigViewerSizeKnown(
            viewerSizeForShorterSide(s.kind, s.allowance, scaled, rc.sz_orig, s.ret_sz, rc.sz_viewer));
    const std::unique_ptr<JpegBackgroundDecode> ahead = startFullPassAhead(rc, scaled && !once);
    QImage img;
    QImage whole;
    try {
        img = decodePreview(rc, s.ret_sz, once, &whole);
    } catch (...) {
        GLIM_ERROR(lcImgReader) << "exception while decoding";
        emit sigImageLoadedErr(QStringLiteral("Exception caught."));
        return;
    }
    if (img.isNull()) {
        GLIM_ERROR(lcImgReader) << "Failed to decode image:" << m_error;
        emit sigImageLoadedErr(m_error);
        return;
    }
    IMG_LOG(lcImgReader, "[reader]") << "img" << img.colorSpace() << img.format();
    convertToSrgb(img);
    const QSize viewer = viewerSizeForShorterSide(s.kind, s.allowance, scaled, rc.sz_orig, img.size(), rc.sz_viewer);
    IMG_LOG(lcImgReader, "[reader]") << "Image load (short-side) completed in" << timer.restart() << "ms," << img.size()
                                     << viewer;
    emit sigImageLoaded(img, viewer);
    if (!rc.load_full || interrupted())
        return;
    if (!scaled) {
        IMG_LOG(lcImgReader, "[reader]") << "read image in full size pass, image is not scaled";
        emit sigImageLoadedFull(img, false);
        return;
    }
    if (once) {
        convertToSrgb(whole);
        IMG_LOG(lcImgReader, "[reader]") << "read image in full size, decoded once" << timer.elapsed() << "ms";
        emit sigImageLoadedFull(whole, false);
        return;
    }
    bool stopped = false;
    const QImage full = readFullPass(rc, &stopped, true, ahead.get());
    if (stopped)
        return;
    IMG_LOG(lcImgReader, "[reader]") << "read image in full size" << timer.elapsed() << "ms";
    emit sigImageLoadedFull(full, false);
}

void ImgReader::readStandard4Full(ReadConfig4Standard& rc)
{
    IMG_LOG(lcImgReader, "[reader]") << "read image in prefer full style";
    // One decode, made here: a decode begun early for this picture is not waited for.
    if (rc.load_full)
        JpegBackgroundDecode::dropEarly();
    QElapsedTimer timer;
    timer.start();
    bool downscaled = false;
    QSize target = fullStyleSize(rc.sz_orig, rc.file_size, rc.max_file_size, &downscaled);
    if (m_tooLarge) {
        // A small file may still hold a picture past the pixel limit: the budget decides the size, not the file.
        target = budgetSize(rc.sz_orig, rc.max_file_size);
        downscaled = target != rc.sz_orig;
    }
    QImage img = decodeAt(rc, *rc.reader, downscaled ? target : QSize());
    if (img.isNull()) {
        IMG_LOG(lcImgReader, "[reader]") << "can't read full image";
        emit sigImageLoadedErr(m_tooLarge ? m_error : QStringLiteral("can't read full image"));
        return;
    }
    convertToSrgb(img);
    IMG_LOG(lcImgReader, "[reader]") << "read image in full size" << timer.elapsed() << "ms";
    emit sigImageLoaded(img, img.size());
    if (rc.load_full)
        emit sigImageLoadedFull(img, downscaled);
}
