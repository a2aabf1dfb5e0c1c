/*
 * Shows a file's text read-only and keeps its colours, folds, search hits and cut-line badges in
 * step with what is on screen. A chosen syntax or whitespace display attaches the highlighter to
 * the document, and a theme feeds the palette, the highlighter and the extra selections. Very long
 * lines are coloured only around the visible part, so scrolling, resizing, font and wrap changes
 * lead to a check whether that part must move, made directly or at the next turn of the event
 * loop. Folding lives solely in block visibility, which search, geometry and badges read.
 * Truncated lines and colour windows are keyed by block number.
 */
#include "viewers/text/FeaturedView/featuredviewport.h"

#include "syntax/definition.h"
#include "syntax/repository.h"
#include "uikit/themes/materialtooltip.h"
#include "viewers/text/ChunkView/textviewpanel4chunk.h"
#include "viewers/text/FeaturedView/featuredsyntaxhighlighter.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textlog.h"
#include "viewers/text/textviewlimits.h"
#include "viewers/text/textviewpanelbase.h"
#include "viewers/text/truncationbadge.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDebug>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

// The cast picks the highlighter's QObject constructor, which attaches it to no document;
// syncHighlighterDocument attaches it once there is something to colour.
FeaturedViewport::FeaturedViewport(QWidget* parent)
    : QPlainTextEdit(parent), m_highlighter(new FeaturedSyntaxHighlighter(static_cast<QObject*>(this)))
{
}

FeaturedViewport::~FeaturedViewport()
{
    MaterialToolTip::hideText();
    m_searchSelections.clear();
    m_truncatedLines.clear();
}

void FeaturedViewport::init()
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // With this policy Qt leaves the context menu to the parent widget.
    setContextMenuPolicy(Qt::NoContextMenu);
    setFrameStyle(0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The caret line's background is an extra selection of its own, so it has to be rebuilt at
    // each caret move.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &FeaturedViewport::refreshExtraSelections);
    refreshExtraSelections();
    m_highlighter->setWindowed(true);
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &FeaturedViewport::followColouredWindow);
    // The view scrolled to the cursor (a key, a found match) sets its scroll bar without a signal, and says so here.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
        if (dy != 0)
            queueFollowColouredWindow();
    });
    // Windows are stored by block number, and removed text can shift or drop those numbers. Pure
    // insertions keep the windows.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int) {
        if (removed > 0)
            m_highlighter->clearWindows();
    });
}

// Compares the characters on screen with the span the highlighter kept for the topmost line, and
// recolours that line around them when they stick out. Lines further down are left alone: they
// show from their start, which the shown-characters count already covers.
void FeaturedViewport::followColouredWindow()
{
    // Recolouring lays the line out again, which can move a scroll bar and signal back into this
    // method; the flag stops that recursion. Without cut lines there is no window to move.
    if (m_followingWindow || !m_highlighter->hasCutLines())
        return;
    const QTextCursor top = cursorForPosition(QPoint(0, 0));
    const QTextBlock block = top.block();
    const auto [from, to] = m_highlighter->keptSpan(block.blockNumber());
    if (from < 0)
        return;
    const QTextCursor bottom = cursorForPosition(QPoint(viewport()->width(), viewport()->height()));
    int first = top.positionInBlock();
    // When the view ends in a later block, this line is visible to its end. A block's length
    // counts its separator, hence the minus one.
    int last = bottom.block() == block ? bottom.positionInBlock() : block.length() - 1;
    // Far along one unwrapped line the editor's own lookup answers the line's start: the line is asked itself.
    if (wordWrapMode() == QTextOption::NoWrap && block.layout() && block.layout()->lineCount() > 0) {
        // Unwrapped, the block is a single visual line, so the horizontal scroll value serves as
        // the x of the view's left edge in it.
        const QTextLine line = block.layout()->lineAt(0);
        const int x = horizontalScrollBar()->value();
        first = line.xToCursor(x);
        last = line.xToCursor(x + viewport()->width());
    }
    if (first >= from && last <= to)
        return;
    // Some pages of the line before the top stay coloured, so that scrolling back a little keeps its colours.
    constexpr int kLead = 8192;
    m_followingWindow = true;
    // With first at 100000 the colours start at 91808; with first at 5000 they start at 0. The
    // window must be set before the rehighlight, which reads it.
    m_highlighter->setWindow(block.blockNumber(), std::max(0, first - kLead), first, last);
    m_highlighter->rehighlightBlock(block);
    m_followingWindow = false;
}

