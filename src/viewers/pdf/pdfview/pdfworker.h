#pragma once
// The in-process renderer of the PDF viewer's main page view: one document, rendered, linked and searched on one
// worker thread. What the user-interface thread needs (load status, page count) it learns from the signals
// (sigLoadFileRes, sigPageSizes), never by reading the worker's document across threads.

#include "viewers/pdf/pdfrecords.h"
#include "viewers/pdf/pdfview/pdfpagerenderer.h"

#include <QLatin1String>
#include <QMap>

#include <atomic>
#include <memory>

class QPdfium;

class PDFWorker : public PDFPageRenderer {
    Q_OBJECT
public:
    using RenderTask = PdfRenderRequest;

    // Batches of a search cover this many pages; a search stops collecting at this many hits.
    static constexpr int kSearchBatchPages = 15;
    static constexpr int kSearchHitLimit = 10000;

    explicit PDFWorker(QLatin1String logTag, QObject* parent = nullptr);
    ~PDFWorker() override;

    void setLatestGeneration(quint64 gen) override;
    // Called directly by the viewer before a search starts and when it is cleared or cancelled.
    void setSearchSeq(quint64 seq);
    void setSearchGeneration(quint64 generation) { setSearchSeq(generation); }
    // The document; null until prepare() has made it on the worker thread.
    QPdfium* pdfium() const { return m_pdfium.get(); }

public slots:
    void prepare();
    void loadFile(const QString& path, const QString& pwd) override;
    void request(int page_index, int paint_index, quint64 render_generation, bool is_annot_on, bool is_dark, int rotate,
                 const QSize& requested_sz) override;
    void requestLinks(int page);
    void requestSearch(quint64 seq, int cur_page, const QString& query, bool case_sensitive);
    void requestSearchBatch(quint64 seq, int start_page, int pages_scanned, const QString& query, bool case_sensitive,
                            int match_count_so_far, bool is_first_batch);

signals:
    void sigPrepared();
    void sigPageSizes(const QList<QSize>& all_pages);
    void sigMetaInfo(const QList<QStringList>& meta_list);
    void sigLinksReady(int page_index, const QList<glim_pdf::PdfLink>& links, quint64 generation);
    void sigMatchesFound(quint64 seq, const QList<glim_pdf::PdfSearchMatch>& matches);
    void sigMatchesAppended(quint64 seq, const QList<glim_pdf::PdfSearchMatch>& matches);
    void sigSearchFinished(quint64 seq, int total_count);

private:
    void executeRequest(const RenderTask& task);
    bool stopRequested() const;
    bool searchCancelled(quint64 seq) const;

    QLatin1String logTag;
    std::unique_ptr<QPdfium> m_pdfium;
    QMap<int, RenderTask> pendingTasks;
    std::atomic<quint64> latestGeneration{0};
    bool busy = false;
    std::atomic<quint64> searchSeq{0};
};
