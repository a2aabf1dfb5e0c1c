/*
 * Turns a find request into one hit from the viewport, a painted list of hits and a status for the
 * find bar. Requests with a query end in findInCurrentView, which gets the hit, stores it as the
 * start of the next step and passes it to highlightHits. That method rebuilds the list through
 * collectHits only when the cache key no longer matches, then marks the current hit. All steps
 * share m_state, so the stored query and flags must be set before findInCurrentView runs.
 */
#include "viewers/text/FeaturedView/featuredsearch.h"

#include "uikit/widgets/findbar.h"
#include "viewers/text/FeaturedView/featuredviewport.h"

#include <QTextBlock>
#include <QWidget>

#include <algorithm>
#include <utility>

QColor FeaturedSearch::hitColor()
{
    return QColor(255, 255, 0, 100);
}

QColor FeaturedSearch::currentHitColor()
{
    return QColor(255, 140, 0, 200);
}

FeaturedSearch::FeaturedSearch(QWidget* host, std::function<FeaturedViewport*()> currentViewport,
                               std::function<FindBar*()> findBar)
    : m_host(host), m_currentViewport(std::move(currentViewport)), m_findBar(std::move(findBar))
{
}

void FeaturedSearch::setCaseSensitive(bool caseSensitive)
{
    m_state.flags.setFlag(QTextDocument::FindCaseSensitively, caseSensitive);
}

void FeaturedSearch::search(const QString& text, bool caseSensitive)
{
    m_state.query = text;
    setCaseSensitive(caseSensitive);
    // The true asks the viewport to begin at the start of the selection, so a query growing from
    // "ab" to "abc" can stay on the hit it already has.
    findInCurrentView(m_state.flags, true);
}

void FeaturedSearch::findNext(bool caseSensitive)
{
    if (m_state.query.isEmpty())
        return;
    setCaseSensitive(caseSensitive);
    findInCurrentView(m_state.flags, false);
}

void FeaturedSearch::findPrev(bool caseSensitive)
{
    if (m_state.query.isEmpty())
        return;
    setCaseSensitive(caseSensitive);
    // The backward flag goes only into the argument. Stored in m_state.flags it would differ from
    // hitFlags, and each change of direction would collect the hits again.
    findInCurrentView(m_state.flags | QTextDocument::FindBackward, false);
}

void FeaturedSearch::clearSearch()
{
    m_state.query.clear();
    m_state.flags = {};
    m_state.cursor = QTextCursor();
    clearAllHitHighlights();
    if (FindBar* bar = m_findBar ? m_findBar() : nullptr)
        reportStatus(bar, QString(), 0, 0);
}

void FeaturedSearch::refreshSearch()
{
    FindBar* bar = m_findBar ? m_findBar() : nullptr;
    if (!bar || !bar->isOpen() || m_state.query.isEmpty())
        return;
    // Clearing the cache key forces a new collection even when viewport, query and revision are
    // unchanged. The query, flags and last hit survive, so the search carries on.
    resetHits();
    findInCurrentView(m_state.flags, true);
}

void FeaturedSearch::resetHits()
{
    m_state.hitView = nullptr;
    m_state.hitQuery.clear();
    m_state.hitFlags = {};
    m_state.hitRevision = -1;
    m_state.currentHit = -1;
    m_state.hitSelections.clear();
    m_state.hitStarts.clear();
}

void FeaturedSearch::clearAllHitHighlights()
{
    resetHits();
    if (!m_host)
        return;
    // findChildren descends through the whole widget tree, so pages that are not on show lose
    // their highlights too.
    const QList<FeaturedViewport*> views = m_host->findChildren<FeaturedViewport*>();
    for (FeaturedViewport* view : views)
        view->clearSearchSelections();
}

void FeaturedSearch::findInCurrentView(QTextDocument::FindFlags flags, bool fromSelectionStart)
{
    FindBar* bar = m_findBar ? m_findBar() : nullptr;
    if (!bar)
        return;
    FeaturedViewport* view = m_currentViewport ? m_currentViewport() : nullptr;
    if (!view)
        return;
    if (m_state.query.isEmpty()) {
        m_state.cursor = QTextCursor();
        clearAllHitHighlights();
        reportStatus(bar, QString(), 0, 0);
        return;
    }
    // The viewport starts from its own caret when the last hit belongs to another page.
    const QTextCursor hit = view->findText(m_state.query, flags, true, fromSelectionStart, m_state.cursor);
    // Without a hit only this viewport is cleared. The bar still receives the query with 0 of 0,
    // unlike the empty query of a cleared search.
    if (hit.isNull()) {
        m_state.cursor = QTextCursor();
        resetHits();
        view->clearSearchSelections();
        reportStatus(bar, m_state.query, 0, 0);
        return;
    }
    m_state.cursor = hit;
    highlightHits(hit);
}

