#include "viewers/text/FeaturedView/textviewpanel4feature.h"
#include "viewers/text/textlog.h"

#include "utilities/errorlog.h"
#include "viewers/picture/wheelscroll.h"
#include "viewers/text/FeaturedView/featuredminimapwidget.h"
#include "viewers/text/clusterslices.h"
#include "viewers/text/texthighlighting.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

TextViewPanel4Feature::TextViewPanel4Feature(QWidget* parent) : TextViewPanelBase(parent), m_sidebar(this) {}

TextViewPanel4Feature::~TextViewPanel4Feature()
{
    m_closing = true;
    m_viewport.viewport()->removeEventFilter(this);
}

qint64 TextViewPanel4Feature::stepReserve(qint64 limit, qint64 stepBytes)
{
    // Every decoded character takes at least one byte of the file; a cut line adds one break.
    const qint64 byLimit = qint64(kLinesPerStep) * std::max<qint64>(limit, 0);
    const qint64 byFile = std::max<qint64>(stepBytes, 0) + 1;
    return std::min({byLimit, byFile, kMaxStepReserve});
}

int TextViewPanel4Feature::progressPercent(quint64 linesRead, quint64 lineCount)
{
    if (lineCount == 0)
        return 100;
    linesRead = std::min(linesRead, lineCount);
    // Split so that no product can overflow, whatever the counts.
    const quint64 whole = linesRead / lineCount * 100;
    const quint64 part = (linesRead % lineCount) * 100 / lineCount;
    return int(whole + part);
}

qsizetype TextViewPanel4Feature::pieceEnd(const QString& text, qsizetype start, qsizetype pieceSize)
{
    qsizetype end = std::min(start + std::max<qsizetype>(pieceSize, 1), text.size());
    if (end < text.size() && end > start) {
        const QChar last = text.at(end - 1);
        if ((last == QLatin1Char('\r') && text.at(end) == QLatin1Char('\n')) ||
            (last.isHighSurrogate() && text.at(end).isLowSurrogate()))
            ++end;
    }
    return end;
}

void TextViewPanel4Feature::initUI()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&m_sidebar);
    layout->addWidget(&m_viewport);

    m_viewport.init();
    m_viewport.document()->setDocumentMargin(0);
    m_viewport.viewport()->installEventFilter(this);

    m_sidebar.updateWidth();
    onThemeChanged();
    onDPRChanged();

    connect(&m_viewport, &QPlainTextEdit::blockCountChanged, &m_sidebar, &TextSidebarBase::updateWidth);
    connect(&m_viewport, &FeaturedViewport::sigDocFoldableChanged, &m_sidebar, [this] {
        m_sidebar.setFoldEnabled(m_viewport.isDocFoldable());
        m_sidebar.updateWidth();
    });
    connect(&m_viewport, &QPlainTextEdit::updateRequest, this, [this] { updateSidebarBlocks(); });
    connect(&m_sidebar, &FeaturedSidebar::sigMarkerClicked, &m_viewport, &FeaturedViewport::toggleFold);
    connect(&m_sidebar, &FeaturedSidebar::sigLnClicked, &m_viewport, &FeaturedViewport::selectBlock);
    connect(&m_sidebar, &TextSidebarBase::sigScrollVertial, this, [this](QScrollBar::SliderAction action) {
        QScrollBar* bar = m_viewport.verticalScrollBar();
        if (bar && bar->isVisible())
            bar->triggerAction(action);
    });
}

void TextViewPanel4Feature::onFileMapped()
{
    // The definition is chosen before any text is in the document, so every piece is highlighted as it enters.
    m_viewport.setSyntaxForFile(path());
    // The line numbers' column takes its width from the line count, known now: set before any text goes in, the
    // text is laid out once at its final width instead of again when the first lines widen the column.
    m_sidebar.updateWidth();
    emit sigReady2Show(true);
}