void FeaturedViewport::updateTheme(int theme, const QString& customThemeName)
{
    auto& repo = glim_text::highlighting::repository();
    // Names are compared without case. A name that matches no theme is logged and falls through to
    // the default for the light or dark setting.
    if (!customThemeName.isEmpty()) {
        const QString wanted = customThemeName.toLower();
        const QList<KSyntaxHighlighting::Theme> themes = repo.themes();
        for (const KSyntaxHighlighting::Theme& t : themes) {
            if (t.name().toLower() == wanted) {
                qCDebug(lcText) << "[text]"
                                << "using custom theme" << t.name();
                applyTheme(t);
                return;
            }
        }
        GLIM_ERROR(lcText) << "custom theme not found" << customThemeName;
    }
    applyTheme(repo.theme(defaultTextThemeName(theme != 0 ? 1 : 0)));
}

void FeaturedViewport::applyTheme(const KSyntaxHighlighting::Theme& theme)
{
    // An invalid theme leaves palette, scroll bars and corner as they were, but still goes to the
    // highlighter.
    if (theme.isValid()) {
        const QColor background = QColor::fromRgba(theme.editorColor(KSyntaxHighlighting::Theme::BackgroundColor));
        const QPalette pal = glim_text::themePalette(theme);
        setPalette(pal);
        for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
            // Setting a dynamic property schedules no repaint by itself, so the bar is updated
            // explicitly.
            bar->setProperty("theme_background_color", background);
            bar->update();
        }
        // The corner between the two scroll bars is created once and then merely recoloured; it
        // fills its own background so that it takes the palette's colour.
        if (!cornerWidget()) {
            auto* corner = new QWidget(this);
            setCornerWidget(corner);
            corner->setAutoFillBackground(true);
        }
        cornerWidget()->setPalette(pal);
    }
    m_highlighter->setTheme(theme);
    m_highlighter->rehighlight();
    // Comes after setTheme, since the caret line's colour is read back from the highlighter's
    // theme.
    refreshExtraSelections();
}

KSyntaxHighlighting::Theme FeaturedViewport::theme() const
{
    return m_highlighter->theme();
}

void FeaturedViewport::setSyntaxForFile(const QString& path)
{
    // The path is lowered first, so that MAIN.CPP finds the same definition as main.cpp.
    const KSyntaxHighlighting::Definition def =
        glim_text::highlighting::repository().definitionForFileName(path.toLower());
    const QString name = def.name();
    // Here foldable means that a real definition was found, not that the file holds any region;
    // isFoldable answers that for a single block.
    const bool foldable = !name.isEmpty() && name.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0;
    if (foldable)
        m_highlighter->setDefinition(def);
    // Must follow setDefinition: whether the highlighter gets attached depends on its having a
    // valid definition.
    syncHighlighterDocument();
    if (foldable != m_docFoldable) {
        m_docFoldable = foldable;
        emit sigDocFoldableChanged();
    }
}

bool FeaturedViewport::isFoldable(const QTextBlock& block) const
{
    return m_highlighter->startsFoldingRegion(block);
}

// No list of folds is kept: a block counts as folded when the block right after it is hidden. The
// last block therefore never does.
bool FeaturedViewport::isFolded(const QTextBlock& block) const
{
    if (!block.isValid())
        return false;
    const QTextBlock next = block.next();
    return next.isValid() && !next.isVisible();
}

