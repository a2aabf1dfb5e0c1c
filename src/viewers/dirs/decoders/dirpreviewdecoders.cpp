/*
 * Gathers the picture reader, the PDF page renderer and the selected-page lookup in one constant
 * table, and returns its address from an entry with C linkage, so that the entry can be found by
 * its plain name.
 */
#include "viewers/dirs/decoders/dirpreviewdecoders.h"

#include "viewers/pdf/pdfium/qpdfium.h"
#include "viewers/pdf/pdfrecentstate.h"
#include "viewers/picture/picquickpreviewloader.h"

namespace {

QImage pictureOf(const QString& path, const QSize& target, int maxReadSize, const QStringList& extraRawSuffixes,
                 const std::atomic_bool& cancel)
{
    return PicQuickPreviewLoader::loadQuickPreview(path, target, maxReadSize, extraRawSuffixes, &cancel);
}

QImage pdfPageOf(const QString& path, const QSize& target, int pageIndex, const std::atomic_bool& cancel)
{
    if (cancel.load() || target.isEmpty())
        return {};
    QPdfium doc(QLatin1String("dir_preview"));
    doc.prepare();
    if (doc.loadFile(path, QString()) != QPdfium::Success)
        return {};
    const int pages = doc.pageCount();
    if (pages <= 0 || cancel.load())
        return {};
    // With 5 pages, index 9 gives page 4 and -1 gives page 0; the count test above keeps the upper
    // bound from falling to -1.
    const int page = qBound(0, pageIndex, pages - 1);
    const QSize points = doc.pageSize(page);
    if (points.isEmpty())
        return {};
    // Fits the page inside the target without distortion: a page size of 600 x 800 and a target of
    // 300 x 300 ask for 225 x 300.
    return doc.page(unsigned(page), points.scaled(target, Qt::KeepAspectRatio), false, 0);
}

const glim_dirs::PreviewDecoders kDecoders{&pictureOf, &pdfPageOf, &pdfRecentSelectedPage};

} // namespace

extern "C" Q_DECL_EXPORT const glim_dirs::PreviewDecoders* glim_dirs_preview_decoders()
{
    return &kDecoders;
}
