/*
 * Opens a PDF through Poppler and turns it into page sizes, metadata rows, pictures, links, search
 * hits and outline items. prepare() registers the object as a user, and loadFile() must return
 * Success before there is anything to read. Library calls take one process-wide recursive lock, so
 * methods may call each other while holding it, and a long render in one object makes the others
 * wait. Stop requests are read from the calling thread, not from the object: loops poll them,
 * renders poll them through a callback, and the file device fails its reads. Page count and links
 * are cached until the next loadFile().
 */
#include "viewers/pdf/pdfium/qpdfium.h"

#include "utilities/sharedreadfile.h"
#include "viewers/pdf/pdflog.h"

#include <poppler-annotation.h>
#include <poppler-link.h>
#include <poppler-qt6.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QSet>
#include <QStandardItem>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>

using glim_pdf::PdfLink;
using glim_pdf::PdfSearchMatch;

namespace {

// Every library call of the process runs under this lock: the library's global state (set up and torn down with the
// first and last document) is not thread-safe. Never destroyed, so late destructors at exit still find it.
QRecursiveMutex& pdfiumLock()
{
    // A function-local static is initialised once even when several threads arrive together. The
    // mutex is recursive because, for example, pageSizeAll() holds it while calling pageSize(),
    // which takes it again and calls pageCount().
    static QRecursiveMutex* lock = new QRecursiveMutex;
    return *lock;
}

// Prepared objects of the process; read and changed under the lock only.
int gUserCount = 0;

// Halves go away from zero, so a page of 595.28 x 841.89 points is reported as 595 x 842.
int roundHalfAway(double v)
{
    return int(std::lround(v));
}

// "D:YYYYMMDDHHmmSSOHH'mm'" to an ISO 8601 text; other forms unchanged.
QString pdfDateToIso(QString text)
{
    if (!text.startsWith(QLatin1String("D:")))
        return text;
    // Each insert position counts the separators already added, so the order matters.
    // "D:20240131120000+01'00'" becomes "2024-01-31T12:00:00+01'00'", then the apostrophes turn
    // into colons and the trailing one is cut, leaving "+01:00" as the offset. Inserting past the
    // end pads with spaces, so a short form such as "D:2024" yields text that does not parse as a
    // date.
    text.remove(0, 2);
    text.insert(4, QLatin1Char('-'));
    text.insert(7, QLatin1Char('-'));
    text.insert(10, QLatin1Char('T'));
    text.insert(13, QLatin1Char(':'));
    text.insert(16, QLatin1Char(':'));
    text.replace(QLatin1Char('\''), QLatin1Char(':'));
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

// The annotation kinds that make a page "annotated": everything a reader marks up, not links, pop-ups, widgets,
// attachments or media.
const QSet<Poppler::Annotation::SubType>& markupSubtypes()
{
    static const QSet<Poppler::Annotation::SubType> set = {
        Poppler::Annotation::AText,      Poppler::Annotation::ALine,  Poppler::Annotation::AGeom,
        Poppler::Annotation::AHighlight, Poppler::Annotation::AStamp, Poppler::Annotation::AInk,
        Poppler::Annotation::ACaret,
    };
    return set;
}

// The document's bytes, whose reads fail once the reading thread is asked to stop. The library checks for a stop
// only after drawing operators; content that draws nothing (or one huge operation) would run to its end. A failed
// read is the end of the data for the library, so such a render ends within one read.
class StoppableDevice : public ReadOnlyIODevice {
protected:
    qint64 readData(char* data, qint64 maxlen) override
    {
        // The thread asked is the one doing the read, so a stop request also cuts short a load or
        // an outline read, not just a render.
        if (QThread::currentThread()->isInterruptionRequested())
            return -1;
        return ReadOnlyIODevice::readData(data, maxlen);
    }
};

// Poppler counts pages from 1, the callers from 0. In a document of 10 pages, page number 1 gives
// 0, while 0 and 11 both give -1, meaning no target in this document.
int destinationPage(const Poppler::LinkDestination& dest, int pageCount)
{
    const int page = dest.pageNumber() - 1;
    return page >= 0 && page < pageCount ? page : -1;
}

} // namespace

QSize boundedPageRenderSize(const QSize& size, qint64 maxPixels)
{
    constexpr double kMaxSide = 16384;
    if (size.width() <= 0 || size.height() <= 0)
        return size;
    const double w = size.width(), h = size.height();
    // The tightest of the limits wins, and 1.0 keeps small sizes from being enlarged. For 32768 x
    // 16384 with the default pixel limit the factors are 0.5 for the width, 1 for the height and
    // about 0.71 for the area, so the result is 16384 x 8192.
    const double scale = std::min({1.0, kMaxSide / w, kMaxSide / h, std::sqrt(double(maxPixels) / (w * h))});
    if (scale >= 1.0)
        return size;
    // Rounding down keeps the result within the limits; the minimum of 1 keeps a very long, thin
    // shape from losing its short side.
    return QSize(std::max(1, int(std::floor(w * scale))), std::max(1, int(std::floor(h * scale))));
}

QPdfium::QPdfium(QLatin1String tag) : m_tag(tag)
{
    PDF_THREAD_LOG(m_tag, "[pdfium]") << static_cast<void*>(this);
}

QPdfium::~QPdfium()
{
    QMutexLocker locker(&pdfiumLock());
    // Must be called here, under the lock. Left to the implicit member destruction, the document
    // would be freed after the lock was released, and after its device, since members die in
    // reverse order of declaration.
    closeDocumentLocked();
    if (m_prepared)
        --gUserCount;
    PDF_THREAD_LOG(m_tag, "[pdfium]") << "~" << static_cast<void*>(this);
}

void QPdfium::prepare()
{
    PDF_THREAD_LOG(m_tag, "[pdfium]") << "prepare locker";
    QElapsedTimer timer;
    timer.start();
    QMutexLocker locker(&pdfiumLock());
    // The flag makes a repeated call harmless and lets the destructor take back exactly the one
    // count added here.
    if (!m_prepared) {
        m_prepared = true;
        ++gUserCount;
    }
    PDF_THREAD_LOG(m_tag, "[pdfium]") << "prepare locker done" << static_cast<void*>(this) << timer.elapsed();
}

bool QPdfium::isQuitting() const
{
    return QThread::currentThread()->isInterruptionRequested();
}

// The caller holds the lock. The document reads from the device through a plain pointer, so the
// document has to go first.
void QPdfium::closeDocumentLocked()
{
    m_doc.reset();
    m_device.reset();
}

// Whatever the outcome, the former document is gone afterwards. A failure leaves m_doc empty and a
// status other than Success, which makes isLoaded() false.
QPdfium::Status QPdfium::loadFile(const QString& path, const QString& password)
{
    // Both caches describe the former document; kept, they would answer for the new file with old
    // links and an old page count.
    m_linkCache.clear();
    m_pageCount = -1;

    // The file is opened before the lock is taken, so a slow disk does not hold up other users of
    // the library.
    std::unique_ptr<ReadOnlyIODevice> device = std::make_unique<StoppableDevice>();
    if (!device->openFile(path)) {
        GLIM_ERROR(lcPdf) << m_tag << "cannot open" << path;
        QMutexLocker locker(&pdfiumLock());
        closeDocumentLocked();
        m_status = FileError;
        return m_status;
    }

    PDF_THREAD_LOG(m_tag, "[pdfium]") << "load file locker";
    QElapsedTimer timer;
    timer.start();
    QMutexLocker locker(&pdfiumLock());
    PDF_THREAD_LOG(m_tag, "[pdfium]") << "load file locker done" << timer.elapsed() << isQuitting();
    closeDocumentLocked();

    Status status = UnknownError;
    try {
        const QByteArray utf8 = password.toUtf8();
        // The same password is offered as owner and as user password. `doc` lives only inside this
        // block, so on failure it is destroyed before `device` and still under the lock.
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(device.get(), utf8, utf8);
        if (!doc) {
            // The library gives no reason; the file itself opened, so the content is not a readable PDF.
            status = FormatError;
        } else {
            if (doc->isLocked() && !password.isEmpty()) {
                // Older security handlers take the password in a single-byte encoding.
                const QByteArray latin1 = password.toLatin1();
                // The encodings differ only beyond ASCII: "é" is C3 A9 in UTF-8 and E9 in Latin-1.
                // For a plain ASCII password a second try would repeat the first.
                if (latin1 != utf8)
                    doc->unlock(latin1, latin1);
            }
            // Still locked covers both a missing and a wrong password. This is tested before the
            // page count, since a locked document cannot be relied on to report its pages.
            if (doc->isLocked()) {
                status = PasswordError;
            } else if (doc->numPages() <= 0) {
                status = PageError;
            } else {
                doc->setRenderHint(Poppler::Document::Antialiasing);
                doc->setRenderHint(Poppler::Document::TextAntialiasing);
                doc->setPaperColor(Qt::white);
                // Document and device move into the members together, because the document goes on
                // reading from the device for as long as it is open.
                m_doc = std::move(doc);
                m_device = std::move(device);
                status = Success;
            }
        }
    } catch (const std::exception& e) {
        GLIM_ERROR(lcPdf) << m_tag << "load failed" << e.what();
        status = UnknownError;
    }
    m_status = status;
    return m_status;
}

int QPdfium::pageCount()
{
    // -1 means not asked yet. Without a document the answer is 0, and that is kept as well until
    // loadFile() resets it.
    if (m_pageCount == -1) {
        QMutexLocker locker(&pdfiumLock());
        m_pageCount = m_doc ? m_doc->numPages() : 0;
    }
    return m_pageCount;
}

QSize QPdfium::pageSize(int index)
{
    QMutexLocker locker(&pdfiumLock());
    if (!m_doc || index < 0 || index >= pageCount())
        return QSize();
    std::unique_ptr<Poppler::Page> page = m_doc->page(index);
    if (!page)
        return QSize();
    const QSizeF size = page->pageSizeF();
    // Written as a negated comparison so that a NaN side is refused along with zero and negative
    // ones.
    if (!(size.width() > 0) || !(size.height() > 0))
        return QSize();
    return QSize(roundHalfAway(size.width()), roundHalfAway(size.height()));
}

QList<QSize> QPdfium::pageSizeAll()
{
    QElapsedTimer timer;
    timer.start();
    // Held across the whole loop, so the sizes all come from one document; the calls inside lock
    // again recursively.
    QMutexLocker locker(&pdfiumLock());
    const int count = pageCount();
    QList<QSize> sizes;
    sizes.reserve(count);
    for (int i = 0; i < count; ++i) {
        QSize size = pageSize(i);
        if (!size.isValid()) {
            GLIM_ERROR(lcPdf) << m_tag << "no size for page" << i;
            // A placeholder rather than a gap: callers can use the position in the list as the
            // page index.
            size = QSize(1, 1);
        }
        sizes.append(size);
    }
    PDF_THREAD_LOG(m_tag, "[pdfium]") << "pageSizeAll" << sizes.size() << timer.elapsed() << "ms";
    return sizes;
}

QList<QStringList> QPdfium::metaData() const
{
    QList<QStringList> rows;
    if (!isLoaded() || !m_doc) {
        GLIM_ERROR(lcPdf) << m_tag << "not loaded";
        return rows;
    }
    QElapsedTimer timer;
    timer.start();
    QMutexLocker locker(&pdfiumLock());
    static const char* const textKeys[] = {"Title", "Subject", "Author", "Keywords", "Producer", "Creator"};
    for (const char* key : textKeys) {
        const QString text = m_doc->info(QString::fromLatin1(key));
        // Entries that are missing or blank give no row at all, so the number of rows varies
        // between documents.
        if (text.trimmed().isEmpty())
            continue;
        rows.append({QString::fromLatin1(key), text});
    }
    static const char* const dateKeys[] = {"CreationDate", "ModDate"};
    for (const char* key : dateKeys) {
        // The raw text of the entry, not the library's own date reading, so odd forms are treated alike everywhere.
        const QString text = m_doc->info(QString::fromLatin1(key));
        if (text.trimmed().isEmpty())
            continue;
        // A date entry that has text but does not parse still gets its row, with an empty value.
        const QDateTime date = QDateTime::fromString(pdfDateToIso(text), Qt::ISODate);
        rows.append({QString::fromLatin1(key),
                     date.isValid() ? QLocale::system().toString(date, QLocale::LongFormat) : QString()});
    }
    const Poppler::Document::PdfVersion version = m_doc->getPdfVersion();
    if (version.major > 0) {
        // Version 1.7 becomes 17 and prints as "1.7"; 2.0 becomes 20 and prints as "2", because
        // the 'g' format drops trailing zeros.
        const int tenths = version.major * 10 + version.minor;
        rows.append({QStringLiteral("File Version"), QString::number(tenths / 10.0, 'g', 2)});
    }
    PDF_THREAD_LOG(m_tag, "[pdfium]") << "metaData" << rows.size() << timer.elapsed() << "ms";
    return rows;
}

// Poppler calls this during renderToImage(), on the rendering thread and while page() holds the
// lock. The closure carries the QPdfium pointer as an integer, valid because page() does not
// return before the render ends. Returning true asks the library to give up.
bool QPdfium::shouldAbortRender(const QVariant& closure)
{
    auto* self = reinterpret_cast<QPdfium*>(closure.value<quintptr>());
    if (!self) {
        GLIM_ERROR(lcPdf) << "no render owner";
        return false;
    }
    if (!self->isQuitting())
        return false;
    // The library may ask again after the first true, so the message is written only once per
    // render.
    if (!self->m_renderAborted)
        qCDebug(lcPdf) << "[pdf]" << self->m_tag << "[pdfium] ++++ render stopped forcibly ++++";
    self->m_renderAborted = true;
    return true;
}

QImage QPdfium::page(unsigned index, const QSize& size, bool withAnnotations, int rotation)
{
    if (!isLoaded() || !m_doc) {
        GLIM_ERROR(lcPdf) << m_tag << "not loaded" << index;
        return QImage();
    }
    if (isQuitting()) {
        PDF_THREAD_LOG(m_tag, "[pdfium]") << "early quit for page render" << index;
        return QImage();
    }
    QElapsedTimer timer;
    timer.start();
    QMutexLocker locker(&pdfiumLock());
    // Asked a second time because waiting for the lock can last as long as another object's
    // render, and the stop may have come meanwhile.
    if (isQuitting()) {
        PDF_THREAD_LOG(m_tag, "[pdfium]") << "early quit for page render after locker" << index;
        return QImage();
    }
    // The index is unsigned, so a negative number passed by a caller arrives as a huge one and is
    // refused here too.
    if (size.width() <= 0 || size.height() <= 0 || index >= unsigned(pageCount())) {
        GLIM_ERROR(lcPdf) << m_tag << "bad page or size" << index << size;
        return QImage();
    }
    // Oversized targets are refused, not shrunk: the promise is a picture of exactly `size`.
    // Callers fit the size with boundedPageRenderSize() beforehand.
    if (boundedPageRenderSize(size) != size) {
        GLIM_ERROR(lcPdf) << m_tag << "target too large" << index << size;
        return QImage();
    }
    try {
        std::unique_ptr<Poppler::Page> page = m_doc->page(int(index));
        if (!page) {
            GLIM_ERROR(lcPdf) << m_tag << "cannot load page" << index;
            return QImage();
        }
        // Brings any rotation into 0..3, negative ones included: -1 gives 3 and 5 gives 1. For odd
        // quarters the page lies on its side, so its width and height are swapped before the
        // resolutions are computed.
        const int quarter = ((rotation % 4) + 4) % 4;
        QSizeF points = page->pageSizeF();
        if (quarter % 2 == 1)
            points.transpose();
        if (!(points.width() > 0) || !(points.height() > 0)) {
            GLIM_ERROR(lcPdf) << m_tag << "page without size" << index;
            return QImage();
        }
        // Separate horizontal and vertical resolutions stretch the page to cover the target exactly.
        const double xres = 72.0 * size.width() / points.width();
        // At 72 dpi one point is one pixel. A page of 612 x 792 points drawn into 1224 x 1584
        // pixels gets 144 dpi both ways.
        const double yres = 72.0 * size.height() / points.height();
        // The hint stays on the document between renders, so it is set in both directions each
        // time.
        m_doc->setRenderHint(Poppler::Document::HideAnnotations, !withAnnotations);
        // Cleared before each render; a flag left over from an earlier stopped render would
        // discard this one.
        m_renderAborted = false;
        PDF_THREAD_LOG(m_tag, "[pdfium]") << "page render start" << index << size;
        QImage image =
            page->renderToImage(xres, yres, 0, 0, size.width(), size.height(), Poppler::Page::Rotation(quarter),
                                nullptr, nullptr, &QPdfium::shouldAbortRender, QVariant::fromValue(quintptr(this)));
        // A stop that cut the reads short leaves a partial picture: it is dropped like an aborted one.
        if (m_renderAborted || isQuitting()) {
            // The callback may not have seen the stop when a failed read ended the render, so the
            // flag is set here as well.
            m_renderAborted = true;
            PDF_THREAD_LOG(m_tag, "[pdfium]") << "page render stopped/paused"
                                              << "ret:" << 1 << "elapsed:" << timer.elapsed() << "ms";
            return QImage();
        }
        // An image of another size is a failed render too, as the caller counts on exact
        // dimensions.
        if (image.isNull() || image.size() != size) {
            PDF_THREAD_LOG(m_tag, "[pdfium]") << "page render failed"
                                              << "ret:" << 3 << "elapsed:" << timer.elapsed() << "ms" << image.size();
            return QImage();
        }
        if (image.format() != QImage::Format_ARGB32)
            image = std::move(image).convertToFormat(QImage::Format_ARGB32);
        image.setDevicePixelRatio(1.0);
        PDF_THREAD_LOG(m_tag, "[pdfium]")
            << "page render done" << index << size << "ret:" << 2 << "elapsed:" << timer.elapsed() << "ms";
        return image;
    } catch (const std::exception& e) {
        GLIM_ERROR(lcPdf) << m_tag << index << size << e.what();
        return QImage();
    }
}

// The first call for a page reads the links under the lock and caches them, even when there are
// none; later calls are answered from the cache. Pages that cannot be loaded are not cached and
// are tried again next time.
QList<PdfLink> QPdfium::linksForPage(int index)
{
    if (!isLoaded() || !m_doc || index < 0)
        return {};
    QElapsedTimer timer;
    timer.start();
    PDF_THREAD_LOG(m_tag, "[pdfium]") << "read links locker" << index;
    QMutexLocker locker(&pdfiumLock());
    PDF_THREAD_LOG(m_tag, "[pdfium]") << "read links locker done" << timer.elapsed();
    const auto cached = m_linkCache.constFind(index);
    if (cached != m_linkCache.constEnd())
        return *cached;
    if (index >= pageCount())
        return {};
    std::unique_ptr<Poppler::Page> page = m_doc->page(index);
    if (!page) {
        GLIM_ERROR(lcPdf) << m_tag << "cannot load page" << index;
        return {};
    }
    const QSizeF points = page->pageSizeF();
    QList<PdfLink> links;
    for (const std::unique_ptr<Poppler::Link>& link : page->links()) {
        PdfLink out;
        const QRectF area = link->linkArea();
        // Link areas come as fractions of the page: on a page 600 points wide, x = 0.25 becomes
        // 150. normalized() turns a negative width or height into a positive one.
        if (!area.isNull())
            out.rect = QRectF(area.x() * points.width(), area.y() * points.height(), area.width() * points.width(),
                              area.height() * points.height())
                           .normalized();
        // Kinds set here: 1 a web address, 2 a jump within this document, 3 a jump into another
        // file, 4 a program to start. Other link types keep the record's initial kind and are
        // still listed.
        switch (link->linkType()) {
        case Poppler::Link::Goto: {
            const auto* go = static_cast<const Poppler::LinkGoto*>(link.get());
            if (go->isExternal()) {
                out.kind = 3;
            } else {
                out.kind = 2;
                out.page = destinationPage(go->destination(), pageCount());
            }
            break;
        }
        case Poppler::Link::Browse:
            out.kind = 1;
            out.url = static_cast<const Poppler::LinkBrowse*>(link.get())->url();
            break;
        case Poppler::Link::Execute:
            out.kind = 4;
            break;
        default:
            break;
        }
        links.append(out);
    }
    PDF_THREAD_LOG(m_tag, "[pdfium]") << "read links done" << index << links.size() << timer.elapsed() << "ms";
    m_linkCache.insert(index, links);
    return links;
}

// Each rectangle the library finds becomes a match of its own holding that one rectangle;
// rectangles without area are dropped. Empty text is answered before the library is asked.
QList<PdfSearchMatch> QPdfium::searchPage(int index, const QString& text, bool caseSensitive)
{
    if (!isLoaded() || !m_doc || index < 0 || text.isEmpty() || index >= pageCount())
        return {};
    QMutexLocker locker(&pdfiumLock());
    std::unique_ptr<Poppler::Page> page = m_doc->page(index);
    if (!page)
        return {};
    const Poppler::Page::SearchFlags flags =
        caseSensitive ? Poppler::Page::NoSearchFlags : Poppler::Page::SearchFlags(Poppler::Page::IgnoreCase);
    QList<PdfSearchMatch> hits;
    for (const QRectF& rect : page->search(text, flags)) {
        const QRectF r = rect.normalized();
        if (r.isEmpty())
            continue;
        hits.append(PdfSearchMatch{index, {r}});
    }
    return hits;
}

// No document or no root counts as complete, since nothing was cut off. After an early stop or an
// exception, the entries read so far stay under root.
bool QPdfium::readBookmarks(QStandardItem* root)
{
    QMutexLocker locker(&pdfiumLock());
    bool stop = false;
    if (!m_doc || !root)
        return true;
    int budget = kMaxOutlineEntries;
    try {
        readBookmarksHelper(root, m_doc->outline(), 0, stop, budget);
    } catch (const std::exception& e) {
        GLIM_ERROR(lcPdf) << m_tag << "outline" << e.what();
        stop = true;
    }
    return !stop;
}

// Walks the outline depth first. `stop` and `budget` are shared by reference over the whole
// recursion, so a stop deep down ends each level above it, and the entry limit applies to the
// document and not to one branch.
void QPdfium::readBookmarksHelper(QStandardItem* parent, const QList<Poppler::OutlineItem>& items, int depth,
                                  bool& stop, int& budget)
{
    if (stop)
        return;
    if (isQuitting()) {
        stop = true;
        PDF_THREAD_LOG(m_tag, "[pdfium]") << "read bookmarks quitting";
        return;
    }
    // A damaged outline may nest without end or lead back to an ancestor; both are cut here.
    if (depth >= glim_pdf::kMaxOutlineDepth) {
        GLIM_ERROR(lcPdf) << m_tag << "outline nested deeper than" << glim_pdf::kMaxOutlineDepth;
        stop = true;
        return;
    }
    const int count = pageCount();
    for (const Poppler::OutlineItem& item : items) {
        if (isQuitting()) {
            stop = true;
            PDF_THREAD_LOG(m_tag, "[pdfium]") << "read bookmarks quitting 2";
            return;
        }
        // Counted before the null check, so null entries use up the budget too. With a limit of
        // 100000, the 100001st entry brings it to -1 and stops the reading.
        if (--budget < 0) {
            GLIM_ERROR(lcPdf) << m_tag << "outline has more than" << kMaxOutlineEntries << "entries";
            stop = true;
            return;
        }
        if (item.isNull())
            continue;
        int page = -1;
        QString toolTip;
        // A destination that names another file keeps page -1, because its page number refers to
        // that file and not to this document.
        if (const QSharedPointer<const Poppler::LinkDestination> dest = item.destination();
            dest && item.externalFileName().isEmpty())
            page = destinationPage(*dest, count);
        if (!item.uri().isEmpty())
            toolTip = QStringLiteral("URI: ") + item.uri();
        else if (!item.externalFileName().isEmpty())
            toolTip = QStringLiteral("REMOTE GOTO: ") + item.externalFileName();

        auto* child = new QStandardItem;
        child->setData(item.name().trimmed(), PdfBookmarkRole::TitleRole);
        child->setData(depth, PdfBookmarkRole::LevelRole);
        child->setData(page, PdfBookmarkRole::PageRole);
        if (!toolTip.trimmed().isEmpty())
            child->setToolTip(toolTip.trimmed());
        // The parent takes ownership here, before the children are read, so the item belongs to
        // the tree even if the recursion stops or throws.
        parent->appendRow(child);
        if (item.hasChildren())
            readBookmarksHelper(child, item.children(), depth + 1, stop, budget);
        if (stop)
            return;
    }
}

// Appends to `pages` without clearing it. A stop request leaves the pages found so far, with no
// sign to the caller that the list is incomplete.
void QPdfium::annotatedPages(QList<int>& pages)
{
    QElapsedTimer timer;
    timer.start();
    PDF_THREAD_LOG(m_tag, "[pdfium]") << "read annotation";
    const int count = pageCount();
    QMutexLocker locker(&pdfiumLock());
    if (!m_doc)
        return;
    for (int i = 0; i < count; ++i) {
        if (isQuitting()) {
            PDF_THREAD_LOG(m_tag, "[pdfium]") << "read annotation quitting";
            break;
        }
        // Caught per page, so one damaged page is logged and left out while the rest are still
        // examined.
        try {
            std::unique_ptr<Poppler::Page> page = m_doc->page(i);
            if (page && !page->annotations(markupSubtypes()).empty())
                pages.append(i);
        } catch (const std::exception& e) {
            GLIM_ERROR(lcPdf) << m_tag << "annotations of page" << i << e.what();
        }
    }
    PDF_THREAD_LOG(m_tag, "[pdfium]") << "read annotation done" << timer.elapsed();
}
