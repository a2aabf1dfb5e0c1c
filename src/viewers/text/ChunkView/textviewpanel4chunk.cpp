/*
 * Turns scroll bar, wheel, key and touch input into pixel offsets for the viewport of a large
 * mapped text, and keeps the sidebar, minimap, theme and search in step with it. Scrolling ends in
 * the viewport's renewTextLayouts(), whose renewal signal moves the line numbers. Bar values are
 * ints while offsets are 64-bit, so very tall content uses a coarse mapping, with an exact offset
 * carried alongside for small steps. Searches run on a worker thread that reads the mapped bytes
 * directly, so they must be cancelled before the mapping changes. A sequence number separates
 * current results from late ones.
 */
#include "viewers/text/ChunkView/textviewpanel4chunk.h"
#include "viewers/text/textlog.h"

#include "syntax/repository.h"
#include "ui_chunkview.h"
#include "utilities/errorlog.h"
#include "viewers/text/ChunkView/chunklayoutmath.h"
#include "viewers/text/ChunkView/chunkminimapwidget.h"
#include "viewers/text/ChunkView/chunksearchworker.h"
#include "viewers/text/ChunkView/coarsescroll.h"
#include "viewers/text/texthighlighting.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QThread>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>

using glim_text::CoarseScroll;

QString defaultTextThemeName(int theme)
{
    return theme != 0 ? QStringLiteral("GitHub Dark") : QStringLiteral("GitHub Light");
}

TextViewPanel4Chunk::TextViewPanel4Chunk(QWidget* parent)
    : TextViewPanelBase(parent), m_viewport(nullptr), m_sidebar(this), m_form(new Ui::ChunkView)
{
    m_form->setupUi(this);
}

TextViewPanel4Chunk::~TextViewPanel4Chunk()
{
    // The worker is stopped first, then its event loop, and it is deleted after wait() returns:
    // its thread has ended by then, so deleting it from here cannot race with a running slot.
    if (m_search.thread) {
        if (m_search.worker)
            m_search.worker->cancelAndWait();
        m_search.thread->quit();
        m_search.thread->wait();
        delete m_search.worker;
        m_search.worker = nullptr;
        delete m_search.thread;
        m_search.thread = nullptr;
    }
    delete m_form;
    // The viewport is a member: take it out of the layout before the widget tree deletes children.
    m_viewport.setParent(nullptr);
}

QScrollBar* TextViewPanel4Chunk::verticalScrollBar() const
{
    return m_form->verticalScrollBar;
}

QScrollBar* TextViewPanel4Chunk::horizontalScrollBar() const
{
    return m_form->horizontalScrollBar;
}

void TextViewPanel4Chunk::initUI()
{
    // The casts give the braced list a single element type, which the range-for needs to deduce
    // it.
    for (QLayout* l : {static_cast<QLayout*>(m_form->gridLayout), static_cast<QLayout*>(m_form->verticalLayout_left),
                       static_cast<QLayout*>(m_form->gridLayout_top), m_form->horiScrollArea->layout()}) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    m_form->gridLayout_sidebar->setContentsMargins(0, 0, 0, 0);
    m_form->gridLayout_display->setContentsMargins(0, 0, 0, 0);
    m_form->verticalLayout_minimap->setContentsMargins(0, 0, 0, 0);
    m_form->gridLayout_sidebar->addWidget(&m_sidebar);
    m_form->gridLayout_display->addWidget(&m_viewport);
    // Both start hidden and updateScrollbar() shows them once the content outgrows the viewport.
    // For the horizontal one it is the surrounding area that is hidden, not the bar.
    m_form->horiScrollArea->hide();
    m_form->verticalScrollBar->hide();

    m_viewport.setPanel(this);
    m_viewport.renewTextLayouts(m_form->verticalScrollBar->value());
    m_viewport.installEventFilter(this);
    m_sidebar.updateWidth();
    onThemeChanged();

    // start() restarts a running timer, so a burst of width changes leads to one range update, 200
    // ms after the last of them.
    m_scrollRangeTimer.setInterval(200);
    m_scrollRangeTimer.setSingleShot(true);
    connect(&m_scrollRangeTimer, &QTimer::timeout, this, &TextViewPanel4Chunk::updateScrollbar);
    connect(&m_viewport, &ChunkViewport::sigUpdatedContentWidth, &m_scrollRangeTimer,
            static_cast<void (QTimer::*)()>(&QTimer::start));
    connect(&m_viewport, &ChunkViewport::sigTextLayoutRenewed, this, &TextViewPanel4Chunk::onTextLayoutRenewed);
    // scrollBarBy() subtracts its delta, so the negative amount for an add step moves the text 15
    // pixels toward the end.
    connect(&m_sidebar, &TextSidebarBase::sigScrollVertial, this, [this](QScrollBar::SliderAction action) {
        scrollBarBy(m_form->verticalScrollBar, action == QScrollBar::SliderSingleStepAdd ? -15 : 15);
    });

    if (!m_search.thread) {
        m_search.thread = new QThread(this);
        // The worker has no parent because Qt refuses to move an object with a parent to another
        // thread. Its signals and slots are then queued between the two threads, which is why
        // results can arrive after a newer request.
        m_search.worker = new ChunkSearchWorker(nullptr);
        m_search.worker->moveToThread(m_search.thread);
        connect(this, &TextViewPanel4Chunk::sigPerformSearch, m_search.worker, &ChunkSearchWorker::performSearch);
        connect(m_search.worker, &ChunkSearchWorker::searchFinished, this, &TextViewPanel4Chunk::onSearchFinished);
        connect(m_search.worker, &ChunkSearchWorker::searchFailed, this, &TextViewPanel4Chunk::onSearchFailed);
        m_search.thread->start(QThread::InheritPriority);
    }
}

