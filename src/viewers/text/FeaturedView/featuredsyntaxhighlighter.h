#pragma once
// The featured editor's syntax highlighter: the engine's highlighter, plus faint colouring of blank and tab runs
// while whitespace display is on, so the dots and arrows the layout draws for them stay in the background.
// It runs on the user-interface thread in slices: a pass highlights blocks in order for a few milliseconds, leaves
// the rest plain and goes on at the next turn of the event loop, so input and paints are served in between.
// Every format run is shaped on its own at every layout of its block, about a microsecond each besides the
// characters: a quarter million characters of small tags (175,000 runs) took a fifth of a second at each layout. A
// view that shows a line of more runs than its bound has it coloured around what it shows instead (windowed).

#include "syntax/syntaxhighlighter.h"
#include "syntax/syntaxnamespace.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <utility>

class QTextDocument;

class FeaturedSyntaxHighlighter : public KSyntaxHighlighting::SyntaxHighlighter {
    Q_OBJECT
public:
    explicit FeaturedSyntaxHighlighter(QTextDocument* document);
    // Not attached to any document until setDocument.
    explicit FeaturedSyntaxHighlighter(QObject* parent);
    ~FeaturedSyntaxHighlighter() override;

    // Does not re-highlight; the caller does.
    void setShowWhitespace(bool on) { m_showWhitespace = on; }
    bool showWhitespace() const { return m_showWhitespace; }

    // Every maximal run of U+0020 and U+0009, left to right, as (start, length).
    static void forEachWhitespaceRun(const QString& text, const std::function<void(int, int)>& callback);

    // Blocks of the document are still waiting for a later slice.
    bool isHighlighting() const;

    // Off (the default), every run of every line is kept. On, a line of more than kMaxLineRuns runs keeps that many
    // from its window's start (0 until the view sets one), the rest plain, and more where the runs reaching into
    // what the view shows are more: the runs before what is shown go first, so that the window ends past its reach.
    // The engine still goes to the end of a line that another follows, so that one starts in the state it would
    // have anyway.
    void setWindowed(bool on) { m_windowed = on; }
    static constexpr int kMaxLineRuns = 4096;
    // The characters the view can show at once: a line without a window of its own is coloured at least that far.
    // Does not re-highlight; the caller does.
    void setShownCharacters(int characters) { m_shownCharacters = characters; }
    int shownCharacters() const { return m_shownCharacters; }
    // The coloured characters [first, second) of a block cut so; (-1, -1) for a block coloured whole.
    std::pair<int, int> keptSpan(int blockNumber) const { return m_kept.value(blockNumber, {-1, -1}); }
    bool hasCutLines() const { return !m_kept.isEmpty(); }
    // Colours from `start` on and at least the characters [shownFrom, reach] the view shows. Does not re-highlight;
    // the caller does.
    void setWindow(int blockNumber, int start, int shownFrom, int reach)
    {
        m_windows.insert(blockNumber, {start, shownFrom, reach});
    }
    // Text was taken out: the blocks the windows were set for are gone.
    void clearWindows()
    {
        m_kept.clear();
        m_windows.clear();
    }

protected:
    void highlightBlock(const QString& text) override;
    void applyFormat(int offset, int length, const KSyntaxHighlighting::Format& format) override;

private:
    bool sliceOpen();
    void continueSlices();
    void colourWhitespace(const QString& text);

    bool m_showWhitespace = false;
    // Every block before this one is highlighted for the current pass.
    int m_nextBlock = 0;
    QElapsedTimer m_slice;
    bool m_continuationQueued = false;

    void applyKeptRuns();

    struct Run {
        int offset;
        int length;
        KSyntaxHighlighting::Format format;
    };

    struct Window {
        int start = 0;
        int shownFrom = 0;
        int reach = -1; // -1: as far as the view shows characters
    };

    bool m_windowed = false;
    int m_shownCharacters = 0;
    // The current line: its window, the runs kept, where the first left out starts.
    Window m_window;
    int m_lineRuns = 0;
    int m_cutAt = -1;
    // The current line's kept runs, applied once the engine is through it; those before what is shown are dropped
    // first while the window has not reached past what is shown.
    std::deque<Run> m_runs;
    bool m_movedOn = false;
    QHash<int, std::pair<int, int>> m_kept;
    QHash<int, Window> m_windows;
};
