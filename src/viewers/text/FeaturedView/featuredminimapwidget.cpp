/*
 * Paints a miniature of a plain-text editor's document, with a box over the lines on screen and a
 * bar on the caret's line. Rendering picks a starting block and height so that the box travels
 * down the miniature as the editor scrolls, and records them with the block it stopped at. The
 * overlay counts rows from that record, so it depends on a picture having been rendered first.
 * Both passes get row counts from the same helper, which avoids laying out blocks whose single
 * line can be proved from their text. Scrolling and folding repaint at once, while edits and
 * resizes go through a scheduled refresh.
 */
#include "viewers/text/FeaturedView/featuredminimapwidget.h"

#include "uikit/themes/rowbands.h"
#include "viewers/text/ChunkView/minimaplayout.h"
#include "viewers/text/FeaturedView/featuredviewport.h"
#include "viewers/text/textlog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// Any property that changes the font, so the advances, of the text it covers.
bool changesFont(const QTextFormat& format)
{
    // Kept in a local because properties() returns a copy: iterators from two separate calls would
    // belong to different maps.
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it.key() >= QTextFormat::FirstFontProperty && it.key() <= QTextFormat::LastFontProperty)
            return true;
    }
    return false;
}

} // namespace

// The editor lays out only the blocks it shows; the miniature shows hundreds more. Laying those out too, to learn
// where their lines break, shaped most of the text of the window's first frame: a block whose lines are known
// without a layout is drawn from its text.
class FeaturedMinimapWidget::BlockRows {
public:
    // `shown` is a block the editor shows, so laid out: its lines have the width every line is given.
    BlockRows(const QTextDocument* document, QTextBlock shown)
    {
        const QTextOption option = document->defaultTextOption();
        m_noWrap = option.wrapMode() == QTextOption::NoWrap;
        m_layout = qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout());
        // The excluded flags draw marks or add room for spaces, tabs and line ends, which summed
        // character advances do not account for. Without them being off, or without a plain-text
        // layout, no block is taken as known.
        m_known = m_layout &&
                  !(option.flags() & (QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators |
                                      QTextOption::AddSpaceForLineAndParagraphSeparators));
        // Each printable ASCII character's advance in the font, a pixel more for kerning and rounding.
        const QFontMetricsF metrics(document->defaultFont());
        for (char16_t c = kFirstAscii; c <= kLastAscii; ++c)
            m_advances[c - kFirstAscii] = metrics.horizontalAdvance(QChar(c)) + 1;
        // Looks through at most 64 blocks for one that is laid out and takes its first line's
        // width as the room for all. Without wrapping no width is needed.
        for (int i = 0; i < kWidthProbes && shown.isValid() && !m_noWrap; ++i, shown = shown.next()) {
            if (shown.layout() && shown.layout()->lineCount() > 0) {
                m_room = shown.layout()->lineAt(0).width();
                break;
            }
        }
        // With wrapping on and no width found, a fit cannot be judged, so every block is counted
        // through its layout.
        if (!m_noWrap && m_room <= 0)
            m_known = false;
    }

    // One line holding the whole text, without a layout: printable ASCII in the document's font, not laid out yet,
    // that doesn't wrap or whose summed advances fit the line's width.
    bool isOneKnownLine(const QTextBlock& block) const
    {
        // A block that has been laid out already holds the true count, so count() reads that
        // instead of estimating.
        if (!m_known || block.layout()->lineCount() > 0)
            return false;
        const QString text = block.text();
        qreal width = 0;
        for (const QChar c : text) {
            // Tabs and other control characters depend on more than a fixed advance, and
            // characters beyond ASCII may need shaping or another font.
            if (c.unicode() < kFirstAscii || c.unicode() > kLastAscii)
                return false;
            width += m_advances[c.unicode() - kFirstAscii];
        }
        // The estimate errs toward a layout. At 7.2 pixels a character, 80 of them count as 656
        // and fit a room of 700; 90 count as 738 and are laid out, though they really take 648. A
        // wrong "no" costs time, a wrong "yes" would misplace the rows below.
        if (!m_noWrap && width > m_room)
            return false;
        if (changesFont(block.charFormat()))
            return false;
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (changesFont(range.format))
                return false;
        }
        return true;
    }

    // The block's visual lines, laying it out first where they are not known otherwise.
    int count(const QTextBlock& block) const
    {
        if (isOneKnownLine(block))
            return 1;
        QTextLayout* layout = block.layout();
        // Called for its side effect: the plain-text layout breaks the block into lines when asked
        // for its rectangle. Afterwards isOneKnownLine() answers false for the same block.
        if (layout->lineCount() == 0 && m_layout)
            m_layout->blockBoundingRect(block);
        return layout->lineCount();
    }

    // The visual line of the block that holds the position in it.
    int lineNumberAt(const QTextBlock& block, int positionInBlock) const
    {
        if (isOneKnownLine(block))
            return 0;
        // The result is ignored; the call makes sure there are lines to look the position up in.
        count(block);
        const QTextLine line = block.layout()->lineForTextPosition(positionInBlock);
        return line.isValid() ? line.lineNumber() : 0;
    }