void TextViewPanel4Chunk::onFileMapped()
{
    // Drops the hits of the previous content but keeps the query, so that the search can be
    // repeated on the new file further down.
    resetSearch();
    if (lineCount() == 0) {
        emit sigReady2Show(false);
        return;
    }
    updateScrollbar();
    onLineNumVisibleChanged();
    auto& repo = glim_text::highlighting::repository();
    const QString name = QFileInfo(path()).fileName();
    m_definition = repo.definitionForFileName(name);
    // Second try for names whose case differs from the patterns: "MAIN.CPP" is looked up again as
    // "main.cpp".
    if (!m_definition.isValid())
        m_definition = repo.definitionForFileName(name.toLower());
    m_viewport.reset();
    // State 2 is what the font, theme and whitespace handlers test before they lay text out again,
    // so it is set once the viewport has been reset for the new file.
    setLoadState(2);
    if (!m_search.query.isEmpty())
        search(m_search.query, m_search.caseSensitive);
    emit sigReady2Show(true);
}

void TextViewPanel4Chunk::beforeFileMapped()
{
    // The worker holds a raw pointer to the mapped bytes. It has to be idle before they are
    // replaced, or it would read memory that is no longer mapped.
    cancelSearch();
}

qint64 TextViewPanel4Chunk::overflow() const
{
    // The distance the text can travel: content of 5000 pixels in a viewport of 800 gives 4200,
    // and content of 300 gives 0.
    const qint64 content = CoarseScroll::contentHeight(lineCount(), m_viewport.lineHeight());
    return std::max<qint64>(0, content - m_viewport.height());
}

void TextViewPanel4Chunk::updateScrollbar()
{
    QScrollBar* vbar = m_form->verticalScrollBar;
    const qint64 content = CoarseScroll::contentHeight(lineCount(), m_viewport.lineHeight());
    // The hidden state of the bar also serves as the "nothing to scroll" flag that scrollBarBy(),
    // setScrollRatio() and the key handling test.
    if (m_viewport.height() < content) {
        const qint64 over = content - m_viewport.height();
        m_largeOffset = CoarseScroll::isLarge(over);
        vbar->setMaximum(CoarseScroll::maximumFor(over));
        vbar->setPageStep(std::max(1, m_viewport.height()));
        vbar->setSingleStep(std::max(1, m_viewport.lineHeight()));
        vbar->show();
    } else {
        vbar->hide();
    }
    const double w = m_viewport.contentWidth();
    if (w <= m_viewport.width())
        return;
    QScrollBar* hbar = m_form->horizontalScrollBar;
    // The maximum only grows here. A content width of 1500 in a viewport of 800 with 8-pixel
    // characters sets 708, one character of slack included; a later excess of 700 leaves it alone.
    if (w - m_viewport.width() > hbar->maximum())
        hbar->setMaximum(int(w - m_viewport.width() + m_viewport.fontMetrics().averageCharWidth()));
    m_form->horiScrollArea->show();
    // Comes after the vertical bar was shown or hidden, because the right margin depends on that.
    updateHorizontalArea();
}

