/*
 * Turns the bytes of a GIF into palette-index frames and composes them on demand on one RGBA
 * canvas. scan() reads the whole file through giflib once and copies what it keeps, so later calls
 * don't need the source bytes. After that two positions move independently: framePrepare() steps
 * m_cursor and says which frame comes next and for how long, while frameDecode() brings the canvas
 * to a given index and records it in m_decoded. Because each frame is painted over the result of
 * the ones before it, frameDecode() replays disposal and drawing in file order. scan() has to come
 * first; without frames both calls return ErrBadFrame.
 */
#include "viewers/picture/gif/gifdecoder.h"

#include "viewers/picture/gif/animatedframesource.h"
#include "viewers/picture/picturelog.h"

#include <QPainter>

#include <cstring>
#include <gif_lib.h>

namespace {

struct MemReader {
    const uchar* data;
    qint64 size;
    qint64 pos;
};

// giflib's read callback. A count below len tells giflib that the data ended early, which is how a
// truncated file turns into GIF_ERROR inside scan().
int readMem(GifFileType* gif, GifByteType* buf, int len)
{
    auto* r = static_cast<MemReader*>(gif->UserData);
    const qint64 n = std::min<qint64>(len, r->size - r->pos);
    if (n <= 0)
        return 0;
    memcpy(buf, r->data + r->pos, size_t(n));
    r->pos += n;
    return int(n);
}

QList<QRgb> paletteOf(const ColorMapObject* map)
{
    QList<QRgb> out;
    if (!map || !map->Colors)
        return out;
    out.reserve(map->ColorCount);
    for (int i = 0; i < map->ColorCount; ++i)
        out.append(qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    return out;
}

} // namespace

GifDecoder::GifDecoder() = default;
GifDecoder::~GifDecoder() = default;

void GifDecoder::setFrameDelayBehaviour(quint32 minCs, quint32 defaultCs)
{
    // Both values take effect in framePrepare(), not in scan(), so FrameInfo::delayCs keeps the
    // delay as stored in the file.
    m_minDelay = minCs;
    m_defaultDelay = defaultCs;
}

QString GifDecoder::errorText(Result r)
{
    switch (r) {
    case Ok:
        return QStringLiteral("Success");
    case ErrData:
        return QStringLiteral("GIF source data is invalid, and no frames are recoverable");
    case ErrOom:
        return QStringLiteral("Out of memory");
    case ErrTooBig:
        return QStringLiteral("GIF is too large to decode");
    case ErrBadFrame:
        return QStringLiteral("Requested frame does not exist");
    case ErrFrameDisplay:
        return QStringLiteral("Frame can't be displayed");
    case ErrAnimationEnd:
        return QStringLiteral("Animation complete");
    }
    return {};
}

GifDecoder::Result GifDecoder::scan(const QByteArray& data)
{
    m_info = Info();
    m_frames.clear();
    m_canvas = QImage();
    m_decoded = -1;
    reset();
    // Declared before the closer so that it outlives the giflib handle, which holds a pointer to
    // it.
    MemReader mem{reinterpret_cast<const uchar*>(data.constData()), data.size(), 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&mem, readMem, &err);
    if (!gif)
        return ErrData;
    // Closes the handle on each of the return paths below.
    struct Closer {
        GifFileType* g;
        ~Closer()
        {
            int e = 0;
            DGifCloseFile(g, &e);
        }
    } closer{gif};

    if (gif->SWidth <= 0 || gif->SHeight <= 0)
        return ErrData;
    // Tested on the header alone, before any frame is stored or the canvas is allocated.
    if (glim_image::anim::canvasTooLarge(gif->SWidth, gif->SHeight))
        return ErrTooBig;
    m_info.width = gif->SWidth;
    m_info.height = gif->SHeight;
    const QList<QRgb> globalPalette = paletteOf(gif->SColorMap);

    // A graphics control block describes the image that follows it, so it is held here until that
    // image is read.
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    bool haveGcb = false;
    qint64 rasterBytes = 0;
    Result result = Ok;
    bool done = false;
    while (!done) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            result = ErrData;
            break;
        }
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                result = ErrData;
                done = true;
                break;
            }
            const GifImageDesc& d = gif->Image;
            // Only the part on the screen is kept: a frame far larger than the screen costs no more than it.
            const QRect full(d.Left, d.Top, d.Width, d.Height);
            const QRect shown = full.intersected(QRect(0, 0, gif->SWidth, gif->SHeight));
            // All limits are checked before the frame's buffers are allocated. The raster budget
            // counts the on-screen part, while the pixel limit applies to the full frame, since a
            // whole line of d.Width is buffered. Hitting a limit on the first frame fails with
            // ErrTooBig; later on the frames read so far remain and the scan stops.
            if (d.Width <= 0 || d.Height <= 0 || glim_image::exceedsPixelLimit(d.Width, d.Height) ||
                m_frames.size() >= kMaxFrames ||
                rasterBytes + qint64(shown.width()) * shown.height() > kMaxRasterBytes) {
                result = m_frames.isEmpty() ? ErrTooBig : ErrData;
                done = true;
                break;
            }
            Frame f;
            f.pixels.resize(qsizetype(shown.width()) * shown.height());
            QByteArray line(d.Width, '\0');
            auto* lp = reinterpret_cast<GifPixelType*>(line.data());
            auto* px = reinterpret_cast<uchar*>(f.pixels.data());
            // Off-screen rows still have to be read from the stream, as the compressed data can't
            // be skipped by row; they are just not stored. When the frame lies wholly off screen,
            // shown is a null rectangle with bottom -1, so no row passes the test.
            auto keepRow = [&](int y) {
                const int sy = d.Top + y;
                if (sy < shown.top() || sy > shown.bottom())
                    return;
                memcpy(px + qsizetype(sy - shown.top()) * shown.width(), lp + (shown.left() - d.Left),
                       size_t(shown.width()));
            };
            // Interlaced images arrive in four passes; store rows in display order.
            static const int offsets[] = {0, 4, 2, 1};
            // For a height of 10 the passes deliver rows 0 and 8, then 4, then 2 and 6, then 1, 3,
            // 5, 7 and 9.
            static const int jumps[] = {8, 8, 4, 2};
            bool ok = true;
            if (d.Interlace) {
                for (int pass = 0; pass < 4 && ok; ++pass)
                    for (int y = offsets[pass]; y < d.Height && ok; y += jumps[pass]) {
                        ok = DGifGetLine(gif, lp, d.Width) == GIF_OK;
                        if (ok)
                            keepRow(y);
                    }
            } else {
                for (int y = 0; y < d.Height && ok; ++y) {
                    ok = DGifGetLine(gif, lp, d.Width) == GIF_OK;
                    if (ok)
                        keepRow(y);
                }
            }
            // A frame that breaks off midway is dropped whole, because f is appended further down;
            // the frames before it stay.
            if (!ok) {
                result = ErrData;
                done = true;
                break;
            }
            // A local colour table replaces the global one entirely. With neither, the palette is
            // empty and drawFrame() paints opaque black.
            f.palette = d.ColorMap ? paletteOf(d.ColorMap) : globalPalette;
            f.info.rect = shown.isEmpty() ? QRect() : shown;
            f.info.display = true;
            f.info.delayCs = haveGcb ? quint32(std::max(0, gcb.DelayTime)) : 0;
            f.info.disposal = haveGcb ? gcb.DisposalMode : 0;
            f.transparentIndex = haveGcb ? gcb.TransparentColor : -1;
            f.info.transparency = f.transparentIndex >= 0;
            rasterBytes += f.pixels.size();
            m_frames.append(std::move(f));
            // The control block is used up by this image. If it stayed, the next image without one
            // would inherit its delay, disposal and transparent index.
            haveGcb = false;
            gcb = GraphicsControlBlock{};
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
                result = ErrData;
                done = true;
                break;
            }
            // ext[0] is the length of the sub-block and its data start at ext[1].
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                haveGcb = DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK;
            }
            // Worked out before the loop, because DGifGetExtensionNext() replaces ext with the
            // following sub-block.
            const bool netscape = code == APPLICATION_EXT_FUNC_CODE && ext && ext[0] == 11 &&
                                  (memcmp(ext + 1, "NETSCAPE2.0", 11) == 0 || memcmp(ext + 1, "ANIMEXTS1.0", 11) == 0);
            bool first = true;
            // Runs until giflib sets ext to null, for unknown extensions too: the next record can
            // be read properly only after all sub-blocks are consumed.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
                    result = ErrData;
                    done = true;
                    break;
                }
                if (netscape && first && ext && ext[0] >= 3 && ext[1] == 1) {
                    // The stored value repeats the animation; plays are one more, 0 stays forever.
                    const int repeats = ext[2] | (ext[3] << 8);
                    // A stored 2, in bytes 2 and 0, gives a loopMax of 3.
                    m_info.loopMax = repeats == 0 ? 0 : repeats + 1;
                }
                first = false;
            }
            break;
        }
        case TERMINATE_RECORD_TYPE:
            done = true;
            break;
        default:
            break;
        }
    }
    m_info.frameCount = int(m_frames.size());
    m_displayable = 0;
    for (const Frame& f : std::as_const(m_frames))
        m_displayable += f.info.display ? 1 : 0;
    // A file that ends cleanly but holds no image counts as invalid data.
    if (m_frames.isEmpty())
        return result == Ok ? ErrData : result;
    // RGBA8888 fixes the byte order in memory on any platform, which drawFrame() relies on when it
    // writes single bytes.
    m_canvas = QImage(m_info.width, m_info.height, QImage::Format_RGBA8888);
    if (m_canvas.isNull()) {
        m_frames.clear();
        m_info.frameCount = 0;
        return ErrOom;
    }
    m_canvas.fill(Qt::transparent);
    // May be an error although frames exist, so callers look at frameCount to decide whether the
    // picture is usable.
    return result;
}

