/*
 * Runs each text block through the engine, starting from the state stored with the block before
 * it, and turns the reported formats into QTextCharFormat. While a line is processed, applyFormat
 * paints at once and applyFolding collects regions in a pending list; afterwards the new state and
 * those regions go into the block's user data. The folding look-ups read nothing but that user
 * data, so a block that has not been highlighted yet has no regions.
 */
#include "syntax/syntaxhighlighter.h"

#include <QTextDocument>

namespace glim_syntax {

namespace {

class TextBlockUserData : public QTextBlockUserData {
public:
    State state;
    QList<FoldingRegion> regions;
};

// Begin markers of a block that no later end marker of the same block closes, in order.
QList<FoldingRegion> openRegions(const QList<FoldingRegion>& regions)
{
    // An end marker removes the nearest earlier begin with its id, so begin 1, begin 2, end 1
    // leaves begin 2. An end without such a begin is ignored.
    QList<FoldingRegion> open;
    for (const FoldingRegion& r : regions) {
        if (r.type() == FoldingRegion::Begin) {
            open.append(r);
        } else if (r.type() == FoldingRegion::End) {
            for (qsizetype i = open.size() - 1; i >= 0; --i) {
                if (open[i].id() == r.id()) {
                    open.remove(i);
                    break;
                }
            }
        }
    }
    return open;
}

} // namespace

SyntaxHighlighter::SyntaxHighlighter(QObject* parent) : QSyntaxHighlighter(parent) {}

SyntaxHighlighter::SyntaxHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

SyntaxHighlighter::~SyntaxHighlighter() = default;

void SyntaxHighlighter::setDefinition(const Definition& def)
{
    const bool changed = definition() != def;
    AbstractHighlighter::setDefinition(def);
    // The cache is keyed by format id and has to be emptied before rehighlight asks for the new
    // definition's formats.
    m_formatCache.clear();
    if (changed)
        rehighlight();
}

void SyntaxHighlighter::setTheme(const Theme& theme)
{
    AbstractHighlighter::setTheme(theme);
    m_formatCache.clear();
}

QList<FoldingRegion> SyntaxHighlighter::foldingRegions(const QTextBlock& block)
{
    const auto* data = dynamic_cast<const TextBlockUserData*>(block.userData());
    return data ? data->regions : QList<FoldingRegion>();
}

bool SyntaxHighlighter::startsFoldingRegion(const QTextBlock& startBlock) const
{
    return !openRegions(foldingRegions(startBlock)).isEmpty();
}

QTextBlock SyntaxHighlighter::findFoldingRegionEnd(const QTextBlock& startBlock) const
{
    const QList<FoldingRegion> open = openRegions(foldingRegions(startBlock));
    if (open.isEmpty())
        return {};
    const FoldingRegion region = open.last();
    // Markers with other ids are skipped. A begin, an end and another end in later blocks take
    // depth to 2, 1 and 0, and the block of the second end is returned.
    int depth = 1;
    for (QTextBlock block = startBlock.next(); block.isValid(); block = block.next()) {
        for (const FoldingRegion& r : foldingRegions(block)) {
            if (r.id() != region.id())
                continue;
            if (r.type() == FoldingRegion::Begin)
                ++depth;
            else if (r.type() == FoldingRegion::End && --depth == 0)
                return block;
        }
    }
    return {};
}

void SyntaxHighlighter::highlightBlock(const QString& text)
{
    // The first block, and one whose predecessor has no stored state, start from the initial
    // state.
    State state;
    const QTextBlock previous = currentBlock().previous();
    if (previous.isValid()) {
        if (const auto* prev = dynamic_cast<const TextBlockUserData*>(previous.userData()))
            state = prev->state;
    }
    m_pendingRegions.clear();
    const State newState = highlightLine(text, state);

    auto* data = dynamic_cast<TextBlockUserData*>(currentBlockUserData());
    // Returning with the block state untouched lets QSyntaxHighlighter stop here instead of going
    // on through the following blocks.
    if (data && data->state == newState && data->regions == m_pendingRegions)
        return;
    if (!data) {
        // The block owns its user data and deletes it.
        data = new TextBlockUserData;
        setCurrentBlockUserData(data);
    }
    data->state = newState;
    data->regions = m_pendingRegions;
    // The user data is not compared by QSyntaxHighlighter; a changed block state makes it go on with the next block.
    setCurrentBlockState(currentBlockState() ^ 1);
}

QTextCharFormat SyntaxHighlighter::charFormat(const Format& format)
{
    auto it = m_formatCache.constFind(format.id());
    if (it != m_formatCache.constEnd())
        return *it;
    QTextCharFormat tf;
    const Theme t = theme();
    const QColor fg = format.textColor(t);
    if (fg.isValid())
        tf.setForeground(fg);
    if (format.hasBackgroundColor(t))
        tf.setBackground(format.backgroundColor(t));
    if (format.isBold(t))
        tf.setFontWeight(QFont::Bold);
    if (format.isItalic(t))
        tf.setFontItalic(true);
    if (format.isUnderline(t))
        tf.setFontUnderline(true);
    if (format.isStrikeThrough(t))
        tf.setFontStrikeOut(true);
    m_formatCache.insert(format.id(), tf);
    return tf;
}

void SyntaxHighlighter::applyFormat(int offset, int length, const Format& format)
{
    if (length <= 0 || !format.isValid())
        return;
    setFormat(offset, length, charFormat(format));
}

void SyntaxHighlighter::applyFolding(int, int, FoldingRegion region)
{
    // The position is dropped; only the order of the markers is kept.
    m_pendingRegions.append(region);
}

} // namespace glim_syntax
