#pragma once
// The PDF viewer's search results: the hits of the current query merged batch by batch into one list sorted by page,
// the current hit, and the generation that makes late batches of an abandoned query harmless.

#include "viewers/pdf/pdfrecords.h"

#include <QList>
#include <QString>

class PdfSearchState {
public:
    // A new query or a clearing: the next generation, an empty list, no current hit.
    quint64 restart(const QString& query);
    quint64 generation() const { return m_generation; }
    const QString& query() const { return m_query; }
    const QList<glim_pdf::PdfSearchMatch>& hits() const { return m_hits; }
    int current() const { return m_current; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }

    // Merges a batch of the current generation (others and empty batches change nothing; false then). Appending
    // keeps the current hit; a first batch picks the first hit at or after curPage, else the first hit.
    bool merge(quint64 generation, const QList<glim_pdf::PdfSearchMatch>& batch, bool append, int curPage);
    // Steps with wrap-around; false with no hits.
    bool next();
    bool previous();
    void clearHits();

private:
    quint64 m_generation = 0;
    QString m_query;
    QList<glim_pdf::PdfSearchMatch> m_hits;
    int m_current = -1;
};