const GifDecoder::FrameInfo* GifDecoder::frameInfo(int index) const
{
    if (index < 0 || index >= m_frames.size())
        return nullptr;
    return &m_frames[index].info;
}

qint64 GifDecoder::storedBytes() const
{
    qint64 n = 0;
    for (const Frame& f : m_frames)
        n += f.pixels.size();
    return n;
}

void GifDecoder::reset()
{
    // The canvas and m_decoded are left alone, so rewinding the cursor costs no redraw by itself.
    m_cursor = -1;
    m_loopCount = 0;
}

int GifDecoder::nextDisplayable(int from, bool* wrapped) const
{
    *wrapped = false;
    const int n = int(m_frames.size());
    int next = from;
    // Tries n positions starting after from, so from itself comes last and a lone displayable
    // frame is its own successor. A from of -1 starts at frame 0.
    for (int i = 0; i < n; ++i) {
        ++next;
        if (next >= n) {
            next = 0;
            *wrapped = true;
        }
        if (m_frames[next].info.display)
            return next;
    }
    return -1;
}

GifDecoder::Result GifDecoder::framePrepare(int* frame, quint32* delayCs)
{
    if (m_frames.isEmpty())
        return ErrBadFrame;
    if (m_info.loopMax != 0 && m_loopCount >= m_info.loopMax)
        return ErrAnimationEnd;
    bool wrapped = false;
    const int next = nextDisplayable(m_cursor, &wrapped);
    if (next < 0)
        return ErrFrameDisplay;
    // Moving to the same or a lower index means a play has been completed. With three frames and a
    // loopMax of 2, the first step from 2 to 0 raises the count to 1 and goes on; the second
    // raises it to 2 and ends the animation, with the cursor still on frame 2.
    if (m_cursor >= 0 && next <= m_cursor)
        ++m_loopCount;
    if (m_info.loopMax != 0 && m_loopCount >= m_info.loopMax)
        return ErrAnimationEnd;
    quint32 delay = m_frames[next].info.delayCs;
    if (delay < m_minDelay)
        delay = m_defaultDelay;
    if (m_displayable == 1) {
        delay = kInfinite;
    } else if (m_info.loopMax != 0) {
        // Looks one step ahead so that the last frame of the last play is reported as lasting
        // forever. In the same example that is frame 2 with a loop count of 1.
        bool w = false;
        const int after = nextDisplayable(next, &w);
        if (after <= next && m_loopCount + 1 >= m_info.loopMax)
            delay = kInfinite;
    }
    m_cursor = next;
    *frame = next;
    *delayCs = delay;
    return Ok;
}