// Opens or closes the region that starts at this block by switching the visibility of the blocks
// below it; the start block itself stays as it is.
void FeaturedViewport::toggleFold(const QTextBlock& start)
{
    if (!start.isValid()) {
        GLIM_ERROR(lcText) << "invalid block";
        return;
    }
    // A region without an end gives an invalid block, whose next is invalid too, so the loop below
    // then runs to the document's end.
    const QTextBlock end = m_highlighter->findFoldingRegionEnd(start);
    const QTextBlock stop = end.next();
    int count = 0;
    QTextBlock b = start.next();
    if (isFolded(start)) {
        // Every hidden block that follows directly opens, so folds nested in the region open too.
        while (b.isValid() && !b.isVisible()) {
            b.setVisible(true);
            count += b.length();
            b = b.next();
        }
    } else {
        // The block with the region's end goes with the rest; without an end, everything to the document's end.
        b.setVisible(false);
        while (b.isValid() && b != stop) {
            b.setVisible(false);
            count += b.length();
            b = b.next();
        }
    }
    // Changing visibility does not make the layout measure again. The dirty mark does, and the
    // size signal emitted by hand lets the scroll bars take up the new height.
    document()->markContentsDirty(start.position(), count);
    viewport()->update();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    emit sigFoldToggled();
}

QTextCursor FeaturedViewport::findText(const QString& query, QTextDocument::FindFlags flags, bool wrap,
                                       bool fromSelectionStart, const QTextCursor& from)
{
    if (query.isEmpty())
        return {};
    const bool backward = flags.testFlag(QTextDocument::FindBackward);
    // A start cursor from another document holds positions that mean nothing here, so the editor's
    // own cursor replaces it.
    QTextCursor start = (from.isNull() || from.document() != document()) ? textCursor() : from;
    // With characters 10 to 14 selected, a forward search goes on from 14 and a backward one from
    // 10. The caret set below carries no selection, so a caller stepping forward passes the last
    // hit as the start, or it would find the same one again.
    start.setPosition((fromSelectionStart || backward) ? start.selectionStart() : start.selectionEnd());

    QTextCursor hit = document()->find(query, start, flags);
    // The second search starts at the far end and is not stopped at the original position, so a
    // sole hit is found again.
    if (hit.isNull() && wrap) {
        QTextCursor restart(document());
        restart.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        hit = document()->find(query, restart, flags);
    }
    if (hit.isNull())
        return {};

    // A hit inside a fold cannot be shown. The nearest visible block above it is the one the fold
    // hangs on, and toggling that opens all hidden blocks directly below it. The break ends the
    // search for a fold when no visible block lies above.
    while (!hit.block().isVisible()) {
        QTextBlock above = hit.block().previous();
        while (above.isValid() && !above.isVisible())
            above = above.previous();
        if (!above.isValid() || !isFolded(above))
            break;
        toggleFold(above);
    }

    QTextCursor caret(document());
    caret.setPosition(hit.selectionStart());
    setTextCursor(caret);
    centerCursor();
    return hit;
}

void FeaturedViewport::setSearchSelections(const QList<QTextEdit::ExtraSelection>& selections)
{
    m_searchSelections = selections;
    refreshExtraSelections();
}

void FeaturedViewport::clearSearchSelections()
{
    // Spares a rebuild of the extra selections when there are no hits to remove.
    if (m_searchSelections.isEmpty())
        return;
    m_searchSelections.clear();
    refreshExtraSelections();
}

