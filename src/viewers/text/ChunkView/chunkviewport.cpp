/*
 * Shows one page of a text file and handles selecting text in it with the mouse. renewTextLayouts
 * decodes the lines that fit the widget's height through the panel and turns each into a
 * QTextLayout, which paintEvent then draws and positionAt uses for hit tests. Row i of m_layouts
 * and of m_lineFormats is file line m_firstVisibleLine + i, so the two lists must grow and be
 * cleared together. Anchor and cursor are positions in the file, not on the page, and so outlive
 * scrolling. A new page, size or match list rebuilds the rows, while a selection change replaces
 * just the rows it touches.
 */
#include "viewers/text/ChunkView/chunkviewport.h"

#include "uikit/themes/materialtooltip.h"
#include "viewers/text/ChunkView/chunklayoutmath.h"
#include "viewers/text/ChunkView/chunklinehighlighter.h"
#include "viewers/text/ChunkView/textviewpanel4chunk.h"
#include "viewers/text/clusterslices.h"
#include "viewers/text/linedecoder.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textlog.h"
#include "viewers/text/textviewlimits.h"
#include "viewers/text/truncationbadge.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>

namespace {

// Judged one UTF-16 unit at a time, so half of a surrogate pair ends a word.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

ChunkViewport::ChunkViewport(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &ChunkViewport::onAutoScrollTimeout);
}

ChunkViewport::~ChunkViewport()
{
    MaterialToolTip::hideText();
    m_layouts.clear();
}

void ChunkViewport::setPanel(TextViewPanel4Chunk* panel)
{
    m_panel = panel;
    setFocusPolicy(Qt::StrongFocus);
}

bool ChunkViewport::reset()
{
    // The cached highlighter state was computed from the lines shown so far. It has to go before
    // renewTextLayouts below, which may continue from it.
    m_stateCacheLine = -1;
    m_anchor = ChunkTextPos();
    m_cursor = ChunkTextPos();
    m_matches.clear();
    m_activeMatch = -1;
    renewTextLayouts(0);
    return true;
}

int ChunkViewport::lineHeight() const
{
    // At least 1, because the loop in renewTextLayouts steps down by this height until it passes
    // the widget's bottom; with 0 it would not stop there.
    return std::max(1, fontMetrics().height());
}

double ChunkViewport::charWidth() const
{
    return QFontMetricsF(fontMetrics()).horizontalAdvance(QLatin1Char('X'));
}

QTextOption ChunkViewport::textOption() const
{
    QTextOption option;
    // Without wrapping a file line is exactly one row, which the mapping between row index and
    // line number relies on.
    option.setWrapMode(QTextOption::NoWrap);
    if (m_panel && m_panel->showWhitespace())
        option.setFlags(option.flags() | QTextOption::ShowTabsAndSpaces);
    return option;
}

