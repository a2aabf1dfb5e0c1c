#pragma once
// The featured editor's syntax highlighter: the engine's highlighter, plus faint colouring of blank and tab runs
// while whitespace display is on, so the dots and arrows the layout draws for them stay in the background.

#include "syntax/syntaxhighlighter.h"
#include "syntax/syntaxnamespace.h"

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

protected:
    void highlightBlock(const QString& text) override;

private:
    bool m_showWhitespace = false;
};
