#pragma once
// JPEG through libjpeg-turbo, decoded straight into the picture's final buffer (32-bit, no conversion pass after), and
// at a DCT-scaled size when a smaller picture is asked for: a preview of a 150-megapixel photo never holds the whole.

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

class QIODevice;
class QThread;

class JpegDecoder {
public:
    enum class Status { Ok, Unsupported, Failed };

    // The stored size from the header, or an invalid size.
    static QSize readSize(QIODevice* device);
    // How far a decode has got, for another thread to follow.
    struct Progress {
        std::atomic_int rows{0};          // of the stored height
        std::atomic_bool twoParts{false}; // the lower rows are decoded beside the upper ones
    };
    // Reads the device's bytes at an offset from where the decode starts, from any thread.
    using ReadAt = std::function<qint64(qint64 offset, char* data, qint64 length)>;

    // Decodes from the device's current position. `target`: the size wanted (invalid: the stored size); the decoder
    // scales by m/8 while decoding and smooths the rest. `maxPixels` bounds what is allocated.
    // Unsupported: a colour model this path does not take (CMYK); the caller uses another decoder. `stop`, when
    // given, is asked between rows (with `readAt`, from a second thread too): true ends the decode as Failed with no
    // picture. A file that ends before the picture does decodes Ok with the rows it holds, and cutShortText() in
    // *error. `progress`, when given, follows the decode. With `readAt`, a large baseline picture at its stored size
    // has its lower rows decoded on a thread of their own beside the upper ones, to the same pixels.
    static Status decode(QIODevice* device, const QSize& target, qint64 maxPixels, QImage* out, QString* error,
                         const std::function<bool()>& stop = {}, Progress* progress = nullptr,
                         const ReadAt& readAt = {});
    static QString cutShortText();
    // The smallest m (1 to 8) at which m/8 of a stored size still covers `target` on both sides.
    static int scaleNumerator(const QSize& stored, const QSize& target);
};

// One decode of a JPEG file on a thread of its own, from its own reading of the file: the full pass runs beside the
// preview's, so the full picture is ready about when the longer of the two ends instead of after both.
class JpegBackgroundDecode {
public:
    // Starts at once. `target` and `maxPixels` as for JpegDecoder::decode; the decode also ends early once `owner`
    // (the thread that waits for it) is asked to stop.
    JpegBackgroundDecode(const QString& path, const QSize& target, qint64 maxPixels, const QThread* owner);
    // Stops the decode if it still runs and waits for its thread.
    ~JpegBackgroundDecode();
    JpegBackgroundDecode(const JpegBackgroundDecode&) = delete;
    JpegBackgroundDecode& operator=(const JpegBackgroundDecode&) = delete;

    // Waits for the result. Unsupported also when the file could not be opened again: the caller decodes it itself.
    JpegDecoder::Status take(QImage* out, QString* error);

    // One decode of the file a program was started on, begun before the program's window exists (at the stored size,
    // within kMaxDecodePixels), so that it runs beside the program's start-up. One at a time: a second start drops
    // the first.
    static void startEarly(const QString& path);
    // The early decode when it is of `path` at `target`, from then on stopped with `owner`; null otherwise. Asking
    // ends the early decode either way: one reader asks, and what it does not take is stopped and dropped.
    static std::unique_ptr<JpegBackgroundDecode> takeEarly(const QString& path, const QSize& target,
                                                           const QThread* owner);
    // Stops and drops an early decode nobody took; its thread has ended on return.
    static void dropEarly();
    // The rows an early decode not yet taken has decoded; -1 with none.
    static int earlyRowsDone();
    // Taken by takeEarly().
    bool isEarly() const { return m_early; }
    // The rows decoded so far, of the stored height.
    int rowsDone() const { return m_progress.rows.load(std::memory_order_relaxed); }
    // Decoded in two parts at once (known once the decode has read the header).
    bool inTwoParts() const { return m_progress.twoParts.load(std::memory_order_relaxed); }

private:
    struct Result {
        JpegDecoder::Status status = JpegDecoder::Status::Unsupported;
        QImage image;
        QString error;
    };
    std::atomic_bool m_stop{false};
    std::atomic<const QThread*> m_owner{nullptr};
    bool m_early = false;
    JpegDecoder::Progress m_progress;
    std::future<Result> m_result;
};