// Rebuilds the page for a scroll offset in pixels: finds the first line, brings the highlighter up
// to it, then lays out line after line until the widget's height is filled or a line cannot be
// read. Its two signals go out at the end, when the rows are complete, since contentWidth measures
// them.
void ChunkViewport::renewTextLayouts(qint64 offsetY)
{
    if (!m_panel || m_panel->lineBreaker().isEmpty())
        return;
    m_layouts.clear();
    m_lineFormats.clear();
    m_truncatedLines.clear();
    m_shortenedNotice.clear();

    const int h = lineHeight();
    const glim_text::FirstLine first = glim_text::firstLineAt(std::max<qint64>(0, offsetY), h);
    m_firstVisibleLine = first.line;
    m_firstLineTop = first.top;
    m_verticalOffset = offsetY;

    // What a line looks like can depend on lines far above it, such as the start of a block
    // comment, so the highlighter needs the state that holds just before the first visible line.
    KSyntaxHighlighting::State state;
    ChunkLineHighlighter highlighter;
    const KSyntaxHighlighting::Definition& def = m_panel->syntaxDefinition();
    const bool highlight = def.isValid();
    if (highlight) {
        highlighter.setDefinition(def);
        highlighter.setTheme(m_panel->syntaxTheme());
        state = prepareHighlightState(m_firstVisibleLine, highlighter);
    }

    const int maxChars = m_panel->lineLimit();
    QString text;
    text.reserve(maxChars + 16);
    const QTextOption option = textOption();
    QTextCharFormat whitespaceFormat;
    if (m_panel->showWhitespace()) {
        QColor c = m_colors.foreground;
        // 76 of 255 is about 30 % opacity, so the marks for spaces and tabs stay fainter than the
        // text.
        c.setAlpha(76);
        whitespaceFormat.setForeground(c);
    }
    const QFont f = font();
    const int height = this->height();
    ChunkTextPos selStart, selEnd;
    const bool selection = hasSelection();
    if (selection) {
        // The cursor lies before the anchor after a drag upwards or to the left, while the range
        // functions expect start before end.
        selStart = std::min(m_anchor, m_cursor);
        selEnd = std::max(m_anchor, m_cursor);
    }

    double y = m_firstLineTop;
    qint64 line = m_firstVisibleLine;
    while (y < height) {
        bool truncated = false;
        qint64 omitted = 0;
        if (!m_panel->getTextByLine(quint64(line), unsigned(maxChars), text, truncated, &omitted)) {
            // A failed read past the last indexed line is the normal end of the file. For a line
            // the index does know, it means the text can no longer be fetched, and the notice
            // takes the place of the remaining rows.
            if (line < m_panel->lineBreaker().size())
                m_shortenedNotice = shortenedNoticeFor(m_panel->lineBreaker(), m_panel->currentMappedSize());
            break;
        }
        // Columns of the selection count in the text without its line break; gatherSelectedText
        // cuts it the same way, so both agree on positions.
        text.truncate(glim_text::chopLineBreaks(text).size());
        if (truncated)
            m_truncatedLines.insert(line, omitted);

        QList<QTextLayout::FormatRange> ranges;
        // A longer line is shown without syntax colours and hands the state on unchanged, so the
        // lines after it continue as if it were not there.
        if (highlight && text.size() <= glim_text::kMaxHighlightChars) {
            state = highlighter.highlight(text, state);
            ranges = highlighter.formats();
        }
        if (m_panel->showWhitespace()) {
            // Collects each run of spaces and tabs into one range. In "a", two spaces, a tab and
            // "b", i stops at 1 and j at 4, which gives start 1 and length 3.
            for (qsizetype i = 0; i < text.size();) {
                if (text[i] != QLatin1Char(' ') && text[i] != QLatin1Char('\t')) {
                    ++i;
                    continue;
                }
                qsizetype j = i;
                while (j < text.size() && (text[j] == QLatin1Char(' ') || text[j] == QLatin1Char('\t')))
                    ++j;
                QTextLayout::FormatRange r;
                r.start = int(i);
                r.length = int(j - i);
                r.format = whitespaceFormat;
                ranges.append(r);
                i = j;
            }
        }
        // The ranges are kept apart from selection and match colours. m_lineFormats stores just
        // the syntax and whitespace part, from which refreshSelectionLayouts can rebuild a row
        // without running the highlighter again.
        QList<QTextLayout::FormatRange> all = ranges;
        if (selection)
            if (auto r = selectionFormatRange(line, int(text.size()), selStart, selEnd))
                all.append(*r);
        // Matches come after the selection, so their background wins where both overlap.
        // refreshSelectionLayouts adds them in the same order; otherwise a row would change its
        // look when the selection moves.
        appendMatchFormats(line, all);

        QTextLayout* layout = createTextLayout(text, f, option, QPointF(0, y), all);
        // Leaves before either list has grown, so m_lineFormats and m_layouts keep the same
        // length.
        if (!layout)
            break;
        m_lineFormats.append(ranges);
        // Every row is exactly one line height: the scroll offsets, the line under a pixel and the sidebar's rows
        // all count in it, and a layout's own height can differ from it by a fraction.
        y += h;
        m_layouts.emplace_back(layout);
        ++line;
    }
    emit sigUpdatedContentWidth();
    emit sigTextLayoutRenewed();
    update();
}