void FeaturedSearch::highlightHits(const QTextCursor& hit)
{
    FeaturedViewport* view = m_currentViewport ? m_currentViewport() : nullptr;
    if (!view || m_state.query.isEmpty())
        return;
    // hitView is a QPointer and turns null when its viewport is destroyed, so a new viewport at
    // the same address cannot match the old hits.
    if (m_state.hitView != view || m_state.hitQuery != m_state.query || m_state.hitFlags != m_state.flags ||
        view->document()->revision() != m_state.hitRevision)
        collectHits(view);

    // The binary search relies on hitStarts being ascending. With starts 3, 10 and 25, a hit at 10
    // gives index 1 and is shown as number 2; a hit at 12 lands on 25, is not equal and gives -1.
    const auto it = std::lower_bound(m_state.hitStarts.cbegin(), m_state.hitStarts.cend(), hit.selectionStart());
    const int index =
        (it != m_state.hitStarts.cend() && *it == hit.selectionStart()) ? int(it - m_state.hitStarts.cbegin()) : -1;
    // A step recolours at most two entries, the old current hit and the new one, and leaves the
    // rest of the list as collected.
    if (index != m_state.currentHit) {
        if (m_state.currentHit >= 0 && m_state.currentHit < m_state.hitSelections.size())
            m_state.hitSelections[m_state.currentHit].format.setBackground(hitColor());
        m_state.currentHit = index;
        if (index >= 0)
            m_state.hitSelections[index].format.setBackground(currentHitColor());
    }

    const int total = int(m_state.hitSelections.size());
    // Zero means the hit is not in the list. Below the cap it is reported as 0; with 5000
    // collected it becomes 5000 of 5000.
    int number = index >= 0 ? index + 1 : 0;
    // A hit beyond the collected ones is at least the last collected one.
    if (number == 0 && total >= MaxHits)
        number = MaxHits;
    view->setSearchSelections(m_state.hitSelections);
    if (FindBar* bar = m_findBar ? m_findBar() : nullptr)
        reportStatus(bar, m_state.query, number, total);
}

void FeaturedSearch::reportStatus(FindBar* bar, const QString& query, int current, int total)
{
    // bar is used unchecked, so callers pass only a non-null one.
    m_status = {query, current, total};
    bar->setMatchStatus(query, current, total);
}

void FeaturedSearch::collectHits(FeaturedViewport* view)
{
    QTextDocument* doc = view->document();
    m_state.hitView = view;
    m_state.hitQuery = m_state.query;
    m_state.hitFlags = m_state.flags;
    m_state.hitRevision = doc->revision();
    m_state.currentHit = -1;
    m_state.hitSelections.clear();
    m_state.hitStarts.clear();

    // The same hits as stepping QTextDocument::find from the start, but each block's text is taken once: find
    // copies the whole block for every call, which makes a long line cost its length times the hits in it.
    const Qt::CaseSensitivity cs =
        m_state.flags.testFlag(QTextDocument::FindCaseSensitively) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString& query = m_state.query;
    // Both loops test the cap, so reaching it inside one block also ends the walk over the blocks.
    // Each block is searched alone, so no collected hit spans two blocks.
    for (QTextBlock block = doc->begin(); block.isValid() && m_state.hitSelections.size() < MaxHits;
         block = block.next()) {
        QString text = block.text();
        // One character replaces one character, so offsets in this copy remain valid in the
        // document.
        text.replace(QChar::Nbsp, u' '); // as find sees the text
        // The next look starts after the whole hit, so hits never overlap: "aa" in "aaaa" is found
        // at 0 and 2. This needs a non-empty query, which highlightHits ensures; an empty one
        // would not advance.
        for (qsizetype at = text.indexOf(query, 0, cs); at >= 0 && m_state.hitSelections.size() < MaxHits;
             at = text.indexOf(query, at + query.size(), cs)) {
            // For a block at position 100 and a match at offset 7, start is 107; a query of three
            // characters selects 107 to 110.
            const int start = block.position() + int(at);
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(doc);
            selection.cursor.setPosition(start);
            selection.cursor.setPosition(start + int(query.size()), QTextCursor::KeepAnchor);
            selection.format.setBackground(hitColor());
            m_state.hitSelections.append(selection);
            // Appended in step with hitSelections, so one index serves both lists.
            m_state.hitStarts.append(start);
        }
    }
}
