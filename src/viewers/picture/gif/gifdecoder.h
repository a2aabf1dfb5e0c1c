#pragma once
// GIF frames over giflib with the cursor model of an animation decoder: the file is scanned record by record (a
// truncated file keeps the frames it has), frames are composed on one canvas with their disposal, and an animation
// cursor steps through the displayable frames and counts loops.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>

class GifDecoder {
public:
    enum Result { Ok = 0, ErrData, ErrOom, ErrTooBig, ErrBadFrame, ErrFrameDisplay, ErrAnimationEnd };
    static constexpr quint32 kInfinite = 0xFFFFFFFFu;

    struct Info {
        int width = 0;
        int height = 0;
        int frameCount = 0;
        int loopMax = 0; // plays; 0 is forever
    };
    struct FrameInfo {
        bool display = false;
        bool transparency = false;
        quint32 delayCs = 0;
        QRect rect;
        int disposal = 0;
    };

    GifDecoder();
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    // Delays below minCs become defaultCs.
    void setFrameDelayBehaviour(quint32 minCs, quint32 defaultCs);
    // Reads all records; frames found before an error stay usable.
    Result scan(const QByteArray& data);
    const Info& info() const { return m_info; }
    const FrameInfo* frameInfo(int index) const;
    // The next displayable frame after the cursor and its delay in centiseconds (kInfinite when nothing follows).
    Result framePrepare(int* frame, quint32* delayCs);
    // Composes the frame on the canvas; `out` points at the canvas (owned by the decoder).
    Result frameDecode(int index, const QImage** out);
    // The cursor and the loop count back to the start.
    void reset();
    static QString errorText(Result r);
    // Bytes of frame pixels kept after the scan (palette indexes of the on-screen part of each frame).
    qint64 storedBytes() const;

    // Bounds for one file: total bytes of the stored frame indexes, and the number of frames.
    static constexpr qint64 kMaxRasterBytes = 256ll * 1024 * 1024;
    static constexpr int kMaxFrames = 100000;

private:
    struct Frame {
        FrameInfo info;
        QByteArray pixels; // palette indexes, rect width x height, rows in display order
        QList<QRgb> palette;
        int transparentIndex = -1;
    };
    void drawFrame(int index);
    void disposeFrame(int index);
    int nextDisplayable(int from, bool* wrapped) const;

    Info m_info;
    QList<Frame> m_frames;
    quint32 m_minDelay = 1;
    quint32 m_defaultDelay = 10;
    QImage m_canvas;
    QImage m_saved; // canvas area under the last frame when its disposal restores the previous picture
    int m_decoded = -1;
    int m_cursor = -1;
    int m_loopCount = 0;
    int m_displayable = 0;
};
