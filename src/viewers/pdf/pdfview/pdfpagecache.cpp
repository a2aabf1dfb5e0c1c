/*
 * Holds rendered pages under a count and a byte limit and remembers render requests that are still
 * unanswered. m_bytes is a running sum, so each insertion and removal must adjust it by
 * imageBytes. Requests are kept apart from images: clear leaves them in place, and store does not
 * settle them.
 */
#include "viewers/pdf/pdfview/pdfpagecache.h"

void PdfPageCache::store(int page, const QImage& image, int maxCount, qint64 budget, const QMap<int, QRectF>& drawn)
{
    auto old = m_images.find(page);
    if (old != m_images.end()) {
        m_bytes -= imageBytes(old.value());
        m_images.erase(old);
    }
    // Makes room before the insertion by removing the lowest-numbered page that is not drawn; trim
    // then applies the byte budget as well.
    if (m_images.size() >= maxCount) {
        for (auto it = m_images.begin(); it != m_images.end(); ++it) {
            if (drawn.contains(it.key()))
                continue;
            m_bytes -= imageBytes(it.value());
            m_images.erase(it);
            break;
        }
    }
    m_images.insert(page, image);
    m_bytes += imageBytes(image);
    trim(page, maxCount, budget, drawn);
}

// Walks up from the lowest page number and stops as soon as both limits hold. When just keepPage
// and drawn pages are left, the cache stays over its limits.
void PdfPageCache::trim(int keepPage, int maxCount, qint64 budget, const QMap<int, QRectF>& drawn)
{
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (m_images.size() <= maxCount && m_bytes <= budget)
            return;
        if (it.key() == keepPage || drawn.contains(it.key())) {
            ++it;
            continue;
        }
        m_bytes -= imageBytes(it.value());
        it = m_images.erase(it);
    }
}

void PdfPageCache::dropMismatched(const std::function<QSize(int)>& expectedSize, double tolerance)
{
    for (auto it = m_images.begin(); it != m_images.end();) {
        const QSize expected = expectedSize(it.key());
        // With tolerance 0.1 and an expected width of 800, a width of 850 (1.0625) stays and 900
        // (1.125) goes. An expected width of 0 gives ratio 0, which drops the image for a
        // tolerance below 1.
        const double ratio = expected.width() > 0 ? double(it.value().width()) / expected.width() : 0.0;
        if (ratio < 1 - tolerance || ratio > 1 + tolerance) {
            m_bytes -= imageBytes(it.value());
            it = m_images.erase(it);
        } else {
            ++it;
        }
    }
}

void PdfPageCache::clear()
{
    m_images.clear();
    m_bytes = 0;
}

bool PdfPageCache::addPending(int page, quint64 generation, const QSize& size)
{
    const auto it = m_pending.constFind(page);
    if (it != m_pending.constEnd() && it->generation == generation && it->size == size)
        return false;
    m_pending.insert(page, PendingRender{generation, size});
    return true;
}

void PdfPageCache::settlePending(int page, quint64 generation)
{
    const auto it = m_pending.find(page);
    // A late answer of an older generation leaves the newer request waiting.
    if (it != m_pending.end() && it->generation == generation)
        m_pending.erase(it);
}

qint64 imageBytes(const QImage& image)
{
    if (image.isNull())
        return 0;
    return qint64(image.bytesPerLine()) * image.height();
}
