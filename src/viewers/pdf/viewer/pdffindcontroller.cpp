/*
 * Ties the find bar, the search state and the worker together. New text restarts the state, which
 * returns a generation number; the worker gets it along with a queued search request. Results come
 * back through onMatches and onSearchFinished, which ignore those of another generation. Moving
 * between hits happens in the state alone, after which the view scrolls to the chosen one.
 */
#include "viewers/pdf/viewer/pdffindcontroller.h"

#include "uikit/widgets/findbar.h"
#include "viewers/pdf/pdfview/pdfview.h"
#include "viewers/pdf/pdfview/pdfviewport.h"
#include "viewers/pdf/pdfview/pdfworker.h"
#include "viewers/pdf/viewer/pdfviewer.h"

#include <QScrollBar>

PdfFindController::PdfFindController(PdfViewer* viewer) : QObject(viewer), v(viewer) {}

// Has to run before a search starts or is cleared, because start and clear use the bar without a
// null check; open and place do check.
void PdfFindController::build()
{
    m_bar = new FindBar(v->m_view, 0);
    m_bar->hide();
    m_bar->bindShortcuts(v);
    connect(m_bar, &FindBar::searchTextChanged, this, &PdfFindController::start);
    connect(m_bar, &FindBar::findNext, this, [this] { next(); });
    connect(m_bar, &FindBar::findPrev, this, [this] { previous(); });
    connect(m_bar, &FindBar::statusWidthChanged, this, &PdfFindController::place);
    connect(m_bar, &FindBar::focusReturnRequested, this, [this] { v->m_view->setFocus(); });
    connect(m_bar, &FindBar::closed, this, [this] {
        m_bar->slideVisible(false);
        clear();
        v->m_view->setFocus();
    });
    v->m_view->verticalScrollBar()->installEventFilter(v);
}

void PdfFindController::start(const QString& text, bool caseSensitive)
{
    // The generation is set by a direct call, so it does not wait behind work in the worker's
    // event queue, as the search request below does.
    const quint64 gen = m_search.restart(text);
    if (PDFWorker* w = v->worker())
        w->setSearchGeneration(gen);
    v->m_view->pdfViewport()->clearSearchMatches();
    // Text of spaces alone counts as empty, yet other text is sent untrimmed, so its outer spaces
    // are part of the query.
    if (text.trimmed().isEmpty() || !v->m_loaded) {
        m_bar->setSearching(false);
        m_bar->setMatchStatus(QString(), 0, 0);
        return;
    }
    m_bar->setSearching(true);
    QMetaObject::invokeMethod(v->worker(), "requestSearch", Qt::QueuedConnection, Q_ARG(quint64, gen),
                              Q_ARG(int, v->m_view->curPage()), Q_ARG(QString, text), Q_ARG(bool, caseSensitive));
}

void PdfFindController::onMatches(quint64 generation, const QList<glim_pdf::PdfSearchMatch>& matches, bool append)
{
    if (!m_search.merge(generation, matches, append, v->m_view->curPage()))
        return;
    v->m_view->pdfViewport()->setSearchMatches(m_search.hits());
    // Later batches update the highlight and the count without scrolling, so the reader is not
    // moved while the search goes on; just a batch that does not append jumps to its hit.
    if (append) {
        v->m_view->pdfViewport()->setCurrentMatch(m_search.current());
        updateMatchStatus();
    } else {
        gotoCurrentMatch();
    }
}

void PdfFindController::onSearchFinished(quint64 generation, int totalCount)
{
    if (!m_search.isCurrent(generation))
        return;
    m_bar->setSearching(false);
    // The state's own hits are checked as well as the reported total, so the bar does not claim
    // matches that cannot be visited.
    if (totalCount == 0 || m_search.hits().isEmpty()) {
        m_bar->setMatchStatus(m_search.query(), 0, 0);
        m_search.clearHits();
        v->m_view->pdfViewport()->clearSearchMatches();
    } else {
        updateMatchStatus();
    }
}

void PdfFindController::updateMatchStatus()
{
    // The state counts from zero and the bar from one: index 2 of 10 hits shows as 3 of 10.
    m_bar->setMatchStatus(m_search.query(), m_search.current() + 1, int(m_search.hits().size()));
}

void PdfFindController::gotoCurrentMatch()
{
    const int i = m_search.current();
    if (i < 0 || i >= m_search.hits().size())
        return;
    v->m_view->pdfViewport()->setCurrentMatch(i);
    updateMatchStatus();
    const glim_pdf::PdfSearchMatch& hit = m_search.hits().at(i);
    // A hit without rectangles still becomes the current one, but there is nowhere to scroll to.
    if (!hit.rects.isEmpty())
        v->m_view->scrollToPageRect(hit.page, hit.rects.first());
}

void PdfFindController::next()
{
    if (m_search.next())
        gotoCurrentMatch();
}

void PdfFindController::previous()
{
    if (m_search.previous())
        gotoCurrentMatch();
}

void PdfFindController::clear()
{
    m_bar->setSearching(false);
    m_bar->setMatchStatus(QString(), 0, 0);
    // Restarting with an empty query makes results of the earlier search outdated, so late batches
    // do not bring its highlights back.
    const quint64 gen = m_search.restart(QString());
    if (PDFWorker* w = v->worker())
        w->setSearchGeneration(gen);
    v->m_view->pdfViewport()->clearSearchMatches();
}

void PdfFindController::open()
{
    if (!v->m_loaded || !v->isPageWidgetCurrent() || !m_bar)
        return;
    // Placed before it opens, so that the bar appears in its corner at the present width.
    place();
    if (m_bar->open())
        start(m_bar->text(), m_bar->isCaseSensitive());
}

void PdfFindController::place()
{
    if (!m_bar || !v->m_view)
        return;
    const QScrollBar* bar = v->m_view->verticalScrollBar();
    // The scroll bar's width counts just while it is visible; otherwise the find bar may use the
    // full width.
    m_bar->placeTopRight(v->m_view->width(), bar && bar->isVisible() ? bar->width() : 0, v->m_dpr);
}