// Undoes frame index as its disposal asks, just before the next frame is drawn. It must be the
// frame drawn last, since m_saved holds the area of that one alone.
void GifDecoder::disposeFrame(int index)
{
    const Frame& f = m_frames[index];
    const QRect r = f.info.rect.intersected(m_canvas.rect());
    if (r.isEmpty())
        return;
    // Background disposal clears to transparent, not to the background colour of the file.
    if (f.info.disposal == DISPOSE_BACKGROUND) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            memset(m_canvas.scanLine(y) + r.left() * 4, 0, size_t(r.width()) * 4);
    } else if (f.info.disposal == DISPOSE_PREVIOUS && !m_saved.isNull()) {
        for (int y = 0; y < m_saved.height(); ++y)
            memcpy(m_canvas.scanLine(r.top() + y) + r.left() * 4, m_saved.constScanLine(y), size_t(r.width()) * 4);
    }
}

void GifDecoder::drawFrame(int index)
{
    const Frame& f = m_frames[index];
    const QRect r = f.info.rect.intersected(m_canvas.rect());
    // Dropped for each frame, so a restore can never use the area of an earlier one.
    m_saved = QImage();
    if (r.isEmpty())
        return;
    if (f.info.disposal == DISPOSE_PREVIOUS)
        m_saved = m_canvas.copy(r);
    const int fw = f.info.rect.width();
    const auto* px = reinterpret_cast<const uchar*>(f.pixels.constData());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        uchar* dst = m_canvas.scanLine(y);
        // Stored rows are as wide as the frame's rectangle, so the offset is counted from its
        // corner and not from the canvas.
        const uchar* src = px + qsizetype(y - f.info.rect.top()) * fw + (r.left() - f.info.rect.left());
        for (int x = 0; x < r.width(); ++x) {
            const int ci = src[x];
            // Skipped pixels keep what the earlier frames left on the canvas.
            if (ci == f.transparentIndex)
                continue;
            const QRgb c = ci < f.palette.size() ? f.palette[ci] : qRgb(0, 0, 0);
            uchar* p = dst + (r.left() + x) * 4;
            p[0] = uchar(qRed(c));
            p[1] = uchar(qGreen(c));
            p[2] = uchar(qBlue(c));
            p[3] = 255;
        }
    }
}

GifDecoder::Result GifDecoder::frameDecode(int index, const QImage** out)
{
    if (index < 0 || index >= m_frames.size() || m_canvas.isNull())
        return ErrBadFrame;
    // Asking for the frame already composed returns the canvas untouched.
    if (index != m_decoded) {
        int start;
        // Disposal can't be run backwards, so an earlier frame means starting again from an empty
        // canvas: going from 50 to 49 draws 0 to 49 anew.
        if (m_decoded < 0 || index < m_decoded) {
            m_canvas.fill(Qt::transparent);
            m_saved = QImage();
            start = 0;
        } else {
            start = m_decoded + 1;
        }
        for (int i = start; i <= index; ++i) {
            // Going from 2 to 4 disposes 2, draws 3, disposes 3 and draws 4. Frame 4 stays
            // undisposed, as it is the picture to show.
            if (i > 0 && (i > start || start > 0))
                disposeFrame(i - 1);
            drawFrame(i);
        }
        m_decoded = index;
    }
    *out = &m_canvas;
    return Ok;
}