private:
    static constexpr int kWidthProbes = 64;
    static constexpr char16_t kFirstAscii = 0x20;
    static constexpr char16_t kLastAscii = 0x7e;

    QPlainTextDocumentLayout* m_layout = nullptr;
    std::array<qreal, kLastAscii - kFirstAscii + 1> m_advances{};
    qreal m_room = 0;
    bool m_noWrap = false;
    bool m_known = true;
};

namespace {

// Blocks that fail this take no row. Painting, the box and the caret bar must skip the same ones,
// or their positions would drift apart.
bool hasRows(const QTextBlock& block)
{
    return block.isValid() && block.isVisible() && block.layout();
}

// The colour of each character from its block's format runs. The highlighter gives them in order and apart, so a
// character's run is found by halving, not by a walk from the first (a line of thousands of runs would take as many
// steps for every cell); runs out of order are walked as given.
class RunColours {
public:
    explicit RunColours(QList<QTextLayout::FormatRange> formats) : m_formats(std::move(formats))
    {
        // Ordered means that no run starts before the previous one ends: 0 to 5 followed by 5 to 8
        // passes, 0 to 5 followed by 4 to 8 does not. The check stops at the first failure.
        for (qsizetype i = 1; i < m_formats.size() && m_ordered; ++i)
            m_ordered = m_formats[i - 1].start + m_formats[i - 1].length <= m_formats[i].start;
    }

    QColor at(int position) const
    {
        const QTextLayout::FormatRange* range = nullptr;
        if (m_ordered) {
            // Finds the first run that starts after the position, so the one before it is the sole
            // candidate. With runs 0 to 3 and 10 to 14, position 5 lands on the first run, which
            // has ended, and gets no colour; position 12 falls in the second.
            const auto after = std::upper_bound(m_formats.cbegin(), m_formats.cend(), position,
                                                [](int p, const QTextLayout::FormatRange& r) { return p < r.start; });
            if (after != m_formats.cbegin() && position < (after - 1)->start + (after - 1)->length)
                range = &*(after - 1);
        } else {
            for (const QTextLayout::FormatRange& r : m_formats) {
                if (position >= r.start && position < r.start + r.length) {
                    range = &r;
                    break;
                }
            }
        }
        // An invalid colour tells the painter to use the plain text colour.
        if (!range || !range->format.hasProperty(QTextFormat::ForegroundBrush))
            return {};
        QColor c = range->format.foreground().color();
        c.setAlphaF(0.6f);
        return c;
    }

private:
    QList<QTextLayout::FormatRange> m_formats;
    bool m_ordered = true;
};

} // namespace