// No connect() call names this slot: setupUi() wires it by its on_object_signal name, so renaming
// it or the bar would silently stop vertical scrolling.
void TextViewPanel4Chunk::on_verticalScrollBar_valueChanged(int value)
{
    qint64 offset = value;
    if (m_largeOffset) {
        const int maximum = m_form->verticalScrollBar->maximum();
        offset = CoarseScroll::offsetForValue(overflow(), value, maximum);
        // A wheel or key step asked for an exact pixel offset: keep it when the bar moved to that offset's value,
        // so that the text moves by exactly the step and not to the nearest coarse position.
        if (m_exactOffset && CoarseScroll::valueForOffset(*m_exactOffset, overflow(), maximum) == value)
            offset = *m_exactOffset;
    }
    // The exact offset counts for a single change of value. Left in place, it could be applied to
    // a later, unrelated one.
    m_exactOffset.reset();
    m_viewport.renewTextLayouts(offset);
}

void TextViewPanel4Chunk::on_horizontalScrollBar_valueChanged(int value)
{
    m_viewport.setHorizontalOffset(value);
}

// Positive deltas move toward the start: from value 100, a delta of 15 gives 85 and a delta of 150
// stops at 0. The subtraction is done in 64 bits so that extreme ints cannot overflow before the
// clamp.
void TextViewPanel4Chunk::scrollBarBy(QScrollBar* bar, int delta)
{
    if (delta == 0 || bar->isHidden())
        return;
    const qint64 over = overflow();
    if (bar == m_form->verticalScrollBar && m_largeOffset && over > 0) {
        // The step starts from the viewport's own offset, as one coarse bar value can stand for
        // many pixel offsets and small steps would otherwise be lost.
        const CoarseScroll::Step step =
            CoarseScroll::scrollBy(m_viewport.verticalOffset(), delta, over, bar->maximum());
        // setValue() with the current value emits nothing, so a step too small to move the bar has
        // to reach the viewport directly.
        if (step.value == bar->value()) {
            m_viewport.renewTextLayouts(step.offset);
        } else {
            // Set before setValue(), which runs the valueChanged slot before it returns. The slot
            // normally consumes the offset; the reset afterwards covers the case that it did not
            // run.
            m_exactOffset = step.offset;
            bar->setValue(step.value);
            m_exactOffset.reset();
        }
        return;
    }
    bar->setValue(int(std::clamp<qint64>(qint64(bar->value()) - delta, 0, bar->maximum())));
}

void TextViewPanel4Chunk::scrollBy(int delta)
{
    scrollBarBy(m_form->verticalScrollBar, delta);
}

double TextViewPanel4Chunk::scrollRatio() const
{
    const QScrollBar* bar = m_form->verticalScrollBar;
    if (bar->maximum() <= 0)
        return 0.0;
    return double(bar->value()) / bar->maximum();
}

void TextViewPanel4Chunk::setScrollRatio(double ratio)
{
    QScrollBar* bar = m_form->verticalScrollBar;
    // Written as a negated range test so that NaN is refused too: both of its comparisons are
    // false.
    if (bar->isHidden() || !(ratio >= 0.0 && ratio <= 1.0))
        return;
    bar->setValue(int(ratio * bar->maximum()));
}

void TextViewPanel4Chunk::updateHorizontalArea()
{
    const double ratio = dpr();
    m_form->horiScrollArea->setFixedHeight(int(16 * ratio));
    // The right margin keeps the horizontal bar clear of the vertical one: at a ratio of 1.5 both
    // the height and the margin are 24 pixels, and the margin is 0 while the vertical bar is
    // hidden.
    QMargins m = m_form->horiScrollArea->layout()->contentsMargins();
    m.setRight(m_form->verticalScrollBar->isHidden() ? 0 : int(16 * ratio));
    m_form->horiScrollArea->layout()->setContentsMargins(m);
}

void TextViewPanel4Chunk::onTextLayoutRenewed()
{
    // Renewals are ignored while the numbers are hidden, so onLineNumVisibleChanged() calls this
    // again when they are turned on.
    if (!lineNumVisible())
        return;
    m_sidebar.setRange(m_viewport.firstVisibleLine(), m_viewport.firstVisibleLine() + m_viewport.visibleLineCount(),
                       qint16(m_viewport.firstLineTop()));
}