// Returns the highlighter state that holds before firstLine by running the lines from
// catchUpStart's choice up to it, beginning with the cached state or a fresh one. The result is
// cached for firstLine, so the next page can build on it. Lines that cannot be read leave the
// state as it is.
KSyntaxHighlighting::State ChunkViewport::prepareHighlightState(qint64 firstLine, ChunkLineHighlighter& highlighter)
{
    // Just the state matters for lines above the page, so no formats are collected for them. They
    // must be on again before returning, as the caller reads formats() for the visible lines.
    highlighter.setFormatsEnabled(false);
    KSyntaxHighlighting::State state;
    const glim_text::CatchUp catchUp = glim_text::catchUpStart(firstLine, m_stateCacheLine);
    if (catchUp.fromCache)
        state = m_stateCache;
    QString text;
    for (qint64 line = catchUp.start; line < firstLine; ++line) {
        bool truncated = false;
        // One unit more than the limit is enough to tell an overlong line from one that fits: the
        // former still measures too long after its break is cut off, and the rest of it need not
        // be decoded.
        if (!m_panel->getTextByLine(quint64(line), glim_text::kMaxHighlightChars + 1, text, truncated, nullptr))
            continue;
        const QStringView shown = glim_text::chopLineBreaks(text);
        if (shown.size() <= glim_text::kMaxHighlightChars)
            state = highlighter.highlight(shown, state);
    }
    // Line and state belong together: m_stateCache is the state before m_stateCacheLine, not after
    // it.
    m_stateCacheLine = firstLine;
    m_stateCache = state;
    highlighter.setFormatsEnabled(true);
    return state;
}

// Builds the single row for one line at the given position in the widget. The caller owns the
// result, which is null when no line could be created.
QTextLayout* ChunkViewport::createTextLayout(const QString& text, const QFont& font, const QTextOption& option,
                                             const QPointF& position,
                                             const QList<QTextLayout::FormatRange>& formats) const
{
    auto layout = std::make_unique<QTextLayout>(text);
    layout->setFont(font);
    layout->setCacheEnabled(true);
    layout->setTextOption(option);
    // Long clusters go in slices, first, so that every other range applies over them.
    QList<QTextLayout::FormatRange> all = glim_text::clusterSliceRanges(text);
    all.append(formats);
    if (!all.isEmpty())
        layout->setFormats(all);
    layout->beginLayout();
    // No width is set on this line, so endLayout gives it the whole text.
    QTextLine tl = layout->createLine();
    if (tl.isValid()) {
        tl.setPosition(position);
        layout->endLayout();
        return layout.release();
    }
    layout->endLayout();
    GLIM_ERROR(lcText);
    return nullptr;
}

void ChunkViewport::appendMatchFormats(qint64 line, QList<QTextLayout::FormatRange>& ranges) const
{
    if (m_matches.isEmpty())
        return;
    // Relies on m_matches being ordered by line: it starts at the first hit on or after this line
    // and stops at the first one on another. The hit at m_activeMatch gets a stronger orange, the
    // others a pale yellow.
    for (qsizetype i = glim_text::firstMatchAtOrAfter(m_matches, line);
         i < m_matches.size() && m_matches[i].line == line; ++i) {
        QTextCharFormat fmt;
        QColor c = i == m_activeMatch ? QColor(255, 140, 0) : QColor(255, 255, 0);
        c.setAlpha(i == m_activeMatch ? 200 : 100);
        fmt.setBackground(c);
        QTextLayout::FormatRange r;
        r.start = m_matches[i].column;
        r.length = m_matches[i].length;
        r.format = fmt;
        ranges.append(r);
    }
}

// Gives no range where the selection covers no column, so an empty line in the middle of a
// selection shows no highlight.
std::optional<QTextLayout::FormatRange> ChunkViewport::selectionFormatRange(qint64 line, int length, ChunkTextPos start,
                                                                            ChunkTextPos end) const
{
    const auto cols = glim_text::selectedColumnsInLine(line, length, start, end);
    if (!cols)
        return std::nullopt;
    QTextCharFormat fmt;
    fmt.setBackground(palette().color(QPalette::Highlight));
    fmt.setForeground(palette().color(QPalette::HighlightedText));
    QTextLayout::FormatRange r;
    r.start = cols->from;
    r.length = cols->length;
    r.format = fmt;
    return r;
}