void FeaturedViewport::setWordWrap(QTextOption::WrapMode mode)
{
    // The mode asked for is kept apart from the one applied, so that turning unbreakable text off
    // again restores it.
    m_wrapMode = mode;
    applyWrapMode();
    setHorizontalScrollBarPolicy(mode != QTextOption::NoWrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    emit sigWordWrapChanged();
}

void FeaturedViewport::setUnbreakableText(bool on)
{
    if (on == m_unbreakableText)
        return;
    m_unbreakableText = on;
    applyWrapMode();
}

// Only wrapping at word boundaries or anywhere is replaced, by wrapping anywhere, and only while
// the text is marked unbreakable; NoWrap and the other modes pass through unchanged. The wrap mode
// also decides how many characters fit on screen, hence the refit.
void FeaturedViewport::applyWrapMode()
{
    const bool anywhere = m_unbreakableText && m_wrapMode == QTextOption::WrapAtWordBoundaryOrAnywhere;
    const QTextOption::WrapMode mode = anywhere ? QTextOption::WrapAnywhere : m_wrapMode;
    setWordWrapMode(mode);
    fitColouredWindowToView();
}

// Measures the distance between neighbouring line-break opportunities, line by line. With a bound
// of 1024, a line of 1500 characters that can break at 600 gives 600 and 900 and passes; one that
// can break only at 300 leaves 1200 and returns true. A run of exactly the bound passes, and empty
// text gives false.
bool FeaturedViewport::hasUnbreakableRun(const QString& text, qsizetype longest)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = n;
        // Only a line longer than the bound can hold such a run; the others cost one scan for their break.
        if (end - start > longest) {
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, QStringView(text).mid(start, end - start));
            qsizetype last = 0;
            for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
                if (at - last > longest)
                    return true;
                last = at;
            }
            // Covers what follows the last boundary the finder reported.
            if (end - start - last > longest)
                return true;
        }
        start = end + 1;
    }
    return false;
}

// A highlighter with nothing to do still walks every block the document gains and gives each its own state: it
// is attached only while it has a definition to apply or whitespace to colour. Detached, it takes back its formats.
// True when it changed: attached, it highlights the whole document on its own at the next turn of the event loop.
bool FeaturedViewport::syncHighlighterDocument()
{
    const bool needed = m_highlighter->definition().isValid() || m_highlighter->showWhitespace();
    QTextDocument* wanted = needed ? document() : nullptr;
    if (m_highlighter->document() == wanted)
        return false;
    m_highlighter->setDocument(wanted);
    return true;
}

void FeaturedViewport::setShowWhitespace(bool on)
{
    // Set before the sync, which reads this flag to decide whether the highlighter is needed.
    m_highlighter->setShowWhitespace(on);
    const bool reattached = syncHighlighterDocument();
    QTextOption option = document()->defaultTextOption();
    QTextOption::Flags flags = option.flags();
    flags.setFlag(QTextOption::ShowTabsAndSpaces, on);
    option.setFlags(flags);
    // The option was fetched as a copy, so the changed flag takes effect only once it is written
    // back.
    document()->setDefaultTextOption(option);
    // Attaching already schedules a full pass and detaching takes the formats away, so only an
    // unchanged attachment needs an explicit one.
    if (!reattached)
        m_highlighter->rehighlight();
}