void TextViewPanel4Chunk::resizeEvent(QResizeEvent* e)
{
    TextViewPanelBase::resizeEvent(e);
    updateScrollbar();
}

// Lays the text out again at the offset it already has, for changes of look that must not move the
// reading position.
void TextViewPanel4Chunk::relayout()
{
    m_viewport.renewTextLayouts(m_viewport.verticalOffset());
}

// Returning false lets the viewport handle the event as well, which holds for keys and touch;
// wheel events are consumed here.
bool TextViewPanel4Chunk::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != &m_viewport)
        return TextViewPanelBase::eventFilter(watched, e);
    QScrollBar* vbar = m_form->verticalScrollBar;
    QScrollBar* hbar = m_form->horizontalScrollBar;
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* te = static_cast<QTouchEvent*>(e);
        // Two fingers pan by the movement of the first touch point. The movement is subtracted, so
        // the text follows the finger: 10 pixels down lowers the value by 10.
        if (te->points().size() == 2) {
            const QEventPoint& p = te->points().first();
            const QPointF d = p.position() - p.lastPosition();
            if (!vbar->isHidden())
                vbar->setValue(vbar->value() - int(d.y()));
            if (!m_form->horiScrollArea->isHidden())
                hbar->setValue(hbar->value() - int(d.x()));
        }
        return false;
    }
    case QEvent::Wheel:
        return onViewportWheel(static_cast<QWheelEvent*>(e));
    case QEvent::KeyPress: {
        if (vbar->isHidden())
            return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        switch (ke->key()) {
        case Qt::Key_Home:
        case Qt::Key_End: {
            // A scroll bar already jumps to its ends on Home and End. It gets a copy so that
            // accepting it leaves the flag of the original event, still on its way to the
            // viewport, unchanged.
            QKeyEvent copy(QEvent::KeyPress, ke->key(), ke->modifiers());
            QCoreApplication::sendEvent(vbar, &copy);
            break;
        }
        case Qt::Key_Up:
            scrollBarBy(vbar, m_viewport.fontMetrics().height());
            break;
        case Qt::Key_Down:
            scrollBarBy(vbar, -m_viewport.fontMetrics().height());
            break;
        case Qt::Key_PageUp:
            scrollBarBy(vbar, m_viewport.height());
            break;
        case Qt::Key_PageDown:
            scrollBarBy(vbar, -m_viewport.height());
            break;
        default:
            break;
        }
        return false;
    }
    default:
        return false;
    }
}

bool TextViewPanel4Chunk::onViewportWheel(QWheelEvent* e)
{
    // With Ctrl held, an event zooms by one step whatever its size, and is consumed even when its
    // vertical amount is zero, so it never scrolls.
    if (e->modifiers() & Qt::ControlModifier) {
        const int y = e->angleDelta().y();
        if (y > 0)
            zoomFont(true);
        else if (y < 0)
            zoomFont(false);
        return true;
    }
    const QPoint d = wheelPixelDelta(e);
    QScrollBar* hbar = m_form->horizontalScrollBar;
    // Tests the area because isHidden() on the bar stays false when just its parent is hidden;
    // scrollBarBy() alone would not notice.
    if (!m_form->horiScrollArea->isHidden())
        scrollBarBy(hbar, d.x());
    scrollBarBy(m_form->verticalScrollBar, d.y());
    return true;
}

QPoint TextViewPanel4Chunk::wheelPixelDelta(QWheelEvent* e) const
{
    // Pixel amounts are preferred. Angles come in eighths of a degree, so a usual notch of 120
    // becomes 15 pixels. Shift then turns (0, 15) into (15, 0), and it takes precedence when Alt
    // is held as well.
    QPoint d;
    if (!e->pixelDelta().isNull())
        d = e->pixelDelta();
    else if (!e->angleDelta().isNull())
        d = e->angleDelta() / 8;
    const bool alt = e->modifiers() & Qt::AltModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    if (!alt || shift) {
        if (shift && d.y() != 0)
            d = QPoint(d.y(), 0);
    } else if (d.y() == 0 && d.x() != 0) {
        // Alt turns a purely horizontal amount into a vertical one.
        d = QPoint(0, d.x());
    }
    return d;
}