void TextViewPanel4Feature::readingFile()
{
    if (m_stepRunning)
        return;
    m_stepRunning = true;
    m_closing = false;
    QPointer<TextViewPanel4Feature> guard(this);

    const quint64 lines = quint64(TextViewPanelBase::lineCount());
    const int limit = lineLimit();
    // The bytes of the lines this step can read bound the characters it can append (plus a break for a cut line).
    const auto offsetOf = [&](quint64 line) {
        return line < lines ? qint64(lineBreaker().at(qsizetype(line))) : mappedSize();
    };
    // The file's current size once per step, not once per line.
    const qint64 validSize = currentMappedSize();
    const quint64 firstLine = m_linesRead;
    // A small file goes in whole: its first frame then holds all of the text, the minimap and the status line,
    // instead of a second frame one step later that adds them.
    const quint64 stepLines = firstLine == 0 && validSize <= kWholeFirstStepBytes ? lines : quint64(kLinesPerStep);
    const qint64 stepBytes = offsetOf(std::min(m_linesRead + stepLines, lines)) - offsetOf(m_linesRead);
    QString text;
    text.reserve(qsizetype(stepReserve(limit, stepBytes)));
    QString line;
    line.reserve(qsizetype(limit) + 1);

    qint64 cutOmitted = -1; // the omitted bytes of a cut line, which always ends its step
    bool cutGotBreak = false;
    // The whole small file in one decode where that gives the same text; else line by line below.
    if (firstLine == 0 && stepLines == lines && lines > 0 &&
        getTextOfLines(0, lines, unsigned(limit), text, validSize)) {
        m_linesRead = lines;
        m_charsLoaded += text.size();
    }
    for (quint64 i = 0; i < stepLines && m_linesRead < lines; ++i) {
        bool truncated = false;
        qint64 omitted = 0;
        const bool ok = getTextByLine(m_linesRead, unsigned(limit), line, truncated, &omitted, validSize);
        ++m_linesRead;
        if (!ok)
            break;
        m_charsLoaded += line.size();
        text += line;
        if (truncated) {
            cutGotBreak = m_linesRead != lines;
            if (cutGotBreak)
                text += QLatin1Char('\n');
            cutOmitted = std::max<qint64>(omitted, 1);
            break;
        }
    }

    if (!text.isEmpty() && guard && !m_closing) {
        const bool intoEmpty = m_viewport.document()->isEmpty();
        const bool barFirst = intoEmpty && showsScrollBarBefore(m_linesRead - firstLine, text);
        const QTextCursor caret = m_viewport.textCursor();
        const int caretPos = caret.position(), caretAnchor = caret.anchor();
        QTextCursor cursor = caret;
        cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
        if (intoEmpty) {
            // The caret of an empty document, and the current line's highlight with it, sit where the text goes
            // in and would be pushed to its end; putting them back then lays out the pages down to there. Out of
            // the document meanwhile, they stay; the caret's return below brings the highlight back.
            const QSignalBlocker quiet(&m_viewport);
            m_viewport.setTextCursor(QTextCursor());
            m_viewport.setExtraSelections({});
        }
        if (intoEmpty && m_linesRead == lines) {
            // The whole text goes in with this step: the minimap beside it, and the layouts that place it, come
            // first, so that the text is laid out once, at its final width.
            placeMinimap(true);
            if (guard && !m_closing)
                activateLayouts(window());
        }
        // Before the text goes in, so that a long run without a break is laid out once, wrapping anywhere.
        if (!m_viewport.hasUnbreakableText() && FeaturedViewport::hasUnbreakableRun(text))
            m_viewport.setUnbreakableText(true);
        if (guard && !m_closing)
            insertTextInPieces(cursor, text);
        if (barFirst && guard && !m_closing)
            m_viewport.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // A caret at the end would be pushed along by the text appended there; it stays where the user left it
        // (and one held out of the document comes back, closing or not).
        if (guard && (!m_closing || intoEmpty)) {
            const QTextCursor moved = m_viewport.textCursor();
            if (moved.position() != caretPos || moved.anchor() != caretAnchor) {
                QTextCursor back(m_viewport.document());
                back.setPosition(caretAnchor);
                back.setPosition(caretPos, QTextCursor::KeepAnchor);
                m_viewport.setTextCursor(back);
            }
        }
    }
    if (!guard) {
        GLIM_ERROR(lcText) << "panel destroyed while reading";
        return;
    }
    if (m_closing) {
        m_stepRunning = false;
        return;
    }
    if (cutOmitted >= 0) {
        // The cut line is the last text of the step: the block before the trailing empty one when a break was
        // added, else the last block. Counted from the end, so a separator inside a line cannot shift it.
        const int block = m_viewport.document()->blockCount() - (cutGotBreak ? 2 : 1);
        m_viewport.markLineTruncated(std::max(block, 0), quint64(cutOmitted));
    }
    if (lines > 0)
        emit sigLoadProgress(progressPercent(m_linesRead, lines));
    if (m_linesRead < lines) {
        m_stepRunning = false;
        QTimer::singleShot(0, this, &TextViewPanel4Feature::readingFile);
        return;
    }
    setLoadState(2);
    releaseFile();
    onFullyLoaded();
    m_stepRunning = false;
}

