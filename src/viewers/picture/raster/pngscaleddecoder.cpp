/*
 * Decodes a PNG row by row with libpng and averages blocks of source pixels into one target pixel
 * each. Rows are converted to 8-bit BGRA, weighted by alpha and added to sums per target column;
 * when the target row changes, the sums are divided, written out and cleared. libpng reports
 * errors by a long jump, so what owns memory lives in a State created before the jump point, and a
 * failure there returns a null picture.
 */
#include "viewers/picture/raster/pngscaleddecoder.h"

#include <QIODevice>

#include <csetjmp>
#include <memory>
#include <vector>

#include <png.h>

namespace {

void readData(png_structp png, png_bytep data, png_size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    // png_error does not return: it ends in onError, which jumps back into decode.
    if (device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "The file is cut short.");
}

void onError(png_structp png, png_const_charp message)
{
    auto* text = static_cast<QString*>(png_get_error_ptr(png));
    if (text)
        *text = QString::fromLatin1(message);
    // libpng requires that an error handler not return, so the message is copied first and the
    // jump comes last.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Everything the decode touches after the jump point, so that a long jump skips no destructor.
struct State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    QString message;
    std::vector<uchar> row;
    std::vector<quint64> sums;
    std::vector<quint32> columnCount;
    std::vector<int> column; // the target column of each source column
    QImage out;

    ~State() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

} // namespace

QImage PngScaledDecoder::decode(QIODevice* device, const QSize& target, QString* error)
{
    // Set before setjmp and not reassigned, so the pointer is still valid after a jump; a plain
    // local changed in between would have an indeterminate value.
    const auto state = std::make_unique<State>();
    State& s = *state;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.message, onError, onWarning);
    if (!s.png)
        return {};
    s.info = png_create_info_struct(s.png);
    if (!s.info)
        return {};
    if (setjmp(png_jmpbuf(s.png))) {
        if (error)
            *error = s.message;
        return {};
    }
    png_set_read_fn(s.png, device, readData);
    // The header's claims are what this decoder exists for: libpng's own dimension limit must not refuse them.
    png_set_user_limits(s.png, 0x7fffffff, 0x7fffffff);
    png_read_info(s.png, s.info);
    const quint32 w = png_get_image_width(s.png, s.info);
    const quint32 h = png_get_image_height(s.png, s.info);
    if (png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE) {
        if (error)
            *error = QStringLiteral("interlaced");
        return {};
    }
    // Enlarging is refused because the averaging needs at least one source row and column for each
    // target one.
    if (w == 0 || h == 0 || !target.isValid() || target.isEmpty() || quint32(target.width()) > w ||
        quint32(target.height()) > h)
        return {};
    // Palette, grey, 16-bit and alpha-less pictures all become four bytes a pixel in the order B,
    // G, R, A, with alpha 255 where the file has none; the row size check below confirms it.
    png_set_expand(s.png);
    png_set_strip_16(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_filler(s.png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != png_size_t(w) * 4)
        return {};

    const int tw = target.width();
    const int th = target.height();
    s.out = QImage(target, QImage::Format_ARGB32_Premultiplied);
    if (s.out.isNull())
        return {};
    s.row.resize(size_t(w) * 4);
    // 64 bits, since one opaque white pixel adds 65025 and 32 bits would overflow after 66051 of
    // them.
    s.sums.assign(size_t(tw) * 4, 0);
    s.columnCount.assign(size_t(tw), 0);
    s.column.resize(w);
    for (quint32 x = 0; x < w; ++x) {
        s.column[x] = int(quint64(x) * quint64(tw) / w);
        ++s.columnCount[size_t(s.column[x])];
    }
    int currentRow = 0;
    quint32 rowsIn = 0;
    const auto flush = [&s, tw, &rowsIn](int ty) {
        auto* line = reinterpret_cast<QRgb*>(s.out.scanLine(ty));
        for (int tx = 0; tx < tw; ++tx) {
            // With one opaque white and one transparent pixel, n is 2: colour is 65025 / 510 = 127
            // and alpha 255 / 2 = 127, which is half-transparent white, premultiplied.
            const quint64 n = quint64(s.columnCount[size_t(tx)]) * rowsIn;
            const quint64* v = &s.sums[size_t(tx) * 4];
            // Sums of alpha-weighted colour: the average is premultiplied already.
            line[tx] =
                n ? qRgba(int(v[2] / (255 * n)), int(v[1] / (255 * n)), int(v[0] / (255 * n)), int(v[3] / n)) : 0;
        }
        std::fill(s.sums.begin(), s.sums.end(), 0);
        rowsIn = 0;
    };
    for (quint32 y = 0; y < h; ++y) {
        // For 10 rows into 4 this gives 0 0 0 1 1 2 2 2 3 3: it grows by at most one, so no target
        // row is skipped.
        const int ty = int(quint64(y) * quint64(th) / h);
        if (ty != currentRow) {
            flush(currentRow);
            currentRow = ty;
        }
        png_read_row(s.png, s.row.data(), nullptr);
        const uchar* p = s.row.data();
        for (quint32 x = 0; x < w; ++x, p += 4) {
            quint64* v = &s.sums[size_t(s.column[x]) * 4];
            const quint32 a = p[3];
            v[0] += quint32(p[0]) * a;
            v[1] += quint32(p[1]) * a;
            v[2] += quint32(p[2]) * a;
            v[3] += a;
        }
        ++rowsIn;
    }
    // No later row triggers the flush of the last target row.
    flush(currentRow);
    png_read_end(s.png, nullptr);
    return std::move(s.out);
}