void TextViewPanel4Chunk::onThemeChanged()
{
    auto& repo = glim_text::highlighting::repository();
    KSyntaxHighlighting::Theme t = repo.theme(defaultTextThemeName(theme()));
    // Names are compared without regard to case and the first match wins. An unknown name is
    // logged and the default theme stays in use.
    if (!customTheme().isEmpty()) {
        const QString wanted = customTheme().toLower();
        bool found = false;
        for (const KSyntaxHighlighting::Theme& candidate : repo.themes()) {
            if (candidate.name().toLower() == wanted) {
                t = candidate;
                found = true;
                qCDebug(lcText) << "[text]"
                                << "using custom theme" << candidate.name();
                break;
            }
        }
        if (!found)
            GLIM_ERROR(lcText) << "custom theme not found" << customTheme();
    }
    m_theme = t;
    const QColor background = QColor::fromRgba(t.editorColor(KSyntaxHighlighting::Theme::BackgroundColor));
    const QColor foreground = QColor::fromRgba(t.textColor(KSyntaxHighlighting::Theme::Normal));
    const QPalette pal = glim_text::themePalette(t);
    setPalette(pal);
    for (QScrollBar* bar : {m_form->verticalScrollBar, m_form->horizontalScrollBar}) {
        bar->setProperty("theme_background_color", background);
        bar->update();
    }
    m_form->horiScrollArea->setAutoFillBackground(true);
    m_form->horiScrollArea->setPalette(pal);
    m_viewport.setPalette(pal);
    m_viewport.setColors(ChunkViewColors{background, foreground});
    // initUI() comes through here before a file is loaded, when there is no text to lay out again.
    if (loadState() == 2)
        relayout();
    m_sidebar.setColors(t);
    refreshMinimap();
}

void TextViewPanel4Chunk::onMinimapVisibleChanged()
{
    refreshMinimap();
}

// Reads the sidebar's width, so handlers that change it call updateWidth() before this.
void TextViewPanel4Chunk::refreshMinimap()
{
    const bool shown = presentMinimap(m_minimap, [this] {
        auto* map =
            new ChunkMinimapWidget(&m_viewport, m_form->verticalScrollBar, lineCount(), dpr(), minimapScale(), this);
        m_form->verticalLayout_minimap->addWidget(map);
        return map;
    });
    if (!shown)
        return;
    const ChunkViewColors c = m_viewport.colors();
    m_minimap->updateStyle(m_sidebar.width(), dpr(), theme() != 0, c.background, c.foreground);
    m_minimap->scheduleRefresh();
}

void TextViewPanel4Chunk::onDPRChanged()
{
    onFontChanged();
    updateHorizontalArea();
}

void TextViewPanel4Chunk::onFontChanged()
{
    // The font is brought up to date even without a loaded file; the layout work waits for state
    // 2.
    syncFont();
    if (loadState() != 2)
        return;
    relayout();
    m_sidebar.updateWidth();
    refreshMinimap();
}

void TextViewPanel4Chunk::onLineNumVisibleChanged()
{
    m_sidebar.updateWidth();
    if (lineNumVisible())
        onTextLayoutRenewed();
    refreshMinimap();
}

void TextViewPanel4Chunk::onShowWhitespaceChanged()
{
    if (loadState() == 2)
        relayout();
}

// Search.

void TextViewPanel4Chunk::search(const QString& query, bool caseSensitive)
{
    // Nothing to search counts as ending the search: listeners get an empty query with 0 of 0.
    if (query.isEmpty() || !mappedData() || mappedSize() < 1 || lineBreaker().isEmpty()) {
        clearSearch();
        return;
    }
    m_search.query = query;
    m_search.caseSensitive = caseSensitive;
    ++m_search.sequence;
    // Called directly instead of through the worker's event queue, so the new number is handed
    // over even while an older search keeps that thread busy.
    m_search.worker->setCurrentSeq(m_search.sequence);
    emit sigPerformSearch(mappedData(), qulonglong(mappedSize()), mappedFile(), lineBreaker(), charset(),
                          uint(lineLimit()), query, caseSensitive, m_search.sequence);
}

