#pragma once
// The featured editor's syntax highlighter: the engine's highlighter, plus faint colouring of blank and tab runs
// while whitespace display is on, so the dots and arrows the layout draws for them stay in the background.
// It runs on the user-interface thread in slices: a pass highlights blocks in order for a few milliseconds, leaves
// the rest plain and goes on at the next turn of the event loop, so input and paints are served in between.

#include "syntax/syntaxhighlighter.h"
#include "syntax/syntaxnamespace.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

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

protected:
    void highlightBlock(const QString& text) override;

private:
    bool sliceOpen();
    void continueSlices();

    bool m_showWhitespace = false;
    // Every block before this one is highlighted for the current pass.
    int m_nextBlock = 0;
    QElapsedTimer m_slice;
    bool m_continuationQueued = false;
};
