#pragma once
// Syntax highlighting of one line at a time for the chunked view, which has no document: the caller carries the
// highlighting state from line to line and receives each line's format ranges.

#include "syntax/abstracthighlighter.h"
#include "syntax/syntaxnamespace.h"

#include <QList>
#include <QTextLayout>

class ChunkLineHighlighter : public KSyntaxHighlighting::AbstractHighlighter {
public:
    ChunkLineHighlighter();
    ~ChunkLineHighlighter() override;

    // Off while only the state is advanced over lines above the view.
    void setFormatsEnabled(bool enabled) { m_formatsEnabled = enabled; }
    KSyntaxHighlighting::State highlight(QStringView text, const KSyntaxHighlighting::State& state);
    QList<QTextLayout::FormatRange> formats() const { return m_ranges; }

protected:
    void applyFormat(int offset, int length, const KSyntaxHighlighting::Format& format) override;

private:
    bool m_formatsEnabled = true;
    QList<QTextLayout::FormatRange> m_ranges;
};