QList<QTextLayout::FormatRange> ChunkViewport::withSelectionFormat(const QList<QTextLayout::FormatRange>& ranges,
                                                                   qint64 line, int length) const
{
    QList<QTextLayout::FormatRange> out = ranges;
    if (hasSelection())
        if (auto r = selectionFormatRange(line, length, std::min(m_anchor, m_cursor), std::max(m_anchor, m_cursor)))
            out.append(*r);
    return out;
}

void ChunkViewport::setHorizontalOffset(int x)
{
    // The layouts stay as they are. The offset is subtracted when painting and added back in
    // positionAt, so sideways scrolling needs no rebuild.
    m_horizontalOffset = x;
    update();
}

// Measures the rows on the page, not the whole file, so the value can change with vertical
// scrolling. A cut line also needs room for its badge after the text.
double ChunkViewport::contentWidth() const
{
    double widest = 0;
    const double ratio = devicePixelRatioForBadges();
    for (size_t i = 0; i < m_layouts.size(); ++i) {
        double w = m_layouts[i]->boundingRect().width();
        auto it = m_truncatedLines.constFind(m_firstVisibleLine + qint64(i));
        if (it != m_truncatedLines.constEnd())
            w += glim_text::truncationBadgeWidth(it.value(), ratio, font());
        widest = std::max(widest, w);
    }
    return widest;
}

// With relayout false the new hits stay invisible until renewTextLayouts next runs, which lets a
// caller that is about to scroll anyway save one rebuild. activeIndex is an index into matches, or
// -1 for none.
void ChunkViewport::setMatches(const QList<ChunkTextMatch>& matches, int activeIndex, bool relayout)
{
    m_matches = matches;
    m_activeMatch = activeIndex;
    if (relayout)
        renewTextLayouts(m_verticalOffset);
}

void ChunkViewport::setActiveMatch(int index, bool relayout)
{
    if (index == m_activeMatch)
        return;
    m_activeMatch = index;
    if (relayout)
        renewTextLayouts(m_verticalOffset);
}

void ChunkViewport::clearMatches()
{
    // Skips rebuilding the page when there is nothing to remove.
    if (m_matches.isEmpty() && m_activeMatch == -1)
        return;
    m_matches.clear();
    m_activeMatch = -1;
    renewTextLayouts(m_verticalOffset);
}

// Returns the line as the panel decodes it, cut at maxChars, without removing a line break at its
// end. The result is empty without a panel, for a negative line or when the read fails.
QString ChunkViewport::lineText(qint64 line, int maxChars)
{
    QString text;
    bool truncated = false;
    if (!m_panel || line < 0 ||
        !m_panel->getTextByLine(quint64(line), unsigned(std::max(0, maxChars)), text, truncated, nullptr))
        return {};
    return text;
}

void ChunkViewport::setColors(const ChunkViewColors& c)
{
    // The next layout works out its highlighter state anew. Formats already built into the rows
    // keep their colours until renewTextLayouts runs again, while background and default text
    // colour change with the repaint.
    m_stateCacheLine = -1;
    m_colors = c;
    update();
}

double ChunkViewport::devicePixelRatioForBadges() const
{
    return m_panel ? std::max(1.0, m_panel->dpr()) : devicePixelRatioF();
}

// Finds where the text of each cut line ends, in widget coordinates. Painting and tooltips both
// use these marks, so the area that reacts to the pointer follows the drawn badge.
QList<TruncationMark> ChunkViewport::truncationMarks() const
{
    QList<TruncationMark> marks;
    if (m_truncatedLines.isEmpty())
        return marks;
    for (size_t i = 0; i < m_layouts.size(); ++i) {
        auto it = m_truncatedLines.constFind(m_firstVisibleLine + qint64(i));
        if (it == m_truncatedLines.constEnd())
            continue;
        const QTextLayout& layout = *m_layouts[i];
        if (layout.lineCount() < 1)
            continue;
        const QTextLine tl = layout.lineAt(layout.lineCount() - 1);
        TruncationMark mark;
        mark.omittedBytes = it.value();
        // A row starts at its unscrolled position: with text ending at 900 and a horizontal offset
        // of 250, the badge belongs at 650.
        mark.textEnd = QPointF(tl.x() + tl.naturalTextWidth() - m_horizontalOffset, tl.y());
        mark.lineHeight = tl.height();
        marks.append(mark);
    }
    return marks;
}