// The document is taken from the editor once, here, so the editor needs its final document before
// the miniature is created.
FeaturedMinimapWidget::FeaturedMinimapWidget(QPlainTextEdit* viewport, qreal dpr, qreal scale, QWidget* parent)
    : MinimapWidgetBase(dpr, scale, parent), m_viewport(viewport), m_document(viewport->document())
{
    if (auto* featured = qobject_cast<FeaturedViewport*>(m_viewport)) {
        connect(featured, &FeaturedViewport::sigFoldToggled, this, [this] {
            markPictureStale();
            repaint();
        });
        connect(featured, &FeaturedViewport::sigWordWrapChanged, this, &FeaturedMinimapWidget::scheduleRefresh);
        connect(featured, &FeaturedViewport::sigResized, this, [this] {
            markWidthStale();
            scheduleRefresh();
        });
    }
    connect(m_document, &QTextDocument::contentsChanged, this, &FeaturedMinimapWidget::scheduleRefresh);
    // The starting block depends on the scroll position, so scrolling makes the picture itself
    // stale. A moving caret changes just the overlay and needs no more than an update.
    connect(m_viewport->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) {
        markPictureStale();
        repaint();
    });
    // With the text's own repaint, in the same frame: a caret placed before the window's first paint must not force
    // that paint early.
    connect(m_viewport, &QPlainTextEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
}

void FeaturedMinimapWidget::setAppearance(int sidebarWidth, qreal dpr, bool dark, const QColor& text,
                                          const QColor& background, const QColor& currentLine)
{
    m_textColor = text;
    m_currentLineColor = currentLine;
    m_currentLineColor.setAlpha(dark ? 130 : 220);
    setBaseAppearance(sidebarWidth, dpr, dark, background);
}

QScrollBar* FeaturedMinimapWidget::textScrollBar() const
{
    return m_viewport->verticalScrollBar();
}

bool FeaturedMinimapWidget::canScroll() const
{
    return m_viewport->verticalScrollBar()->isVisible();
}

// The editor's inner viewport is the widget that takes wheel events in a Qt scroll area, not the
// editor itself.
QWidget* FeaturedMinimapWidget::wheelTarget() const
{
    return m_viewport->viewport();
}

// One letter stands for the average character, which is exact for a fixed-pitch font and an
// approximation otherwise.
double FeaturedMinimapWidget::textCharWidth() const
{
    return QFontMetricsF(m_viewport->font()).horizontalAdvance(QLatin1Char('X'));
}

int FeaturedMinimapWidget::textScrollBarWidth() const
{
    const QScrollBar* bar = m_viewport->verticalScrollBar();
    return bar->isVisible() ? bar->width() : 0;
}

void FeaturedMinimapWidget::logWidthChange(int oldWidth, int newWidth, double dpr, int scrollBarWidth,
                                           double charWidth) const
{
    const int viewWidth = m_viewport->width();
    qCDebug(lcText) << "[text]"
                    << "[minimap]"
                    << "updateWidth" << oldWidth << "=>" << newWidth << dpr << m_scale << scrollBarWidth
                    << m_sidebarWidth << "\t"
                    << "sourcer char_t" << (charWidth > 0 ? viewWidth / charWidth : 0.0) << viewWidth << "\t"
                    << "minimap char_t" << (m_cellWidth > 0 ? newWidth / m_cellWidth : 0.0) << newWidth;
}

void FeaturedMinimapWidget::renderPicture(QPainter& painter)
{
    // Pitch and wrapping are filled in before the call, which reads them and adds the first block,
    // the start height and the end block that the overlay uses.
    m_paintData.linePitch = m_cellHeight + m_rowGap;
    m_paintData.wrap = m_viewport->wordWrapMode() != QTextOption::NoWrap;
    paintEvent4Doc(painter, m_paintData);
}

void FeaturedMinimapWidget::paintOverlay(QPainter& painter)
{
    painter.setPen(Qt::NoPen);
    // The box goes down first so that the caret bar stays visible on top of it.
    if (const QRectF box = visibleBoxRect(); !box.isNull()) {
        QColor c = m_bandColor;
        c.setAlpha(bandAlpha());
        // A translucent fill is one span a row: a tall box would be handed to pool threads.
        paintInRowBands(
            &painter, box, [&] { painter.fillRect(box, c); }, 1);
    }
    if (const QRectF bar = caretBarRect(); !bar.isNull())
        painter.fillRect(bar, m_currentLineColor);
}

