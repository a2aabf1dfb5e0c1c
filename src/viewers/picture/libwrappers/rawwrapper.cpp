/*
 * Turns camera raw files into QImages and metadata rows. Each read begins with resetFile, which
 * opens the file afresh, so one call does not depend on the state the last one left. readImage
 * then chooses between the embedded thumbnail, a half-size and a full decode, and readHelper
 * unpacks, converts, turns and shrinks the result. Failures are logged and come back as a null
 * image or an empty map.
 */
#include "viewers/picture/libwrappers/rawwrapper.h"

#include "viewers/picture/picturelog.h"

#include <QTransform>

#include <libraw/libraw.h>

namespace {

QImage grayFromSamples(const libraw_processed_image_t* img)
{
    // Monochrome bitmaps: one sample per pixel, 8 or 16 bits.
    if (img->bits == 8) {
        QImage out(img->width, img->height, QImage::Format_Grayscale8);
        // The buffer has to hold all rows before any is copied; a short one gives a null image.
        if (out.isNull() || qint64(img->data_size) < qint64(img->width) * img->height)
            return {};
        // Copied row by row because QImage pads its lines to 4 bytes: a width of 101 takes 101
        // bytes in the source but 104 in the image.
        for (int y = 0; y < img->height; ++y)
            memcpy(out.scanLine(y), img->data + qint64(y) * img->width, img->width);
        return out;
    }
    QImage out(img->width, img->height, QImage::Format_Grayscale16);
    if (out.isNull() || qint64(img->data_size) < qint64(img->width) * img->height * 2)
        return {};
    for (int y = 0; y < img->height; ++y) {
        const uchar* src = img->data + qint64(y) * img->width * 2;
        auto* dst = reinterpret_cast<quint16*>(out.scanLine(y));
        for (int x = 0; x < img->width; ++x)
            dst[x] = quint16((src[2 * x] << 8) | src[2 * x + 1]); // the library writes 16-bit samples big-endian
    }
    return out;
}
} // namespace

RawImageReader::RawImageReader(const QString& path) : m_raw(std::make_unique<LibRaw>(0)), m_path(path) {}

RawImageReader::~RawImageReader()
{
    // Runs while the base class, and with it the mapping LibRaw may still refer to, is intact.
    m_raw->recycle();
}

bool RawImageReader::resetFile()
{
    // LibRaw has to let go of the previous buffer before the file is opened again.
    m_raw->recycle();
    if (!ReadOnlyFile::open(m_path)) {
        GLIM_ERROR(lcImgLib) << "Cannot open file for mapping:" << m_path;
        return false;
    }
    const uchar* data = map(0, 0);
    const qint64 len = mappedSize();
    int rc;
    if (data && len > 0) {
        // LibRaw does not copy the buffer but reads from it during the later unpack, so the
        // mapping has to last until the next recycle.
        rc = m_raw->open_buffer(const_cast<uchar*>(data), size_t(len));
    } else {
        GLIM_ERROR(lcImgLib) << "Memory map failed!";
        rc = m_raw->open_file(m_path.toLocal8Bit().constData());
    }
    // A successful open with a zero width or height still counts as a failure.
    if (rc == LIBRAW_SUCCESS && m_raw->imgdata.sizes.width != 0 && m_raw->imgdata.sizes.height != 0) {
        m_raw->imgdata.params.user_qual = 2;
        m_raw->imgdata.params.use_camera_wb = 1;
        m_raw->imgdata.params.use_rawspeed = 1;
        // Set back to 0 because an earlier readImage on this object may have left it at 1.
        m_raw->imgdata.params.half_size = 0;
        return true;
    }
    GLIM_ERROR(lcImgLib) << libraw_strerror(rc);
    return false;
}

QMap<QString, QString> RawImageReader::getInfo(bool withSize)
{
    QMap<QString, QString> info;
    if (!resetFile())
        return info;
    const libraw_iparams_t& id = m_raw->imgdata.idata;
    // The fields are fixed-size arrays; strnlen keeps the read inside the array even when no
    // terminating zero is found.
    auto text = [](const char* s, size_t n) { return QString::fromUtf8(s, qsizetype(strnlen(s, n))); };
    info.insert("guard", text(id.guard, sizeof id.guard));
    info.insert("make", text(id.make, sizeof id.make));
    info.insert("model", text(id.model, sizeof id.model));
    info.insert("software", text(id.software, sizeof id.software));
    info.insert("normalized_make", text(id.normalized_make, sizeof id.normalized_make));
    info.insert("normalized_model", text(id.normalized_model, sizeof id.normalized_model));
    info.insert("color", text(id.cdesc, sizeof id.cdesc));
    info.insert("raw_count", QString::number(id.raw_count));
    info.insert("is_foveon", QString::number(id.is_foveon));
    info.insert("colors", QString::number(id.colors));
    info.insert("filters", QString::number(id.filters));
    if (withSize) {
        int w = m_raw->imgdata.sizes.raw_width;
        int h = m_raw->imgdata.sizes.raw_height;
        // Flips 5 and 6 are quarter turns, so the sides are swapped to match the upright picture:
        // 6000 x 4000 is reported as 4000 x 6000.
        if (m_raw->imgdata.sizes.flip == 5 || m_raw->imgdata.sizes.flip == 6)
            std::swap(w, h);
        info.insert("width", QString::number(w));
        info.insert("height", QString::number(h));
    }
    return info;
}

QSize RawImageReader::getSize()
{
    const QMap<QString, QString> info = getInfo(true);
    // The map is empty only when resetFile failed, since otherwise the fixed keys are there.
    if (info.isEmpty()) {
        GLIM_ERROR(lcImgLib) << "Failed to get image size!";
        return {};
    }
    return QSize(info.value("width").toInt(), info.value("height").toInt());
}