void FeaturedViewport::selectBlock(const QTextBlock& block)
{
    // A block that already holds the caret is left alone, which also keeps a selection made inside
    // it.
    if (!block.isValid() || textCursor().block() == block)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(block.position());
    // The length includes the block separator: a block "abc" at position 10 has length 4, and 10
    // to 13 is selected, without the line break.
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// Walks down from the first visible block, adding up heights. The map sorts blocks by their
// position in the document, so iterating it goes top to bottom.
QMap<QTextBlock, QRectF> FeaturedViewport::visibleBlockGeometries() const
{
    QMap<QTextBlock, QRectF> result;
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        return result;
    // Has to come before the geometry call, which may lay the block out; glyphs are kept only if
    // caching is on by then.
    keepGlyphsForFirstPaint(block);
    const QRectF first = blockBoundingGeometry(block).translated(contentOffset());
    const qreal left = first.left();
    qreal top = first.top();
    const int bottomLimit = height();
    for (; block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        keepGlyphsForFirstPaint(block);
        const QRectF rect(QPointF(left, top), blockBoundingRect(block).size());
        result.insert(block, rect);
        // The block that crosses the lower edge is still included, since part of it shows.
        if (rect.bottom() > bottomLimit)
            break;
        top = rect.bottom();
    }
    return result;
}

void FeaturedViewport::keepGlyphsForFirstPaint(const QTextBlock& block) const
{
    if (m_firstTextPainted)
        return;
    QTextLayout* layout = block.layout();
    // A block that has lines was already shaped, too late for keeping; one with caching already on
    // needs no second entry in the list.
    if (!layout || layout->lineCount() > 0 || layout->cacheEnabled())
        return;
    layout->setCacheEnabled(true);
    m_keptGlyphBlocks.append(block.blockNumber());
}

void FeaturedViewport::stopKeepingGlyphs()
{
    // What they hold is freed at each block's next layout; a change of the font or the text options shapes anew.
    for (const int number : std::as_const(m_keptGlyphBlocks)) {
        // A number past the end of a document that has since shrunk gives an invalid block with a
        // null layout, and is skipped.
        if (QTextLayout* layout = document()->findBlockByNumber(number).layout())
            layout->setCacheEnabled(false);
    }
    m_keptGlyphBlocks.clear();
}

void FeaturedViewport::markLineTruncated(int blockNumber, quint64 omittedBytes)
{
    m_truncatedLines.insert(blockNumber, omittedBytes);
}

void FeaturedViewport::clearTruncatedLines()
{
    m_truncatedLines.clear();
}

QList<TruncationBadge> FeaturedViewport::truncationBadges() const
{
    QList<TruncationBadge> badges;
    if (m_truncatedLines.isEmpty())
        return badges;
    const QMap<QTextBlock, QRectF> geometries = visibleBlockGeometries();
    for (auto it = geometries.cbegin(); it != geometries.cend(); ++it) {
        const auto found = m_truncatedLines.constFind(it.key().blockNumber());
        if (found == m_truncatedLines.cend())
            continue;
        const QTextLayout* layout = it.key().layout();
        if (!layout || layout->lineCount() < 1)
            continue;
        const QTextLine line = layout->lineAt(layout->lineCount() - 1);
        TruncationBadge badge;
        badge.omittedBytes = found.value();
        // Anchors the badge to the text's natural width, not the wrap width. For a block at left 4
        // and top 100 whose last line has x 0, y 40 and text 130 wide, the anchor is (134, 140).
        badge.anchor = QPointF(it.value().left() + line.x() + line.naturalTextWidth(), it.value().top() + line.y());
        badge.lineHeight = line.height();
        badges.append(badge);
    }
    return badges;
}

double FeaturedViewport::devicePixelRatioOfView() const
{
    // The panel scales the font itself; its ratio is the one the badges are sized with.
    for (QObject* p = parent(); p; p = p->parent()) {
        if (auto* panel = qobject_cast<TextViewPanelBase*>(p))
            return std::max(1.0, panel->dpr());
    }
    // Used when no enclosing panel is found; either way the ratio is never below 1.
    return std::max(1.0, devicePixelRatioF());
}

void FeaturedViewport::keyPressEvent(QKeyEvent* event)
{
    // A read-only QPlainTextEdit scrolls a page on Space. Accepting the key here prevents that and
    // keeps it from reaching the parent.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void FeaturedViewport::paintEvent(QPaintEvent* event)
{
    // The viewport fills its own background with the palette's base colour before this: no second fill here.
    QPlainTextEdit::paintEvent(event);
    // Painting an empty document does not count as the first text. The kept glyphs are released
    // only after the base class has drawn with them.
    if (!document()->isEmpty()) {
        glim_text::noteTextPainted();
        if (!m_firstTextPainted) {
            m_firstTextPainted = true;
            stopKeepingGlyphs();
        }
    }
    const QList<TruncationBadge> badges = truncationBadges();
    if (badges.isEmpty())
        return;
    // A scroll area's contents are painted on its viewport, and painting after the base class puts
    // the badges over the text.
    QPainter painter(viewport());
    painter.setFont(font());
    const double ratio = devicePixelRatioOfView();
    const QColor background = palette().color(QPalette::Base);
    const QColor foreground = palette().color(QPalette::Text);
    for (const TruncationBadge& badge : badges)
        glim_text::paintTruncationBadge(&painter, badge.anchor, badge.lineHeight, ratio, background, foreground,
                                        qint64(badge.omittedBytes), viewport()->width());
}

void FeaturedViewport::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fitColouredWindowToView();
    emit sigResized();
}

void FeaturedViewport::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // Character width and line spacing come from the font, so another font changes how much text
    // fits.
    if (event->type() == QEvent::FontChange)
        fitColouredWindowToView();
}

