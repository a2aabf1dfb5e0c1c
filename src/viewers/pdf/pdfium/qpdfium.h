#pragma once
// The one door to the PDF library: one object is one document opened read-only from a local file. Every library
// call of the process runs under one recursive lock; long operations stop early when the calling thread is asked to
// stop.

#include "viewers/pdf/pdfrecords.h"

#include <QHash>
#include <QImage>
#include <QLatin1String>
#include <QList>
#include <QSize>
#include <QStringList>

#include <memory>

class QStandardItem;
class ReadOnlyIODevice;

namespace Poppler {
class Document;
class OutlineItem;
} // namespace Poppler

// Item-data roles of an outline entry.
namespace PdfBookmarkRole {
enum : int {
    TitleRole = 257,
    LevelRole = 258,
    PageRole = 259,
};
} // namespace PdfBookmarkRole

// The largest picture a page is rendered into, like any decoded picture: 16k pixels a side, 1 GiB of pixels.
inline constexpr qint64 kMaxPageRenderPixels = qint64(1) << 28;
// `size` itself when within 16k pixels a side and `maxPixels`, else the largest size of its shape within both.
QSize boundedPageRenderSize(const QSize& size, qint64 maxPixels = kMaxPageRenderPixels);

class QPdfium {
public:
    enum Status : quint8 {
        Success = 0,
        FileError = 1,
        FormatError = 2,
        PasswordError = 3,
        SecurityError = 4,
        PageError = 6,
        UnknownError = 7,
        NotLoaded = 255,
    };

    explicit QPdfium(QLatin1String tag);
    virtual ~QPdfium();
    QPdfium(const QPdfium&) = delete;
    QPdfium& operator=(const QPdfium&) = delete;

    // Registers this object as a user of the library; once, right after construction.
    void prepare();
    // Closes any document held, then opens the file. The password is tried as UTF-8, then as Latin-1.
    Status loadFile(const QString& path, const QString& password);
    bool isLoaded() const { return m_status == Success; }
    Status status() const { return m_status; }
    // The calling thread has been asked to stop.
    bool isQuitting() const;

    int pageCount();
    // Points, each side rounded; invalid when the page has no size.
    QSize pageSize(int index);
    // One entry per page; 1 x 1 for a page without a size.
    QList<QSize> pageSizeAll();
    // Rows (key, value): the text keys, the two dates in the locale's long form, "File Version".
    QList<QStringList> metaData() const;

    // The page drawn into an ARGB32 image of exactly `size` pixels on white, turned `rotation` quarter turns
    // clockwise; null when not loaded, the page fails, or the calling thread was asked to stop.
    QImage page(unsigned index, const QSize& size, bool withAnnotations, int rotation);
    // Page points, top-left origin, y down, in the page as displayed; cached per page.
    QList<glim_pdf::PdfLink> linksForPage(int index);
    QList<glim_pdf::PdfSearchMatch> searchPage(int index, const QString& text, bool caseSensitive);
    // Appends the outline under root; false when reading stopped early (stop request or limits).
    bool readBookmarks(QStandardItem* root);
    // Pages with at least one annotation other than links, pop-ups, widgets and media, ascending.
    void annotatedPages(QList<int>& pages);

    // Outline entries read per document at most; a larger outline is cut and reported as stopped early.
    static constexpr int kMaxOutlineEntries = 100000;

private:
    void readBookmarksHelper(QStandardItem* parent, const QList<Poppler::OutlineItem>& items, int depth, bool& stop,
                             int& budget);
    void closeDocumentLocked();
    static bool shouldAbortRender(const QVariant& closure);

    std::unique_ptr<Poppler::Document> m_doc;
    std::unique_ptr<ReadOnlyIODevice> m_device;
    int m_pageCount = -1;
    QHash<int, QList<glim_pdf::PdfLink>> m_linkCache;
    Status m_status = NotLoaded;
    QLatin1String m_tag;
    bool m_prepared = false;
    bool m_renderAborted = false;
};