void ChunkViewport::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    painter.fillRect(e->rect(), m_colors.background);
    painter.setPen(m_colors.foreground);
    // The rows already carry their vertical position from createTextLayout, so only the horizontal
    // offset is applied here.
    const QPointF shift(-m_horizontalOffset, 0);
    for (const auto& layout : m_layouts)
        layout->draw(&painter, shift);
    if (!m_layouts.empty())
        glim_text::noteTextPainted();
    if (!m_shortenedNotice.isEmpty())
        paintShortenedNotice(painter);
    // Badges are drawn after the text, so they stay readable where they overlap it.
    const QList<TruncationMark> marks = truncationMarks();
    if (marks.isEmpty())
        return;
    const double ratio = devicePixelRatioForBadges();
    painter.setFont(font());
    for (const TruncationMark& m : marks)
        glim_text::drawTruncationBadge(&painter, m.textEnd, m.lineHeight, ratio, m_colors.background,
                                       m_colors.foreground, m.omittedBytes, width());
}

QString ChunkViewport::shortenedNoticeFor(const LineBreaker& lines, qint64 size)
{
    // The last line that starts within what the file still holds.
    const qsizetype last = std::max<qsizetype>(lines.upperBound(qulonglong(std::max<qint64>(size, 0))) - 1, 0);
    return textViewerTr("The file is now shorter than when it was opened: it ends at line %1.")
        .arg(QLocale::system().toString(qint64(last) + 1));
}

void ChunkViewport::paintShortenedNotice(QPainter& painter) const
{
    // In the row after the last line shown, or at the top when the file ends above the page.
    const int h = lineHeight();
    // With a first row at -8, three rows and a height of 20 the notice goes to y = 52. With no
    // rows at all it would start at -8, partly hidden, hence the lower bound of 0.
    const int y = std::max(0, m_firstLineTop + int(m_layouts.size()) * h);
    if (y >= height())
        return;
    painter.save();
    QFont f = font();
    f.setItalic(true);
    painter.setFont(f);
    QColor c = m_colors.foreground;
    c.setAlpha(170);
    painter.setPen(c);
    const int margin = int(charWidth());
    painter.drawText(QRect(margin, y, std::max(1, width() - 2 * margin), h), Qt::AlignLeft | Qt::AlignVCenter,
                     m_shortenedNotice);
    painter.restore();
}

bool ChunkViewport::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Leave:
    case QEvent::Hide:
        // These events are still passed on to QWidget::event below; only the tooltip goes away.
        MaterialToolTip::hideText();
        break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(e);
        const double ratio = devicePixelRatioForBadges();
        for (const TruncationMark& m : truncationMarks()) {
            const QRectF rect =
                glim_text::truncationBadgeRect(m.textEnd, m.lineHeight, ratio, font(), m.omittedBytes, width());
            // Widens the area by 3 pixels times the ratio on each side, 6 at a ratio of 2, so a
            // small badge is easier to hit.
            const double grow = 3.0 * ratio;
            if (rect.isValid() && rect.adjusted(-grow, -grow, grow, grow).contains(help->pos())) {
                MaterialToolTip::showTextAt(help->globalPos(), glim_text::truncationToolTip(m.omittedBytes), this, -1);
                return true;
            }
        }
        MaterialToolTip::hideText();
        // The event counts as handled even off the badges, so QWidget's own tooltip handling does
        // not run.
        return true;
    }
    default:
        break;
    }
    return QWidget::event(e);
}

void ChunkViewport::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A taller widget has room for more rows, so the page is rebuilt at the same offset.
    renewTextLayouts(m_verticalOffset);
    emit sigUpdatedContentWidth();
    emit sigResized();
}

// Selection and mouse.

