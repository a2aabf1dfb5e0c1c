#pragma once
// The rendered pages of one viewport, kept within a count and a byte budget, and the renders it asked for that are
// not answered yet. A page drawn by the last paint is never evicted: it would show as a placeholder until rendered
// again.

#include <QImage>
#include <QMap>
#include <QRectF>
#include <QSize>

#include <functional>

class PdfPageCache {
public:
    struct PendingRender {
        quint64 generation = 0;
        QSize size;
    };

    const QMap<int, QImage>& images() const { return m_images; }
    qint64 bytes() const { return m_bytes; }
    const QMap<int, PendingRender>& pending() const { return m_pending; }

    // Stores a rendered page and evicts others within the count and byte limits, never a drawn one.
    void store(int page, const QImage& image, int maxCount, qint64 budget, const QMap<int, QRectF>& drawn);
    void trim(int keepPage, int maxCount, qint64 budget, const QMap<int, QRectF>& drawn);
    // Drops the images whose width is off the expected one by more than the tolerance (a share of it).
    void dropMismatched(const std::function<QSize(int)>& expectedSize, double tolerance);
    void clear();

    // Records a request; false when the same render is already waiting for its answer.
    bool addPending(int page, quint64 generation, const QSize& size);
    // The answer of a request of that generation came, an image or a failure.
    void settlePending(int page, quint64 generation);
    void forgetPending() { m_pending.clear(); }

private:
    QMap<int, QImage> m_images;
    qint64 m_bytes = 0;
    QMap<int, PendingRender> m_pending;
};

qint64 imageBytes(const QImage& image);
