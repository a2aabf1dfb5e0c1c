/*
 * Connects a find bar with the text search of a web page. Typed text goes through
 * onSearchTextChanged() to findInPage(); the engine searches asynchronously, and findTextFinished
 * brings the match counts back to the bar. m_searchText holds the text in between, for the steps
 * to the next and previous match and for the status. Before init() has made the bar, open(),
 * place() and hideBar() do nothing.
 */
#include "viewers/web/htmlfind.h"

#include "uikit/widgets/findbar.h"

#include <QEvent>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

HtmlFind::HtmlFind(QWidget* viewer) : QObject(viewer), m_viewer(viewer) {}

void HtmlFind::init(QWebEngineView* view, QWebEnginePage* page, double ratio)
{
    m_webView = view;
    m_ratio = ratio;
    // A child of the viewer, drawn over the page by the window itself: a bar of its own window needs a compositor
    // for its translucent edge (a black box without one) and can stand out past the window.
    m_findBar = new FindBar(m_viewer, 0);
    m_findBar->hide();
    m_findBar->bindShortcuts(m_viewer);
    connect(m_findBar, &FindBar::searchTextChanged, this, &HtmlFind::onSearchTextChanged);
    connect(m_findBar, &FindBar::findNext, this, [this](bool cs) { findInPage(false, cs); });
    connect(m_findBar, &FindBar::findPrev, this, [this](bool cs) { findInPage(true, cs); });
    connect(m_findBar, &FindBar::statusWidthChanged, this, &HtmlFind::place);
    connect(m_findBar, &FindBar::focusReturnRequested, this, [this] {
        if (m_webView)
            m_webView->setFocus();
    });
    connect(m_findBar, &FindBar::closed, this, [this] {
        m_findBar->slideVisible(false);
        m_searchText.clear();
        if (m_webView) {
            // Searching for an empty string is how the engine is told to drop the search and its
            // highlights.
            m_webView->findText(QString());
            m_webView->setFocus();
        }
    });
    connect(page, &QWebEnginePage::findTextFinished, this, [this](const QWebEngineFindTextResult& r) {
        if (!m_findBar)
            return;
        m_findBar->setSearching(false);
        m_findBar->setMatchStatus(m_searchText, r.activeMatch(), r.numberOfMatches());
    });
}

void HtmlFind::open()
{
    if (!m_findBar)
        return;
    place();
    // Closing the bar ended the search in the page, so text that the bar has when it opens is
    // searched again at once.
    if (m_findBar->open())
        onSearchTextChanged(m_findBar->text(), m_findBar->isCaseSensitive());
}

void HtmlFind::onSearchTextChanged(const QString& text, bool caseSensitive)
{
    m_searchText = text;
    if (!m_findBar || !m_webView)
        return;
    if (!text.isEmpty()) {
        m_findBar->setSearching(true);
        findInPage(false, caseSensitive);
        return;
    }
    m_findBar->setSearching(false);
    m_webView->findText(QString());
    m_findBar->setMatchStatus(QString(), 0, 0);
}

void HtmlFind::findInPage(bool backward, bool caseSensitive)
{
    // Closing clears m_searchText, so a step to the next or previous match falls back on the text
    // in the bar.
    if (m_searchText.isEmpty() && m_findBar)
        m_searchText = m_findBar->text();
    if (m_searchText.isEmpty() || !m_webView)
        return;
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (caseSensitive)
        flags |= QWebEnginePage::FindCaseSensitively;
    m_webView->findText(m_searchText, flags);
}

void HtmlFind::place()
{
    // The ratio never counts as less than 1: 0.75 places the bar as 1.0 does, 1.5 is used as it
    // is.
    if (m_findBar)
        m_findBar->placeTopRight(m_viewer->width(), 0, std::max(1.0, m_ratio));
}

void HtmlFind::setRatio(double ratio)
{
    m_ratio = ratio;
    place();
}

void HtmlFind::viewerResized()
{
    place();
    if (m_findBar && m_findBar->isVisible())
        m_findBar->raise();
}

void HtmlFind::hideBar()
{
    if (m_findBar)
        m_findBar->hide();
}

void HtmlFind::watchWindow(QWidget* top)
{
    // One window is watched at a time: the filter leaves the old window before the new one gets
    // it, and the same window again changes nothing.
    if (top && top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
}

void HtmlFind::unwatchWindow()
{
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow.clear();
    }
}

bool HtmlFind::eventFilter(QObject* watched, QEvent* event)
{
    // The viewer may have moved to another window since, so events of the watched one count only
    // while the viewer is still in it. They are passed on, not consumed.
    if (watched == m_watchedWindow && m_viewer->window() == m_watchedWindow &&
        (event->type() == QEvent::Move || event->type() == QEvent::WindowStateChange)) {
        place();
    }
    return QObject::eventFilter(watched, event);
}