void FeaturedMinimapWidget::paintEvent4Doc(QPainter& painter, PaintEventData& data) const
{
    auto* featured = qobject_cast<FeaturedViewport*>(m_viewport);
    if (!featured || !qobject_cast<QPlainTextDocumentLayout*>(m_document->documentLayout())) {
        GLIM_ERROR(lcText) << "no featured viewport with a plain-text layout";
        return;
    }
    const qreal pitch = data.linePitch;
    const qreal lineSpacing = QFontMetricsF(featured->font()).lineSpacing();
    data.visibleLines = lineSpacing > 0 ? featured->viewport()->height() / lineSpacing : 0;
    // The distance the box can travel. A height of 600 with 40 visible lines at a pitch of 3
    // leaves 480, so halfway through the document the box starts at 240; with no visible scroll
    // bar the ratio is 0.
    const qreal room = height() - data.visibleLines * pitch;
    const QScrollBar* bar = featured->verticalScrollBar();
    const qreal ratio = bar->isVisible() && bar->maximum() > 0 ? qreal(bar->value()) / bar->maximum() : 0.0;
    const qreal offset = ratio * room;

    const BlockRows rows(m_document, featured->firstVisibleBlock());
    // Start so that the editor's first visible block sits level with the visible-lines box.
    QTextBlock block = featured->firstVisibleBlock();
    qreal y = 0;
    // Nothing lies above the box when the offset is zero, or negative because the box is taller
    // than the miniature. Painting then starts at the first visible block.
    if (pitch > 0 && std::ceil(offset / pitch) > 0) {
        // How far the first visible block has scrolled out at the top, in miniature pixels: 30
        // pixels at a line spacing of 20 and a pitch of 3 are 4.5.
        const qreal scrolledPast = std::abs(featured->contentOffset().y()) / lineSpacing * pitch;
        // A long wrapped block can fill the space above the box by itself. With 300 scrolled past
        // and an offset of 240 it starts at -60, which puts its first visible part at 240.
        if (scrolledPast >= offset) {
            y = -(scrolledPast - offset);
        } else {
            // Walks back until the blocks above fill the offset. With 4.5 scrolled past, an offset
            // of 240 and rows of 3, it takes 80 rows: acc is 244.5 and painting starts at -4.5, so
            // the first visible block begins at 235.5 and its visible part at 240.
            qreal acc = scrolledPast;
            qreal remaining = offset;
            bool found = false;
            for (QTextBlock b = block.previous(); b.isValid(); b = b.previous()) {
                if (!hasRows(b))
                    continue;
                const qreal h = data.wrap ? pitch * rows.count(b) : pitch;
                acc += h;
                remaining -= h;
                if (remaining <= 0) {
                    block = b;
                    y = -(acc - offset);
                    found = true;
                    break;
                }
            }
            // The document's start came before the space was filled, so painting begins at its
            // first visible block and the box sits higher.
            if (!found) {
                block = m_document->firstBlock();
                while (block.isValid() && !block.isVisible())
                    block = block.next();
                y = 0;
            }
        }
    }
    data.firstBlock = block;
    data.startY = y;

    const qreal w = width();
    const qreal h = height();
    bool stopped = false;
    for (; block.isValid(); block = block.next()) {
        if (!hasRows(block))
            continue;
        // Has to be asked before count(), which may lay the block out and change the answer.
        const bool known = rows.isOneKnownLine(block);
        const int lines = known ? 1 : rows.count(block);
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        const RunColours colours(layout->formats());
        for (int i = 0; i < lines; ++i) {
            int start = 0;
            int length = int(text.size());
            if (!known) {
                const QTextLine line = layout->lineAt(i);
                if (!line.isValid())
                    continue;
                start = line.textStart();
                length = line.textLength();
            }
            // Rows wholly above the widget still advance the height, so the rows below them keep
            // their places.
            if (y + pitch < 0) {
                y += pitch;
                continue;
            }
            // One rectangle per run of characters alike in colour, not one per character: a page of text is
            // thousands of cells.
            const int end = std::min(
                {int(text.size()), start + length, start + (m_cellWidth > 0 ? int(std::ceil(w / m_cellWidth)) : 0)});
            int pos = start;
            while (pos < end) {
                if (text.at(pos).isSpace()) {
                    ++pos;
                    continue;
                }
                const QColor c = colours.at(pos);
                int runEnd = pos + 1;
                // White space and a change of colour end a run, so "int x" becomes a rectangle of
                // three cells, a gap and one more cell. Columns are measured from the line's own
                // start, which puts wrapped lines at the left edge.
                while (runEnd < end && !text.at(runEnd).isSpace() && colours.at(runEnd) == c)
                    ++runEnd;
                painter.fillRect(QRectF((pos - start) * m_cellWidth, y, (runEnd - pos) * m_cellWidth, m_cellHeight),
                                 c.isValid() ? c : m_textColor);
                pos = runEnd;
            }
            y += pitch;
            if (y > h) {
                stopped = true;
                break;
            }
        }
        if (stopped)
            break;
    }
    // The block where painting stopped is included in the painted range. An invalid one means that
    // painting ran to the end of the document.
    data.endBlock = stopped ? block : QTextBlock();
}

