#include "viewers/text/FeaturedView/featuredsyntaxhighlighter.h"

#include "syntax/theme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace {
// One slice: the first block of a slice always runs (it may load the definition), then blocks follow while the
// slice is younger than this. Only when blocks are coloured depends on it; what they get is bounded by the
// engine's work counts, so a line is never split and a busy machine colours it as an idle one.
constexpr int kSliceMs = 8;
} // namespace

FeaturedSyntaxHighlighter::FeaturedSyntaxHighlighter(QTextDocument* document)
    : KSyntaxHighlighting::SyntaxHighlighter(document)
{
}

FeaturedSyntaxHighlighter::FeaturedSyntaxHighlighter(QObject* parent) : KSyntaxHighlighting::SyntaxHighlighter(parent)
{
}

bool FeaturedSyntaxHighlighter::isHighlighting() const
{
    const QTextDocument* doc = document();
    return doc && m_nextBlock < doc->blockCount();
}

// A slice starts with the first block highlighted after the last continuation; the continuation, queued then,
// closes it at the next turn of the event loop and starts the next pass where this one stopped.
bool FeaturedSyntaxHighlighter::sliceOpen()
{
    if (!m_continuationQueued) {
        m_continuationQueued = true;
        m_slice.invalidate();
        QTimer::singleShot(0, this, &FeaturedSyntaxHighlighter::continueSlices);
        return true;
    }
    if (!m_slice.isValid())
        m_slice.start();
    return m_slice.elapsed() < kSliceMs;
}

void FeaturedSyntaxHighlighter::continueSlices()
{
    m_continuationQueued = false;
    // A block whose state did not change ends the engine's own pass; go on from the next until the slice is over.
    while (QTextDocument* doc = document()) {
        const int before = m_nextBlock;
        if (before >= doc->blockCount())
            return;
        rehighlightBlock(doc->findBlockByNumber(before));
        if (m_nextBlock <= before)
            return;
    }
}

FeaturedSyntaxHighlighter::~FeaturedSyntaxHighlighter() = default;

void FeaturedSyntaxHighlighter::applyFormat(int offset, int length, const KSyntaxHighlighting::Format& format)
{
    if (!m_windowed) {
        KSyntaxHighlighting::SyntaxHighlighter::applyFormat(offset, length, format);
        return;
    }
    if (m_cutAt >= 0 || offset + length <= m_windowStart)
        return;
    if (m_lineRuns >= kMaxLineRuns) {
        m_cutAt = offset;
        return;
    }
    if (m_keptFrom < 0)
        m_keptFrom = offset;
    ++m_lineRuns;
    KSyntaxHighlighting::SyntaxHighlighter::applyFormat(offset, length, format);
}

void FeaturedSyntaxHighlighter::forEachWhitespaceRun(const QString& text, const std::function<void(int, int)>& callback)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (!isBlank(text.at(i))) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < n && isBlank(text.at(i)))
            ++i;
        callback(start, i - start);
    }
}

void FeaturedSyntaxHighlighter::highlightBlock(const QString& text)
{
    const int number = currentBlock().blockNumber();
    if (number > m_nextBlock || !sliceOpen()) {
        // Plain until a later slice; the block keeps its state, so the pass stops here unless it must go on.
        m_nextBlock = std::min(m_nextBlock, number);
        if (!m_continuationQueued) {
            m_continuationQueued = true;
            QTimer::singleShot(0, this, &FeaturedSyntaxHighlighter::continueSlices);
        }
        return;
    }
    m_nextBlock = std::max(m_nextBlock, number + 1);
    m_windowStart = m_windowed ? m_windowStarts.value(number, 0) : 0;
    m_lineRuns = 0;
    m_keptFrom = -1;
    m_cutAt = -1;
    KSyntaxHighlighting::SyntaxHighlighter::highlightBlock(text);
    if (m_showWhitespace && !text.isEmpty())
        colourWhitespace(text);
    if (m_cutAt >= 0 || m_windowStart > 0) {
        const int from = m_keptFrom >= 0 ? std::min(m_keptFrom, m_windowStart) : m_windowStart;
        m_kept.insert(number, {from, m_cutAt >= 0 ? m_cutAt : int(text.size())});
    } else {
        m_kept.remove(number);
    }
}

void FeaturedSyntaxHighlighter::colourWhitespace(const QString& text)
{
    const KSyntaxHighlighting::Theme t = theme();
    QColor color = t.isValid() ? QColor::fromRgba(t.textColor(KSyntaxHighlighting::Theme::Normal))
                               : QGuiApplication::palette().color(QPalette::Text);
    color.setAlpha(76);
    QTextCharFormat format;
    format.setForeground(QBrush(color, Qt::SolidPattern));
    if (!m_windowed) {
        forEachWhitespaceRun(text, [this, &format](int start, int length) { setFormat(start, length, format); });
        return;
    }
    // A blank run inside a coloured one splits it in three: two runs more of the line's bound. Where the bound is
    // reached the rest of the line goes plain, the colours given there before too.
    const int end = m_cutAt >= 0 ? m_cutAt : int(text.size());
    int cut = -1;
    forEachWhitespaceRun(text, [&](int start, int length) {
        if (cut >= 0 || start + length <= m_windowStart || start >= end)
            return;
        if (m_lineRuns + 2 > kMaxLineRuns) {
            cut = start;
            return;
        }
        m_lineRuns += 2;
        const int from = std::max(start, m_windowStart);
        setFormat(from, std::min(start + length, end) - from, format);
    });
    if (cut >= 0) {
        setFormat(cut, end - cut, QTextCharFormat());
        m_cutAt = cut;
    }
}
