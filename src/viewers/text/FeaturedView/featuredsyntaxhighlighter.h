#pragma once
// The featured editor's syntax highlighter: the engine's highlighter, plus faint colouring of blank and tab runs
// while whitespace display is on, so the dots and arrows the layout draws for them stay in the background.
// It runs on the user-interface thread in slices: a pass highlights blocks in order for a few milliseconds, leaves
// the rest plain and goes on at the next turn of the event loop, so input and paints are served in between.
// Every format run is shaped on its own at every layout of its block, about a microsecond each besides the
// characters: a quarter million characters of small tags (175,000 runs) took a fifth of a second at each layout. A
// view that shows a line of more runs than kMaxLineRuns has it coloured around what it shows instead (windowed).

#include "syntax/syntaxhighlighter.h"
#include "syntax/syntaxnamespace.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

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
    // from its window's start (0 until the view sets one), the rest plain; the engine still goes to the line's end,
    // so the next line starts in the state it would have anyway.
    void setWindowed(bool on) { m_windowed = on; }
    static constexpr int kMaxLineRuns = 16384;
    // The coloured characters [first, second) of a block cut so; (-1, -1) for a block coloured whole.
    std::pair<int, int> keptSpan(int blockNumber) const { return m_kept.value(blockNumber, {-1, -1}); }
    bool hasCutLines() const { return !m_kept.isEmpty(); }
    // Does not re-highlight; the caller does.
    void setWindowStart(int blockNumber, int start) { m_windowStarts.insert(blockNumber, start); }
    // Text was taken out: the blocks the windows were set for are gone.
    void clearWindows()
    {
        m_kept.clear();
        m_windowStarts.clear();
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

    bool m_windowed = false;
    // The current line: its window's start, the runs kept, where the first kept and the first left out start.
    int m_windowStart = 0;
    int m_lineRuns = 0;
    int m_keptFrom = -1;
    int m_cutAt = -1;
    QHash<int, std::pair<int, int>> m_kept;
    QHash<int, int> m_windowStarts;
};