// A long line without a window of its own is coloured as far as the view can show it; a view that grew is coloured
// again at the next turn of the event loop.
void FeaturedViewport::fitColouredWindowToView()
{
    // Estimates how many characters fit by using the narrow letter i, with one extra column and
    // row for partly visible ones. At 1000 by 600 pixels, with an i of 8 and a line spacing of 20,
    // that is 126 times 31, or 3906. The divisors are at least 1, and the 64-bit product is capped
    // before it is narrowed to int.
    const QFontMetrics metrics(font());
    const qint64 columns = viewport()->width() / std::max(1, metrics.horizontalAdvance(QLatin1Char('i'))) + 1;
    const qint64 rows =
        wordWrapMode() == QTextOption::NoWrap ? 1 : viewport()->height() / std::max(1, metrics.lineSpacing()) + 1;
    const int before = m_highlighter->shownCharacters();
    m_highlighter->setShownCharacters(int(std::min<qint64>(columns * rows, 1 << 24)));
    // A smaller view is already covered by what was coloured for the larger one.
    if (m_highlighter->shownCharacters() > before)
        queueFollowColouredWindow();
}

void FeaturedViewport::queueFollowColouredWindow()
{
    // Several requests in one turn of the event loop share a single timer.
    if (m_followQueued || !m_highlighter->hasCutLines())
        return;
    m_followQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the call, so that a scroll caused by the recolouring can queue another
        // check.
        m_followQueued = false;
        followColouredWindow();
    });
}

bool FeaturedViewport::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Leave:
    case QEvent::Hide:
        MaterialToolTip::hideText();
        break;
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        const double ratio = devicePixelRatioOfView();
        const double grow = 3.0 * ratio;
        const QList<TruncationBadge> badges = truncationBadges();
        for (const TruncationBadge& badge : badges) {
            const QRectF rect = glim_text::truncationBadgeRect(badge.anchor, badge.lineHeight, ratio, font(),
                                                               qint64(badge.omittedBytes), viewport()->width());
            if (!rect.isValid())
                continue;
            // The sensitive area extends beyond the badge by 3 pixels times the ratio, so by 6 at
            // a ratio of 2.
            if (rect.adjusted(-grow, -grow, grow, grow).contains(help->pos())) {
                MaterialToolTip::showTextAt(help->globalPos(), glim_text::truncationTooltipText(badge.omittedBytes),
                                            this, -1);
                return true;
            }
        }
        MaterialToolTip::hideText();
        // Consumed even away from the badges, so the base class does no tooltip handling of its
        // own.
        return true;
    }
    default:
        break;
    }
    return QPlainTextEdit::viewportEvent(event);
}

// setExtraSelections replaces the whole list, so the caret line and the search hits are put
// together anew each time. The hits come last, to be drawn over the caret line's background.
void FeaturedViewport::refreshExtraSelections()
{
    QList<QTextEdit::ExtraSelection> selections;
    QTextEdit::ExtraSelection current;
    current.cursor = textCursor();
    // Full-width highlighting of the caret's line needs a cursor without a selection; this clears
    // the copy and leaves the user's selection alone.
    current.cursor.clearSelection();
    current.format.setBackground(QColor::fromRgba(theme().editorColor(KSyntaxHighlighting::Theme::CurrentLine)));
    current.format.setProperty(QTextFormat::FullWidthSelection, true);
    selections.append(current);
    selections.append(m_searchSelections);
    setExtraSelections(selections);
}