void TextViewPanel4Chunk::onSearchFinished(qulonglong seq, QList<ChunkTextMatch> matches)
{
    // Results already queued when a newer search began still arrive. With the sequence at 7, a
    // list numbered 6 is dropped.
    if (seq != m_search.sequence)
        return;
    m_search.matches = matches;
    if (matches.isEmpty()) {
        m_search.active = -1;
        m_viewport.clearMatches();
        emit sigSearchFinished(m_search.query, 0, 0);
        return;
    }
    const qsizetype first = glim_text::firstMatchAtOrAfter(matches, m_viewport.firstVisibleLine());
    m_search.active = first < matches.size() ? int(first) : 0;
    m_viewport.setMatches(matches, m_search.active, false);
    applyActiveMatch();
}

void TextViewPanel4Chunk::onSearchFailed(qulonglong seq, QString reason)
{
    if (seq != m_search.sequence)
        return;
    m_search.matches.clear();
    m_search.active = -1;
    m_viewport.clearMatches();
    emit sigSearchFailed(m_search.query, reason);
}

void TextViewPanel4Chunk::applyActiveMatch()
{
    if (m_search.active < 0 || m_search.active >= m_search.matches.size())
        return;
    m_viewport.setActiveMatch(m_search.active, false);
    const ChunkTextMatch& m = m_search.matches[m_search.active];
    ensureMatchVisible(m.line, m.column, m.length);
    // The index is stored from 0 and reported from 1, so 0 is left to mean "no hit".
    emit sigSearchFinished(m_search.query, m_search.active + 1, int(m_search.matches.size()));
}

void TextViewPanel4Chunk::findNext()
{
    const int count = int(m_search.matches.size());
    if (count == 0)
        return;
    // Wraps past the last hit to the first; an active index of -1 also leads to the first.
    m_search.active = (m_search.active < 0 || m_search.active >= count - 1) ? 0 : m_search.active + 1;
    applyActiveMatch();
}

void TextViewPanel4Chunk::findPrev()
{
    const int count = int(m_search.matches.size());
    if (count == 0)
        return;
    m_search.active = m_search.active > 0 ? m_search.active - 1 : count - 1;
    applyActiveMatch();
}

// Unlike resetSearch(), forgets the query too, so the next mapped file does not start the search
// again.
void TextViewPanel4Chunk::clearSearch()
{
    resetSearch();
    m_search.query.clear();
    m_search.caseSensitive = false;
    emit sigSearchFinished(QString(), 0, 0);
}

void TextViewPanel4Chunk::resetSearch()
{
    cancelSearch();
    m_search.matches.clear();
    m_search.active = -1;
    m_viewport.clearMatches();
}

quint64 TextViewPanel4Chunk::cancelSearch()
{
    if (m_search.worker)
        m_search.worker->cancelAndWait();
    // Waiting stops the worker but does not remove a result it has already queued; the new number
    // makes that result stale.
    return ++m_search.sequence;
}

void TextViewPanel4Chunk::ensureMatchVisible(qint64 line, int column, int length)
{
    QScrollBar* vbar = m_form->verticalScrollBar;
    line = std::max<qint64>(0, line);
    // The height of the lines before the hit is the hit's own top, so its line goes to the top of
    // the viewport, or as near as the clamp allows at the end of the file.
    const qint64 y = CoarseScroll::contentHeight(line, m_viewport.lineHeight());
    qint64 target = y;
    if (m_largeOffset)
        target = CoarseScroll::valueForOffset(y, overflow(), vbar->maximum());
    target = std::clamp<qint64>(target, 0, vbar->maximum());
    // An unchanged value emits no signal, and the newly active hit would not be laid out.
    if (vbar->value() == int(target))
        relayout();
    else
        vbar->setValue(int(target));
    if (!!m_form->horiScrollArea->isHidden())
        return;
    QScrollBar* hbar = m_form->horizontalScrollBar;
    const double cw = m_viewport.charWidth();
    // Assumes equal character widths. A hit to the left is shown with a 20-pixel margin. One past
    // the right edge starts in the middle: column 200 at 8 pixels is 1600, so a viewport of 800
    // scrolls to 1200.
    const double x = column * cw;
    if (x < hbar->value())
        hbar->setValue(std::max(0, int(x) - 20));
    else if (x + length * cw > m_viewport.width() + hbar->value())
        hbar->setValue(std::max(0, int(x - m_viewport.width() / 2)));
}