void TextViewPanel4Feature::onFullyLoaded()
{
    if (loadState() != 2)
        return;
    qCDebug(lcText) << "[text]"
                    << "[code.featured]"
                    << "text fully loaded";
    refreshMinimap();
    emit sigFullyLoaded();
}

bool TextViewPanel4Feature::showsScrollBarBefore(quint64 stepLines, const QString& text)
{
    // More lines than the page holds always bring the vertical bar, wrapped or not. Shown before the first text
    // goes in, that text is laid out once at the narrower width, not again when the bar would appear after it.
    QScrollBar* bar = m_viewport.verticalScrollBar();
    if (!bar || bar->isVisible() || !m_viewport.isVisible() ||
        m_viewport.verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
        return false;
    const QFontMetrics metrics = m_viewport.fontMetrics();
    const qint64 lineHeight = std::max(metrics.lineSpacing(), 1);
    quint64 rows = stepLines;
    // A wrapped line takes a row for every page width of it: one long line brings the bar as surely as many lines.
    // Counted at the narrowest advance of a few narrow characters, so the rows are never more than the layout's.
    const qint64 width = m_viewport.viewport()->width();
    if (m_viewport.wordWrapMode() != QTextOption::NoWrap && width > 0) {
        int narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
        for (const QChar c : {QLatin1Char('i'), QLatin1Char('l'), QLatin1Char('.'), QLatin1Char('|')})
            narrowest = std::min(narrowest, metrics.horizontalAdvance(c));
        rows = std::max<quint64>(rows, quint64(text.size()) * quint64(std::max(narrowest, 1)) / quint64(width));
    }
    if (qint64(std::min<quint64>(rows, quint64(1) << 40)) * lineHeight <= qint64(m_viewport.viewport()->height()))
        return false;
    m_viewport.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return true;
}

void TextViewPanel4Feature::insertTextInPieces(QTextCursor& cursor, const QString& text)
{
    if (text.isEmpty())
        return;
    QPointer<TextViewPanel4Feature> guard(this);
    // One edit for all pieces: the document is laid out once, not once per piece (a long line would otherwise be
    // laid out again for every piece appended to it).
    cursor.beginEditBlock();
    // The document holds whole lines that it cannot wrap inside a cluster: a letter with thousands of marks would
    // be shaped whole at every layout and paint. It keeps the cluster's first few units; the user is told once.
    QString shown = text;
    const bool cut = glim_text::cutLongClusters(shown);
    qsizetype p = 0;
    while (p < shown.size() && guard && !m_closing) {
        const qsizetype end = pieceEnd(shown, p, kInsertPiece);
        cursor.insertText(shown.mid(p, end - p));
        p = end;
    }
    cursor.endEditBlock();
    if (cut && guard && !std::exchange(m_clustersCut, true))
        emit sigLoadNote(textViewerTr("Some characters carry so many marks or joined parts that only their first "
                                      "few are shown."));
}

void TextViewPanel4Feature::resetText(const QString& text)
{
    m_viewport.clearTruncatedLines();
    m_viewport.clear();
    m_viewport.setUnbreakableText(FeaturedViewport::hasUnbreakableRun(text));
    QTextCursor cursor = m_viewport.textCursor();
    insertTextInPieces(cursor, text);
    rebuildLineOffsets(text);
}

void TextViewPanel4Feature::rebuildLineOffsets(const QString& text)
{
    LineBreaker offsets;
    offsets.reserve(text.size() / 64 + 2);
    offsets.append(0);
    for (qsizetype i = text.indexOf(QLatin1Char('\n')); i >= 0; i = text.indexOf(QLatin1Char('\n'), i + 1))
        offsets.append(qulonglong(i) + 1);
    setLineOffsets(offsets);
    m_sidebar.updateWidth();
}

void TextViewPanel4Feature::scrollToTop()
{
    QTextCursor cursor = m_viewport.textCursor();
    cursor.movePosition(QTextCursor::Start, QTextCursor::MoveAnchor);
    m_viewport.setTextCursor(cursor);
}

void TextViewPanel4Feature::updateSidebarBlocks()
{
    QMap<QTextBlock, QRectF> geometries = m_viewport.visibleBlockGeometries();
    QMap<QTextBlock, bool> folds;
    for (auto it = geometries.cbegin(); it != geometries.cend(); ++it)
        if (m_viewport.isFoldable(it.key()))
            folds.insert(it.key(), m_viewport.isFolded(it.key()));
    m_sidebar.setPaintData(std::move(geometries), std::move(folds), m_viewport.textCursor().blockNumber());
}

void TextViewPanel4Feature::refreshMinimap()
{
    placeMinimap(loadState() == 2);
}

void TextViewPanel4Feature::activateLayouts(QWidget* top)
{
    if (!top)
        return;
    // Outer first: an outer layout gives the inner widgets their sizes, which their own layouts then fill.
    if (QLayout* l = top->layout())
        l->activate();
    for (QWidget* w : top->findChildren<QWidget*>())
        if (QLayout* l = w->layout(); l && !w->isHidden())
            l->activate();
}

void TextViewPanel4Feature::placeMinimap(bool textComplete)
{
    const bool created = !m_minimap;
    const bool shown = presentMinimap(
        m_minimap,
        [this] {
            auto* map = new FeaturedMinimapWidget(&m_viewport, dpr(), minimapScale(), this);
            layout()->addWidget(map);
            return map;
        },
        textComplete);
    if (!shown)
        return;
    const KSyntaxHighlighting::Theme t = m_viewport.theme();
    m_minimap->setAppearance(int(m_sidebar.width()), dpr(), theme() != 0,
                             QColor::fromRgba(t.textColor(KSyntaxHighlighting::Theme::Normal)),
                             QColor::fromRgba(t.editorColor(KSyntaxHighlighting::Theme::BackgroundColor)),
                             QColor::fromRgba(t.editorColor(KSyntaxHighlighting::Theme::CurrentLine)));
    // It comes with the whole text in: nothing beside it moves any more, so the frame that shows it has its width.
    if (created)
        m_minimap->fitNow();
    m_minimap->scheduleRefresh();
}

void TextViewPanel4Feature::onThemeChanged()
{
    m_viewport.updateTheme(theme(), customTheme());
    const KSyntaxHighlighting::Theme t = m_viewport.theme();
    m_sidebar.setColors(t);
    refreshMinimap();
}

void TextViewPanel4Feature::onDPRChanged()
{
    onFontChanged();
}

void TextViewPanel4Feature::onFontChanged()
{
    syncFont();
    m_sidebar.updateWidth();
    refreshMinimap();
}

void TextViewPanel4Feature::onLineNumVisibleChanged()
{
    m_sidebar.updateWidth();
    refreshMinimap();
}

void TextViewPanel4Feature::onShowWhitespaceChanged()
{
    m_viewport.setShowWhitespace(showWhitespace());
}

bool TextViewPanel4Feature::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || m_closing || watched != m_viewport.viewport())
        return QObject::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const Qt::KeyboardModifiers mods = wheel->modifiers();
    if (mods & Qt::ShiftModifier) {
        scrollBarByWheelHorizontal(m_viewport.horizontalScrollBar(), wheel);
        return true;
    }
    if (mods & Qt::AltModifier) {
        scrollBarByWheelVertical(m_viewport.verticalScrollBar(), wheel);
        return true;
    }
    if (mods == Qt::ControlModifier) {
        const int delta = wheel->angleDelta().y();
        if (delta == 0)
            GLIM_ERROR(lcText) << "no vertical wheel delta";
        else
            zoomFont(delta > 0);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