QRectF FeaturedMinimapWidget::visibleBoxRect() const
{
    auto* featured = qobject_cast<FeaturedViewport*>(m_viewport);
    if (!featured || !featured->verticalScrollBar()->isVisible() || !m_paintData.firstBlock.isValid())
        return {};
    // The text position at the editor's top left corner also tells which line of a wrapped block
    // is the first on screen.
    const int topPosition = featured->cursorForPosition(QPoint(0, 0)).position();
    // Built anew for the call, so the font, wrapping and line width it measures are the current
    // ones.
    const BlockRows blockRows(m_document, featured->firstVisibleBlock());
    int rows = 0;
    for (QTextBlock b = m_paintData.firstBlock; b.isValid(); b = b.next()) {
        if (!hasRows(b))
            continue;
        if (b.contains(topPosition)) {
            rows += blockRows.lineNumberAt(b, topPosition - b.position());
            break;
        }
        rows += blockRows.count(b);
    }
    // The top is a whole number of rows below the start: a start of -6 with 82 rows at a pitch of
    // 3 gives 240.
    return QRectF(0, m_paintData.startY + rows * m_paintData.linePitch, width(),
                  m_paintData.visibleLines * m_paintData.linePitch);
}

QRectF FeaturedMinimapWidget::caretBarRect() const
{
    const QTextCursor cursor = m_viewport->textCursor();
    const QTextBlock caret = cursor.block();
    const QTextBlock first = m_paintData.firstBlock;
    // Folded carets and those outside the painted range are turned away first, without counting
    // rows, which could lay blocks out.
    if (!caret.isVisible() || !first.isValid() || caret.blockNumber() < first.blockNumber())
        return {};
    const QTextBlock last = m_paintData.endBlock.isValid() ? m_paintData.endBlock : m_document->lastBlock();
    if (caret.blockNumber() > last.blockNumber())
        return {};
    auto* featured = qobject_cast<FeaturedViewport*>(m_viewport);
    const BlockRows rows(m_document, featured ? featured->firstVisibleBlock() : first);
    qreal y = m_paintData.startY;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (!hasRows(b))
            continue;
        if (b == caret) {
            // Adds the caret's line within a wrapped block. From a start of -6, with 10 rows above
            // and the caret on the block's second line, a pitch of 3 gives 27.
            y += rows.lineNumberAt(b, cursor.positionInBlock()) * m_paintData.linePitch;
            // As high as a cell, not a full pitch, so the gap between rows stays free.
            return QRectF(0, y, width(), m_cellHeight);
        }
        y += rows.count(b) * m_paintData.linePitch;
    }
    return {};
}
