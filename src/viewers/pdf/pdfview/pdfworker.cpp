#include "viewers/pdf/pdfview/pdfworker.h"

#include "viewers/pdf/pdfium/qpdfium.h"
#include "viewers/pdf/pdflog.h"

#include <QMetaObject>
#include <QThread>

PDFWorker::PDFWorker(QLatin1String tag, QObject* parent) : PDFPageRenderer(parent), logTag(tag)
{
    PDF_THREAD_LOG(logTag, "[worker]") << this;
}

PDFWorker::~PDFWorker()
{
    PDF_THREAD_LOG(logTag, "[worker]") << "~" << this;
    pendingTasks.clear();
    m_pdfium.reset();
}

void PDFWorker::setLatestGeneration(quint64 gen)
{
    latestGeneration.store(gen, std::memory_order_relaxed);
}

void PDFWorker::setSearchSeq(quint64 seq)
{
    searchSeq.store(seq, std::memory_order_relaxed);
}

bool PDFWorker::stopRequested() const
{
    return QThread::currentThread()->isInterruptionRequested();
}

bool PDFWorker::searchCancelled(quint64 seq) const
{
    return searchSeq.load(std::memory_order_relaxed) != seq || stopRequested();
}

void PDFWorker::prepare()
{
    PDF_THREAD_LOG(logTag, "[worker]") << "prepare";
    glim_pdf::registerPdfMetaTypes();
    m_pdfium = std::make_unique<QPdfium>(logTag);
    m_pdfium->prepare();
    emit sigPrepared();
}

void PDFWorker::loadFile(const QString& path, const QString& pwd)
{
    PDF_THREAD_LOG(logTag, "[worker]") << "loadFile";
    if (!m_pdfium) {
        GLIM_ERROR(lcPdf) << logTag << "not prepared";
        emit sigLoadFileRes(char(QPdfium::UnknownError));
        return;
    }
    const QPdfium::Status status = m_pdfium->loadFile(path, pwd);
    if (status == QPdfium::Success) {
        emit sigPageSizes(m_pdfium->pageSizeAll());
        emit sigMetaInfo(m_pdfium->metaData());
    }
    emit sigLoadFileRes(char(status));
}

void PDFWorker::request(int page_index, int paint_index, quint64 render_generation, bool is_annot_on, bool is_dark,
                        int rotate, const QSize& requested_sz)
{
    if (!m_pdfium || !m_pdfium->isLoaded()) {
        GLIM_ERROR(lcPdf) << logTag << "no document, page" << page_index;
        return;
    }
    executeRequest(
        RenderTask{page_index, paint_index, render_generation, is_annot_on, is_dark, rotate, requested_sz, QImage()});
}

void PDFWorker::executeRequest(const RenderTask& task)
{
    if (!task.isValid())
        return;
    if (stopRequested()) {
        PDF_THREAD_LOG(logTag, "[worker]") << "stop requested, abort rendering" << task.page_index;
        return;
    }
    quint64 current = latestGeneration.load(std::memory_order_relaxed);
    if (task.render_generation > current) {
        latestGeneration.store(task.render_generation, std::memory_order_relaxed);
        pendingTasks.clear();
        current = task.render_generation;
    }
    if (task.render_generation < current) {
        PDF_THREAD_LOG(logTag, "[worker]")
            << "Skip outdated request, gen:" << task.render_generation << "current:" << current;
        return;
    }
    if (busy) {
        pendingTasks.insert(task.page_index, task);
        return;
    }
    busy = true;
    PDF_THREAD_LOG(logTag, "[worker]") << "request start, page:" << task.page_index;
    const int quarter = task.rotate / 90;
    QImage image =
        m_pdfium ? m_pdfium->page(unsigned(task.page_index), task.requested_sz, task.is_annot_on, quarter) : QImage();
    if (!image.isNull()) {
        if (task.is_dark)
            image.invertPixels(QImage::InvertRgb);
        emit sigPageReady(task.page_index, task.paint_index, task.render_generation, image);
        PDF_THREAD_LOG(logTag, "[worker]")
            << "request done, page:" << task.page_index << task.requested_sz << image.size() << quarter;
    } else if (stopRequested()) {
        PDF_THREAD_LOG(logTag, "[worker]") << "rendering stopped forcibly, skip sigPageReady, page:" << task.page_index;
    } else {
        emit sigPageReady(task.page_index, task.paint_index, task.render_generation, QImage());
        PDF_THREAD_LOG(logTag, "[worker]") << "request failed/null, page:" << task.page_index;
    }
    busy = false;
    if (!pendingTasks.isEmpty()) {
        const RenderTask next = pendingTasks.take(pendingTasks.firstKey());
        QMetaObject::invokeMethod(
            this, [this, next] { executeRequest(next); }, Qt::QueuedConnection);
    }
}

void PDFWorker::requestLinks(int page)
{
    if (!m_pdfium || !m_pdfium->isLoaded()) {
        GLIM_ERROR(lcPdf) << logTag << "no document, page" << page;
        return;
    }
    const QList<glim_pdf::PdfLink> links = m_pdfium->linksForPage(page);
    emit sigLinksReady(page, links, latestGeneration.load(std::memory_order_relaxed));
}

void PDFWorker::requestSearch(quint64 seq, int cur_page, const QString& query, bool case_sensitive)
{
    if (searchCancelled(seq))
        return;
    if (!m_pdfium || !m_pdfium->isLoaded() || query.isEmpty()) {
        emit sigSearchFinished(seq, 0);
        return;
    }
    const int count = m_pdfium->pageCount();
    if (count <= 0) {
        emit sigSearchFinished(seq, 0);
        return;
    }
    const int start = qBound(0, cur_page, count - 1);
    requestSearchBatch(seq, start, 0, query, case_sensitive, 0, true);
}

void PDFWorker::requestSearchBatch(quint64 seq, int start_page, int pages_scanned, const QString& query,
                                   bool case_sensitive, int match_count_so_far, bool is_first_batch)
{
    if (searchCancelled(seq))
        return;
    if (!m_pdfium || !m_pdfium->isLoaded()) {
        emit sigSearchFinished(seq, match_count_so_far);
        return;
    }
    const int count = m_pdfium->pageCount();
    if (count <= 0) {
        emit sigSearchFinished(seq, 0);
        return;
    }
    const int batch = qMin(kSearchBatchPages, count - pages_scanned);
    QList<glim_pdf::PdfSearchMatch> hits;
    for (int i = 0; i < batch; ++i) {
        if (searchCancelled(seq))
            return;
        const int page = (start_page + pages_scanned + i) % count;
        hits.append(m_pdfium->searchPage(page, query, case_sensitive));
        if (match_count_so_far + hits.size() >= kSearchHitLimit)
            break;
    }
    const int scanned = pages_scanned + batch;
    const int total = match_count_so_far + int(hits.size());
    if (!hits.isEmpty()) {
        if (is_first_batch) {
            emit sigMatchesFound(seq, hits);
            is_first_batch = false;
        } else {
            emit sigMatchesAppended(seq, hits);
        }
    }
    if (scanned < count && total < kSearchHitLimit) {
        QMetaObject::invokeMethod(this, "requestSearchBatch", Qt::QueuedConnection, Q_ARG(quint64, seq),
                                  Q_ARG(int, start_page), Q_ARG(int, scanned), Q_ARG(QString, query),
                                  Q_ARG(bool, case_sensitive), Q_ARG(int, total), Q_ARG(bool, is_first_batch));
    } else {
        emit sigSearchFinished(seq, total);
    }
}
