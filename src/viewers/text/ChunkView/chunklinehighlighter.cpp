/*
 * Turns the formats that the base class reports for one line into layout ranges. highlight()
 * empties the list and runs highlightLine(), which calls back into applyFormat(); the ranges
 * therefore belong to the latest line only.
 */
#include "viewers/text/ChunkView/chunklinehighlighter.h"

#include <QBrush>
#include <QTextCharFormat>

ChunkLineHighlighter::ChunkLineHighlighter() = default;

ChunkLineHighlighter::~ChunkLineHighlighter() = default;

KSyntaxHighlighting::State ChunkLineHighlighter::highlight(QStringView text, const KSyntaxHighlighting::State& state)
{
    // Cleared even while formats are off, so an earlier line's ranges can't pass for this line's.
    m_ranges.clear();
    return highlightLine(text, state);
}

void ChunkLineHighlighter::applyFormat(int offset, int length, const KSyntaxHighlighting::Format& format)
{
    // Skips only the range: highlightLine() still returns the advanced state.
    if (!m_formatsEnabled || length <= 0)
        return;
    const KSyntaxHighlighting::Theme t = theme();
    QTextCharFormat cf;
    cf.setForeground(QBrush(format.textColor(t)));
    if (format.hasBackgroundColor(t))
        cf.setBackground(QBrush(format.backgroundColor(t)));
    if (format.isBold(t))
        cf.setFontWeight(700);
    if (format.isItalic(t))
        cf.setFontItalic(true);
    if (format.isUnderline(t))
        cf.setFontUnderline(true);
    if (format.isStrikeThrough(t))
        cf.setFontStrikeOut(true);
    QTextLayout::FormatRange range;
    range.start = offset;
    range.length = length;
    range.format = cf;
    m_ranges.append(range);
}
