/*
 * Keeps the hit list and the current index in step. While the list holds hits, the index points at
 * one of them; clearing sets it to -1. A new query raises the generation, by which merge rejects
 * older batches.
 */
#include "viewers/pdf/viewer/pdfsearchstate.h"

#include <algorithm>
#include <optional>

quint64 PdfSearchState::restart(const QString& query)
{
    m_query = query;
    ++m_generation;
    clearHits();
    return m_generation;
}

void PdfSearchState::clearHits()
{
    m_hits.clear();
    m_current = -1;
}

bool PdfSearchState::merge(quint64 generation, const QList<glim_pdf::PdfSearchMatch>& batch, bool append, int curPage)
{
    if (generation != m_generation || batch.isEmpty())
        return false;
    // A copy, not an index: the sort below may move the hit.
    std::optional<glim_pdf::PdfSearchMatch> kept;
    if (append && m_current >= 0 && m_current < m_hits.size())
        kept = m_hits.at(m_current);
    if (append)
        m_hits.append(batch);
    else
        m_hits = batch;
    // Stable, so hits of one page keep their order of arrival.
    std::stable_sort(
        m_hits.begin(), m_hits.end(),
        [](const glim_pdf::PdfSearchMatch& a, const glim_pdf::PdfSearchMatch& b) { return a.page < b.page; });
    m_current = -1;
    if (kept) {
        const auto it = std::find(m_hits.cbegin(), m_hits.cend(), *kept);
        if (it != m_hits.cend())
            m_current = int(it - m_hits.cbegin());
    }
    if (m_current < 0) {
        // With hits on pages 2, 5 and 9, curPage 4 picks index 1, and curPage 10 finds none and
        // falls back to 0.
        const auto it = std::find_if(m_hits.cbegin(), m_hits.cend(),
                                     [curPage](const glim_pdf::PdfSearchMatch& m) { return m.page >= curPage; });
        m_current = it != m_hits.cend() ? int(it - m_hits.cbegin()) : 0;
    }
    return true;
}

bool PdfSearchState::next()
{
    if (m_hits.isEmpty())
        return false;
    m_current = (m_current + 1) % int(m_hits.size());
    return true;
}

bool PdfSearchState::previous()
{
    if (m_hits.isEmpty())
        return false;
    const int n = int(m_hits.size());
    // Adding n first avoids a negative remainder: with 3 hits, index 0 goes to (3 + 0 - 1) % 3 =
    // 2.
    m_current = (n + m_current - 1) % n;
    return true;
}
