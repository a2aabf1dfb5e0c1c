#include "viewers/picture/raster/jpegdecoder.h"

#include "platform/core/files.h"
#include "platform/processheap.h"
#include "viewers/picture/picturelog.h"
#include "utilities/sharedreadfile.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <jpeglib.h>

namespace {

constexpr int kChunk = 256 * 1024;

struct Source {
    jpeg_source_mgr pub;
    QIODevice* device;
    const JpegDecoder::ReadAt* readAt; // instead of the device, from `offset` on
    qint64 offset;
    JOCTET* buffer;
    bool cutShort;
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    qint64 n = 0;
    if (src->readAt) {
        n = (*src->readAt)(src->offset, reinterpret_cast<char*>(src->buffer), kChunk);
        if (n > 0)
            src->offset += n;
    } else {
        n = src->device->read(reinterpret_cast<char*>(src->buffer), kChunk);
    }
    if (n <= 0) {
        // A cut file ends as libjpeg expects: an end-of-image marker, so the rows read so far stay.
        src->cutShort = true;
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->pub.bytes_in_buffer = 2;
    } else {
        src->pub.bytes_in_buffer = size_t(n);
    }
    src->pub.next_input_byte = src->buffer;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        fillInput(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void quietMessage(j_common_ptr, int) {}

// Pictures of this size and more are decoded into a buffer of large pages.
constexpr qint64 kLargeBufferBytes = 8ll << 20;

// The buffer's size is recorded at its start; the picture's rows follow, still aligned for wide stores.
constexpr qint64 kRecordBytes = 64;

void releaseLargeBuffer(void* info)
{
    auto* record = static_cast<qint64*>(info);
    glim::platform::freeLargeBuffer(record, std::size_t(*record));
}

// A 32-bit picture whose buffer, when large, comes from large pages: decoding writes each fresh page once, and on
// a virtual machine a fault per 4 KiB page costs more than the decoding itself. *block: that buffer, null for none.
QImage allocatePicture(int width, int height, uchar** block)
{
    *block = nullptr;
    const qint64 bpl = qint64(width) * 4;
    const qint64 bytes = bpl * height;
    if (bytes < kLargeBufferBytes)
        return QImage(width, height, QImage::Format_RGB32);
    const qint64 total = bytes + kRecordBytes;
    auto* buffer = static_cast<uchar*>(glim::platform::allocateLargeBuffer(std::size_t(total)));
    if (!buffer)
        return QImage(width, height, QImage::Format_RGB32);
    auto* record = reinterpret_cast<qint64*>(buffer);
    *record = total;
    QImage image(buffer + kRecordBytes, width, height, bpl, QImage::Format_RGB32, releaseLargeBuffer, record);
    if (image.isNull())
        glim::platform::freeLargeBuffer(buffer, std::size_t(total));
    else
        *block = buffer;
    return image;
}

// Faults a large picture's pages in from its end while the decoder fills it from the top: the kernel's clearing of
// fresh pages then runs beside the decoding instead of inside it. Stops where the decoder has got to. A large buffer
// goes on in small pages once its huge ones come slowly, as they do after a pause in a virtual machine.
class Prefault {
public:
    Prefault() = default;
    Prefault(const Prefault&) = delete;
    Prefault& operator=(const Prefault&) = delete;
    ~Prefault()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    // The rows [data, data + bytes); `block`: the large buffer of `length` bytes that holds them, or null.
    void start(uchar* data, qint64 bytes, uchar* block, qint64 length)
    {
        try {
            m_thread = std::thread([this, data, bytes, block, length] {
                constexpr qint64 kStep = 2ll << 20;
                // In a large buffer the steps are its own huge pages, so that each is timed alone.
                const qint64 offset = block ? data - block : 0;
                qint64 end = block ? (length + kStep - 1) / kStep * kStep - offset : bytes;
                glim::platform::LargePageCost cost;
                for (; end > m_filled.load(std::memory_order_relaxed) + kStep && !m_stop; end -= kStep) {
                    const qint64 from = std::max<qint64>(0, end - kStep);
                    const bool ok = block ? glim::platform::prepareLargeBlock(block, std::size_t(length),
                                                                              std::size_t(offset + from),
                                                                              std::size_t(offset + end), &cost)
                                          : glim::platform::prefaultLargeBuffer(data + from, std::size_t(end - from));
                    if (!ok)
                        return;
                }
            });
        } catch (const std::system_error&) {
            // No thread to spare: the decoder meets the faults itself.
        }
    }
    void filled(qint64 bytes) { m_filled.store(bytes, std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_filled{0};
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

// The decompressor with its source and error handling; destroyed on every way out, also after a long jump.
struct Decompress {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    Source src{};

    explicit Decompress(QIODevice* device, const JpegDecoder::ReadAt* readAt = nullptr)
    {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = errorExit;
        err.pub.emit_message = quietMessage;
        err.message[0] = 0;
        jpeg_create_decompress(&cinfo);
        src.buffer = static_cast<JOCTET*>(
            (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, kChunk));
        src.device = device;
        src.readAt = readAt;
        src.offset = 0;
        src.cutShort = false;
        src.pub.init_source = initSource;
        src.pub.fill_input_buffer = fillInput;
        src.pub.skip_input_data = skipInput;
        src.pub.resync_to_restart = jpeg_resync_to_restart;
        src.pub.term_source = termSource;
        src.pub.bytes_in_buffer = 0;
        src.pub.next_input_byte = nullptr;
        cinfo.src = &src.pub;
    }
    ~Decompress() { jpeg_destroy_decompress(&cinfo); }

    // What the decode fills, here so that a long jump skips no destructor. The prefault thread and the lower rows'
    // thread end before the picture's buffer can go.
    QImage image;
    QByteArray icc;
    Prefault prefault;
    std::unique_ptr<class LowerRows> lower;
};

// The output every decode asks for: 32-bit rows as QImage::Format_RGB32 holds them on a little-endian machine, the
// slow integer DCT, scaled by m/8; and a bound on what a progressive picture keeps while it decodes.
void setOutput(jpeg_decompress_struct& cinfo, int m)
{
    cinfo.mem->max_memory_to_use = 512l * 1024 * 1024;
    cinfo.scale_num = unsigned(m);
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.dct_method = JDCT_ISLOW;
}

// Decodes the next rows, up to 16 and not past `end`, into the picture at `bits`.
void readRows(jpeg_decompress_struct& cinfo, uchar* bits, qsizetype bytesPerLine, int end)
{
    JSAMPROW rows[16];
    const int first = int(cinfo.output_scanline);
    const int count = std::min<int>(16, end - first);
    for (int i = 0; i < count; ++i)
        rows[i] = bits + qsizetype(first + i) * bytesPerLine;
    jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count));
}

// A picture this large at its stored size is decoded in two parts at once.
constexpr qint64 kSplitPixels = 4'000'000;
// The upper part's share of the rows. The lower part reads the rows above only as far as their coefficients, which
// costs about three quarters of decoding them in a photo of fine detail and less in a smoother one: the two parts
// then end about together.
constexpr double kUpperShare = 0.7;

// The lower rows of a large picture, decoded on a thread of their own from a second reading of the file into the
// same buffer, from row `first` down; the upper part's decode stops there. jpeg_skip_scanlines() takes the rows above
// through the entropy decoder only, and the rows after it come out as a whole decode makes them. On any fault (a cut
// file, an error, a header that differs) it gives up, and the upper part's decode goes on to the end itself.
class LowerRows {
public:
    LowerRows(const JpegDecoder::ReadAt& readAt, const jpeg_decompress_struct& upper, uchar* bits,
              qsizetype bytesPerLine, int first, const std::function<bool()>& stop)
        : m_readAt(readAt), m_width(upper.image_width), m_height(upper.image_height),
          m_space(upper.jpeg_color_space), m_components(upper.num_components), m_outWidth(upper.output_width),
          m_outHeight(upper.output_height), m_bits(bits), m_bytesPerLine(bytesPerLine), m_first(first), m_stop(stop)
    {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to spare: the upper part decodes every row.
        }
    }
    ~LowerRows()
    {
        m_cancel = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    LowerRows(const LowerRows&) = delete;
    LowerRows& operator=(const LowerRows&) = delete;

    bool started() const { return m_thread.joinable(); }
    int rows() const { return m_rows.load(std::memory_order_relaxed); }
    // Waits for the thread; true when it decoded every row from first() to the end.
    bool finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_whole.load();
    }

private:
    bool stopped() const { return m_cancel.load(std::memory_order_relaxed) || (m_stop && m_stop()); }

    void run()
    {
        const auto state = std::make_unique<Decompress>(nullptr, &m_readAt);
        Decompress& d = *state;
        if (setjmp(d.err.jump))
            return;
        if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK)
            return;
        if (d.cinfo.image_width != m_width || d.cinfo.image_height != m_height ||
            d.cinfo.jpeg_color_space != m_space || d.cinfo.num_components != m_components ||
            jpeg_has_multiple_scans(&d.cinfo))
            return;
        setOutput(d.cinfo, 8);
        jpeg_start_decompress(&d.cinfo);
        if (d.cinfo.output_width != m_outWidth || d.cinfo.output_height != m_outHeight)
            return;
        if (jpeg_skip_scanlines(&d.cinfo, JDIMENSION(m_first)) != JDIMENSION(m_first))
            return;
        const int height = int(m_outHeight);
        while (int(d.cinfo.output_scanline) < height) {
            if (stopped() || d.src.cutShort)
                return;
            readRows(d.cinfo, m_bits, m_bytesPerLine, height);
            m_rows.store(int(d.cinfo.output_scanline) - m_first, std::memory_order_relaxed);
        }
        m_whole = !d.src.cutShort;
    }

    const JpegDecoder::ReadAt& m_readAt;
    const JDIMENSION m_width, m_height;
    const J_COLOR_SPACE m_space;
    const int m_components;
    const JDIMENSION m_outWidth, m_outHeight;
    uchar* const m_bits;
    const qsizetype m_bytesPerLine;
    const int m_first;
    const std::function<bool()>& m_stop;
    std::atomic_bool m_cancel{false};
    std::atomic_bool m_whole{false};
    std::atomic_int m_rows{0};
    std::thread m_thread; // last: started once the rest is made
};

} // namespace

int JpegDecoder::scaleNumerator(const QSize& stored, const QSize& target)
{
    if (!target.isValid() || target.isEmpty())
        return 8;
    for (int m = 1; m < 8; ++m) {
        const qint64 w = (qint64(stored.width()) * m + 7) / 8;
        const qint64 h = (qint64(stored.height()) * m + 7) / 8;
        if (w >= target.width() && h >= target.height())
            return m;
    }
    return 8;
}

QSize JpegDecoder::readSize(QIODevice* device)
{
    // On the heap: the state a long jump returns to is never a changed local.
    const auto d = std::make_unique<Decompress>(device);
    if (setjmp(d->err.jump))
        return {};
    if (jpeg_read_header(&d->cinfo, TRUE) != JPEG_HEADER_OK)
        return {};
    return QSize(int(d->cinfo.image_width), int(d->cinfo.image_height));
}

JpegDecoder::Status JpegDecoder::decode(QIODevice* device, const QSize& target, qint64 maxPixels, QImage* out,
                                        QString* error, const std::function<bool()>& stop, Progress* progress,
                                        const ReadAt& readAt)
{
    *out = QImage();
    const auto state = std::make_unique<Decompress>(device);
    Decompress& d = *state;
    if (setjmp(d.err.jump)) {
        d.lower.reset();
        if (error)
            *error = QString::fromLocal8Bit(d.err.message);
        // Rows decoded before a late error (a cut file) are kept, as the other readers do.
        if (!d.image.isNull() && d.cinfo.output_scanline > 0) {
            *out = d.image;
            if (error && d.src.cutShort)
                *error = cutShortText();
            return Status::Ok;
        }
        return Status::Failed;
    }
    jpeg_save_markers(&d.cinfo, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK)
        return Status::Failed;
    const J_COLOR_SPACE in = d.cinfo.jpeg_color_space;
    if (in != JCS_YCbCr && in != JCS_GRAYSCALE && in != JCS_RGB)
        return Status::Unsupported;
    const QSize stored(int(d.cinfo.image_width), int(d.cinfo.image_height));
    // The IDCT scales by m/8 while decoding; never past the pixel bound, even if the rest must then be enlarged.
    int m = scaleNumerator(stored, target);
    while (m > 1 && (qint64(stored.width()) * m / 8) * (qint64(stored.height()) * m / 8) > maxPixels)
        --m;
    setOutput(d.cinfo, m);
    jpeg_calc_output_dimensions(&d.cinfo);
    const qint64 pixels = qint64(d.cinfo.output_width) * d.cinfo.output_height;
    if (pixels <= 0 || pixels > maxPixels) {
        if (error)
            *error = QStringLiteral("Image too large");
        return Status::Failed;
    }
    {
        JOCTET* data = nullptr;
        unsigned int len = 0;
        if (jpeg_read_icc_profile(&d.cinfo, &data, &len) && data) {
            d.icc = QByteArray(reinterpret_cast<const char*>(data), int(len));
            std::free(data);
        }
    }
    uchar* block = nullptr;
    d.image = allocatePicture(int(d.cinfo.output_width), int(d.cinfo.output_height), &block);
    if (d.image.isNull()) {
        if (error)
            *error = QStringLiteral("Out of memory");
        return Status::Failed;
    }
    const qint64 bytes = d.image.sizeInBytes();
    if (bytes >= kLargeBufferBytes)
        d.prefault.start(d.image.bits(), bytes, block, block ? *reinterpret_cast<const qint64*>(block) : 0);
    jpeg_start_decompress(&d.cinfo);
    uchar* const bits = d.image.bits();
    const int height = int(d.cinfo.output_height);
    int end = height;
    if (readAt && m == 8 && pixels >= kSplitPixels && !jpeg_has_multiple_scans(&d.cinfo) &&
        QThread::idealThreadCount() >= 2) {
        // On a row group's edge, where the lower part's skip ends cleanly.
        const int group = d.cinfo.max_v_samp_factor * d.cinfo.min_DCT_scaled_size;
        const int first = group > 0 ? int(height * kUpperShare) / group * group : 0;
        if (first > 0 && first < height) {
            d.lower = std::make_unique<LowerRows>(readAt, d.cinfo, bits, d.image.bytesPerLine(), first, stop);
            if (d.lower->started()) {
                end = first;
                if (progress)
                    progress->twoParts.store(true, std::memory_order_relaxed);
            } else {
                d.lower.reset();
            }
        }
    }
    for (;;) {
        while (int(d.cinfo.output_scanline) < end) {
            if (stop && stop()) {
                if (error)
                    *error = QStringLiteral("Stopped");
                return Status::Failed;
            }
            readRows(d.cinfo, bits, d.image.bytesPerLine(), end);
            d.prefault.filled(qint64(d.cinfo.output_scanline) * d.image.bytesPerLine());
            if (progress)
                progress->rows.store(int(d.cinfo.output_scanline) + (d.lower ? d.lower->rows() : 0),
                                     std::memory_order_relaxed);
        }
        if (!d.lower)
            break;
        const bool whole = d.lower->finish();
        d.lower.reset();
        if (whole)
            break;
        end = height; // the lower part gave up: the rest as a single decode does it
    }
    if (int(d.cinfo.output_scanline) == height)
        jpeg_finish_decompress(&d.cinfo);
    if (progress)
        progress->rows.store(height, std::memory_order_relaxed);
    QImage image = std::move(d.image);
    if (!d.icc.isEmpty()) {
        const QColorSpace cs = QColorSpace::fromIccProfile(d.icc);
        if (cs.isValid())
            image.setColorSpace(cs);
    }
    if (target.isValid() && !target.isEmpty() && image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    *out = image;
    if (error && d.src.cutShort)
        *error = cutShortText();
    return Status::Ok;
}

QString JpegDecoder::cutShortText()
{
    return QCoreApplication::translate("ImageViewer", "The file is cut short: only the part that was read is shown.");
}

JpegBackgroundDecode::JpegBackgroundDecode(const QString& path, const QSize& target, qint64 maxPixels,
                                           const QThread* owner)
    : m_owner(owner)
{
    try {
        m_result = std::async(std::launch::async, [this, path, target, maxPixels] {
            Result r;
            ReadOnlyIODevice device;
            if (!device.openFile(path))
                return r;
            // Asked from the lower rows' thread too: atomics only.
            const auto stop = [this] {
                if (m_stop.load())
                    return true;
                const QThread* owner = m_owner.load();
                return owner && owner->isInterruptionRequested();
            };
            const JpegDecoder::ReadAt readAt = [&device](qint64 offset, char* data, qint64 length) {
                return device.file().readAt(offset, data, length);
            };
            r.status = JpegDecoder::decode(&device, target, maxPixels, &r.image, &r.error, stop, &m_progress, readAt);
            return r;
        });
    } catch (const std::system_error&) {
        // No thread to spare: take() answers Unsupported and the caller decodes the picture itself.
    }
}

JpegBackgroundDecode::~JpegBackgroundDecode()
{
    m_stop = true;
    if (m_result.valid())
        m_result.wait();
}

JpegDecoder::Status JpegBackgroundDecode::take(QImage* out, QString* error)
{
    Result r = m_result.valid() ? m_result.get() : Result{};
    *out = std::move(r.image);
    if (error)
        *error = r.error;
    return r.status;
}

namespace {

struct EarlyDecode {
    std::mutex mutex;
    QString path;
    std::unique_ptr<JpegBackgroundDecode> decode;
};

EarlyDecode& earlyDecode()
{
    static EarlyDecode early;
    return early;
}

} // namespace

void JpegBackgroundDecode::startEarly(const QString& path)
{
    auto decode = std::make_unique<JpegBackgroundDecode>(path, QSize(), glim_image::kMaxDecodePixels, nullptr);
    std::unique_ptr<JpegBackgroundDecode> previous;
    EarlyDecode& early = earlyDecode();
    const std::lock_guard lock(early.mutex);
    previous = std::exchange(early.decode, std::move(decode));
    early.path = QFileInfo(path).absoluteFilePath();
    // The one dropped stops (its destructor) once the lock is released.
}

std::unique_ptr<JpegBackgroundDecode> JpegBackgroundDecode::takeEarly(const QString& path, const QSize& target,
                                                                      const QThread* owner)
{
    std::unique_ptr<JpegBackgroundDecode> decode;
    QString decodedPath;
    {
        EarlyDecode& early = earlyDecode();
        const std::lock_guard lock(early.mutex);
        decode = std::move(early.decode);
        decodedPath = std::exchange(early.path, QString());
    }
    if (!decode || target.isValid() || decodedPath != QFileInfo(path).absoluteFilePath())
        return nullptr;
    decode->m_owner = owner;
    decode->m_early = true;
    return decode;
}

void JpegBackgroundDecode::dropEarly()
{
    std::unique_ptr<JpegBackgroundDecode> decode;
    {
        EarlyDecode& early = earlyDecode();
        const std::lock_guard lock(early.mutex);
        decode = std::move(early.decode);
        early.path.clear();
    }
}

int JpegBackgroundDecode::earlyRowsDone()
{
    EarlyDecode& early = earlyDecode();
    const std::lock_guard lock(early.mutex);
    return early.decode ? early.decode->rowsDone() : -1;
}