ChunkTextPos ChunkViewport::positionAt(const QPointF& point) const
{
    // Without rows there is no position to give. The result is invalid, and callers that need a
    // real one check isValid().
    if (m_layouts.empty())
        return {};
    // A point above the first row counts as in that row, one below the last as in the last. A drag
    // that leaves the widget therefore still has a position to extend the selection to.
    size_t index = 0;
    const double y = point.y();
    if (y < m_layouts.front()->boundingRect().top()) {
        index = 0;
    } else if (y >= m_layouts.back()->boundingRect().bottom()) {
        index = m_layouts.size() - 1;
    } else {
        for (size_t i = 0; i < m_layouts.size(); ++i) {
            const QRectF r = m_layouts[i]->boundingRect();
            if (r.top() <= y && y < r.bottom()) {
                index = i;
                break;
            }
        }
    }
    const QTextLayout& layout = *m_layouts[index];
    ChunkTextPos pos;
    pos.line = m_firstVisibleLine + qint64(index);
    if (layout.lineCount() < 1) {
        pos.column = 0;
        return pos;
    }
    QTextLine chosen = layout.lineAt(0);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine tl = layout.lineAt(i);
        if (tl.y() <= y && y < tl.y() + tl.height()) {
            chosen = tl;
            break;
        }
    }
    // Goes from widget to layout coordinates: a click at x = 40 with an offset of 200 looks up
    // 240. The column is the boundary between characters nearest to that point, so it can equal
    // the text's length.
    pos.column = chosen.xToCursor(point.x() + m_horizontalOffset, QTextLine::CursorBetweenCharacters);
    return pos;
}

// Equal anchor and cursor, as after a plain click, mark a place from which Shift+click can extend,
// but not a selection.
bool ChunkViewport::hasSelection() const
{
    return m_anchor.isValid() && m_cursor.isValid() && m_anchor != m_cursor;
}

void ChunkViewport::clearSelection()
{
    if (!hasSelection())
        return;
    const ChunkTextPos oldAnchor = m_anchor, oldCursor = m_cursor;
    m_anchor = ChunkTextPos();
    m_cursor = ChunkTextPos();
    refreshSelectionLayouts(oldAnchor, oldCursor);
}

void ChunkViewport::setSelection(ChunkTextPos anchor, ChunkTextPos cursor)
{
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    const ChunkTextPos oldAnchor = m_anchor, oldCursor = m_cursor;
    m_anchor = anchor;
    m_cursor = cursor;
    refreshSelectionLayouts(oldAnchor, oldCursor);
}

void ChunkViewport::refreshSelectionLayouts(ChunkTextPos oldAnchor, ChunkTextPos oldCursor)
{
    if (m_layouts.empty())
        return;
    const bool oldSel = oldAnchor.isValid() && oldCursor.isValid() && oldAnchor != oldCursor;
    const ChunkTextPos oldStart = std::min(oldAnchor, oldCursor), oldEnd = std::max(oldAnchor, oldCursor);
    const bool newSel = hasSelection();
    const ChunkTextPos newStart = std::min(m_anchor, m_cursor), newEnd = std::max(m_anchor, m_cursor);
    const QTextOption option = textOption();
    const QFont f = font();
    for (size_t i = 0; i < m_layouts.size(); ++i) {
        const qint64 line = m_firstVisibleLine + qint64(i);
        const int length = int(m_layouts[i]->text().size());
        const auto before = oldSel ? glim_text::selectedColumnsInLine(line, length, oldStart, oldEnd) : std::nullopt;
        const auto after = newSel ? glim_text::selectedColumnsInLine(line, length, newStart, newEnd) : std::nullopt;
        if (before == after)
            continue;
        const QPointF position = m_layouts[i]->lineCount() > 0 ? m_layouts[i]->lineAt(0).position() : QPointF();
        QList<QTextLayout::FormatRange> ranges = withSelectionFormat(m_lineFormats.value(qsizetype(i)), line, length);
        appendMatchFormats(line, ranges);
        // If the new layout fails, the old one stays, so the number of rows never changes here.
        if (QTextLayout* fresh = createTextLayout(m_layouts[i]->text(), f, option, position, ranges))
            m_layouts[i].reset(fresh);
    }
    update();
}

QString ChunkViewport::selectedText(qint64 maxBytes)
{
    if (!hasSelection() || !m_panel)
        return {};
    // The text is read again through the panel because a selection can reach far beyond the rows
    // on the page. The limit is the one used for display, so the stored columns refer to the same
    // cut text.
    const int limit = m_panel->lineLimit();
    return glim_text::gatherSelectedText(std::min(m_anchor, m_cursor), std::max(m_anchor, m_cursor), maxBytes,
                                         [this, limit](qint64 line, QString& text) {
                                             bool truncated = false;
                                             return line >= 0 && m_panel->getTextByLine(quint64(line), unsigned(limit),
                                                                                        text, truncated, nullptr);
                                         });
}