QImage RawImageReader::readImage(const QSize& target)
{
    if (!resetFile())
        return {};
    if (!target.isValid())
        return readHelper(false, target);
    const auto& th = m_raw->imgdata.thumbnail;
    // The thumbnail has to cover the target on both sides: 1616 x 1080 serves a target of 1200 x
    // 800 but not one of 1200 x 1200, which goes on to a decode.
    if (th.twidth >= target.width() && th.theight >= target.height() && th.tformat != 0) {
        qCDebug(lcImgLib) << "[img]"
                          << "reading thumbnail";
        return readHelper(true, target);
    }
    const auto& sz = m_raw->imgdata.sizes;
    // Half size halves each side, so the picture must be at least twice the target. With 6000 x
    // 4000 and a target of 1500 x 1000 the decode gives 3000 x 2000, which readHelper then scales
    // down. The flag has to be set before readHelper starts the decode.
    if (sz.iwidth >= 2 * target.width() && sz.iheight >= 2 * target.height()) {
        qCDebug(lcImgLib) << "[img]"
                          << "reading half sz" << sz.iwidth << sz.iheight << target;
        m_raw->imgdata.params.half_size = 1;
    }
    return readHelper(false, target);
}

QImage RawImageReader::readThumbnail(const QSize& target)
{
    if (!resetFile())
        return {};
    // Takes the embedded thumbnail whatever its size; one smaller than the target is not enlarged.
    return readHelper(true, target);
}

// Needs a file just opened by resetFile. Only the full decode goes through dcraw_process, as the
// thumbnail is already a finished picture.
QImage RawImageReader::readHelper(bool thumbnail, const QSize& target)
{
    int rc = thumbnail ? m_raw->unpack_thumb() : m_raw->unpack();
    if (rc != LIBRAW_SUCCESS) {
        GLIM_ERROR(lcImgLib)
            << QStringLiteral("Failed to run %1: %2").arg(thumbnail ? "unpack_thumb" : "unpack", libraw_strerror(rc));
        return {};
    }
    if (!thumbnail) {
        rc = m_raw->dcraw_process();
        if (rc != LIBRAW_SUCCESS) {
            GLIM_ERROR(lcImgLib) << QStringLiteral("Failed to run dcraw_process: %1").arg(libraw_strerror(rc));
            return {};
        }
    }
    int err = 0;
    libraw_processed_image_t* mem = thumbnail ? m_raw->dcraw_make_mem_thumb(&err) : m_raw->dcraw_make_mem_image(&err);
    // Frees LibRaw's buffer on every return below. The branches copy or decode out of it, so the
    // returned image does not point into it.
    struct Free {
        libraw_processed_image_t* p;
        ~Free()
        {
            if (p)
                LibRaw::dcraw_clear_mem(p);
        }
    } freeMem{mem};
    if (err != 0 || !mem) {
        GLIM_ERROR(lcImgLib) << "Failed to create image data!";
        return {};
    }
    QImage img;
    if (mem->type == LIBRAW_IMAGE_JPEG) {
        if (!img.loadFromData(mem->data, int(mem->data_size), "JPEG")) {
            GLIM_ERROR(lcImgLib) << "Failed to load JPEG data!";
            return {};
        }
    } else if (mem->colors == 3) {
        // A P6 header in front of the samples lets Qt's own PPM reader build the image. The
        // maximum value follows from the depth: 8 bits give 255, 16 bits give 65535.
        QByteArray pnm =
            QStringLiteral("P6\n%1 %2\n%3\n").arg(mem->width).arg(mem->height).arg((1 << mem->bits) - 1).toLatin1();
        pnm.append(reinterpret_cast<const char*>(mem->data), qsizetype(mem->data_size));
        if (!img.loadFromData(pnm)) {
            GLIM_ERROR(lcImgLib) << "Failed to load image from data!";
            return {};
        }
    } else {
        img = grayFromSamples(mem);
        if (img.isNull()) {
            GLIM_ERROR(lcImgLib) << "Failed to load image from data!";
            return {};
        }
    }
    if (thumbnail) {
        // dcraw_process has already turned a full decode, but the thumbnail comes as stored and is
        // turned here. With flip 6 a thumbnail of 1616 x 1080 becomes 1080 x 1616.
        QTransform t;
        switch (m_raw->imgdata.sizes.flip) {
        case 1:
            t.scale(-1, 1);
            break;
        case 2:
            t.scale(1, -1);
            break;
        case 3:
            t.rotate(180);
            break;
        case 4:
            t.scale(-1, 1);
            t.rotate(270);
            break;
        case 5:
            t.rotate(270);
            break;
        case 6:
            t.rotate(90);
            break;
        case 7:
            t.scale(1, -1);
            t.rotate(270);
            break;
        default:
            break;
        }
        if (!t.isIdentity())
            img = img.transformed(t, Qt::FastTransformation);
    }
    // Done after the turn, so the target is compared with the upright picture. It only shrinks and
    // keeps the proportions: 3000 x 2000 for a target of 1500 x 1500 becomes 1500 x 1000.
    if (target.isValid() && (img.width() > target.width() || img.height() > target.height()))
        img = img.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img;
}

namespace glim_image {

QMap<QString, QString> rawInfo(const QString& path, bool withSize)
{
    // The reader lives for this one call, and LibRaw's data is released with it.
    RawImageReader reader(path);
    return reader.getInfo(withSize);
}

} // namespace glim_image
