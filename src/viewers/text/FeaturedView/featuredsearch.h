#pragma once
// The featured view's search on the page its stack shows. Steps go through the viewport's own find (which wraps,
// opens folds and moves the caret); the hits of the page are highlighted from the document start up to a cap, kept
// as a cache keyed by viewport, query, flags and document revision, and the current hit is painted in a second
// colour. The find bar gets the current hit's number and the total.

#include <QColor>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <functional>

class FeaturedViewport;
class FindBar;
class QWidget;

struct SearchState {
    QString query;                                  // text of the last request
    QTextDocument::FindFlags flags;                 // only the case flag; the backward flag is never kept
    QTextCursor cursor;                             // the last hit, where the next step starts
    QList<QTextEdit::ExtraSelection> hitSelections; // collected hits in document order
    QList<int> hitStarts;                           // selection start of each collected hit, ascending
    QPointer<QPlainTextEdit> hitView;               // the viewport the hits were collected in
    QString hitQuery;
    QTextDocument::FindFlags hitFlags;
    int hitRevision = -1; // document revision when collected
    int currentHit = -1;  // index of the hit painted as current
};

// What the find bar was last told.
struct SearchMatchStatus {
    QString query;
    int current = 0;
    int total = 0;
};

class FeaturedSearch {
public:
    // A very common query in a large file costs at most this many finds per rebuild.
    static constexpr int MaxHits = 5000;
    static QColor hitColor();
    static QColor currentHitColor();

    // host: the viewer, whose featured viewports lose their highlights when the bar closes; currentViewport: the
    // viewport of the page shown (null when the page has none); findBar: the viewer's find bar (null until made).
    FeaturedSearch(QWidget* host, std::function<FeaturedViewport*()> currentViewport,
                   std::function<FindBar*()> findBar);

    // The find bar's requests.
    void search(const QString& text, bool caseSensitive);
    void findNext(bool caseSensitive);
    void findPrev(bool caseSensitive);
    void clearSearch();

    // Repeats an open search on the page shown (page switch, page loaded).
    void refreshSearch();
    // Forgets the collected hits; the viewports keep what they were given.
    void resetHits();
    // Forgets the hits and removes the highlights from every featured viewport of the host.
    void clearAllHitHighlights();

    const SearchState& state() const { return m_state; }
    const SearchMatchStatus& matchStatus() const { return m_status; }

private:
    void setCaseSensitive(bool caseSensitive);
    void findInCurrentView(QTextDocument::FindFlags flags, bool fromSelectionStart);
    void highlightHits(const QTextCursor& hit);
    void collectHits(FeaturedViewport* view);
    void reportStatus(FindBar* bar, const QString& query, int current, int total);

    QPointer<QWidget> m_host;
    std::function<FeaturedViewport*()> m_currentViewport;
    std::function<FindBar*()> m_findBar;
    SearchState m_state;
    SearchMatchStatus m_status;
};