void ChunkViewport::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        const ChunkTextPos p = positionAt(e->position());
        if (e->modifiers() & Qt::ShiftModifier) {
            // Shift keeps the anchor and moves the other end. With no anchor yet, both ends start
            // at the clicked position.
            const ChunkTextPos a = m_anchor.isValid() ? m_anchor : p;
            setSelection(a, p);
        } else {
            setSelection(p, p);
        }
    }
    QWidget::mousePressEvent(e);
}

void ChunkViewport::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton) {
        const ChunkTextPos p = positionAt(e->position());
        if (p != m_cursor)
            setSelection(m_anchor, p);
        const double y = e->position().y();
        if (y >= 0 && y <= height()) {
            if (m_autoScrollTimer.isActive())
                m_autoScrollTimer.stop();
        } else if (!m_autoScrollTimer.isActive()) {
            // A pointer held still outside the widget sends no move events, so a timer keeps the
            // page scrolling, every 50 ms, until the pointer returns or the button is released.
            m_autoScrollTimer.start(50);
        }
    }
    QWidget::mouseMoveEvent(e);
}

void ChunkViewport::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_autoScrollTimer.stop();
    QWidget::mouseReleaseEvent(e);
}

void ChunkViewport::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const ChunkTextPos p = positionAt(e->position());
    if (!p.isValid())
        return;
    const qint64 index = p.line - m_firstVisibleLine;
    if (index < 0 || index >= qint64(m_layouts.size()))
        return;
    const QTextLayout& layout = *m_layouts[size_t(index)];
    const QString text = layout.text();
    const double lineWidth = layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0.0;
    // More than an average character's width to the right of the text counts as empty space, not
    // as the line's last word.
    if (e->position().x() + m_horizontalOffset > lineWidth + fontMetrics().averageCharWidth()) {
        clearSelection();
        return;
    }
    // Grows the range in both directions from the clicked column. In "foo bar", column 5 lies in
    // the second word and gives 4 to 7. With no word character on either side, start and end stay
    // equal and nothing is selected.
    int start = p.column, end = p.column;
    if (p.column < text.size() && isWordChar(text[p.column])) {
        while (start > 0 && isWordChar(text[start - 1]))
            --start;
        while (end < text.size() && isWordChar(text[end]))
            ++end;
    } else if (p.column > 0 && p.column <= text.size() && isWordChar(text[p.column - 1])) {
        // The nearest boundary to a click on the right half of a word's last letter is the one
        // after the word, so the character before it decides. In "foo bar", column 3 is the space,
        // and the range becomes 0 to 3.
        while (start > 0 && isWordChar(text[start - 1]))
            --start;
    }
    setSelection(ChunkTextPos{p.line, start}, ChunkTextPos{p.line, end});
}

void ChunkViewport::onAutoScrollTimeout()
{
    // Checks the button itself as well, so scrolling also ends if no release event reached this
    // widget.
    if (!m_panel || m_layouts.empty() || !(QApplication::mouseButtons() & Qt::LeftButton)) {
        m_autoScrollTimer.stop();
        return;
    }
    const QPoint pos = mapFromGlobal(QCursor::pos());
    const int h = height();
    const qint64 before = m_verticalOffset;
    // The farther out the pointer, the bigger the step, between 10 and 80 pixels per tick: 3
    // pixels above scrolls by 10, 30 below by -30, 200 above by 80.
    if (pos.y() < 0)
        m_panel->scrollBy(std::clamp(-pos.y(), 10, 80));
    else if (pos.y() > h)
        m_panel->scrollBy(-std::clamp(pos.y() - h, 10, 80));
    else {
        m_autoScrollTimer.stop();
        return;
    }
    // renewTextLayouts updates m_verticalOffset when the page moves. If it is unchanged after
    // scrollBy, there is nothing left to scroll that way.
    if (m_verticalOffset == before)
        m_autoScrollTimer.stop();
    // Comes after scrolling, since positionAt has to look at the new rows for the selection to
    // reach the lines just brought into view.
    setSelection(m_anchor, positionAt(pos));
}
