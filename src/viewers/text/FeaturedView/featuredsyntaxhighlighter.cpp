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
    if (m_cutAt >= 0 || offset + length <= m_window.start)
        return;
    if (int(m_runs.size()) >= kMaxLineRuns) {
        if (offset > m_window.reach) {
            m_cutAt = offset;
            // The rest of the document's last line only gives the state after it, which no line reads.
            if (!currentBlock().next().isValid())
                stopLine();
            return;
        }
        // Short of the reach yet: the window moves on past its oldest run, unless that one is shown already.
        const Run& oldest = m_runs.front();
        if (oldest.offset + oldest.length <= m_window.shownFrom) {
            m_runs.pop_front();
            m_movedOn = true;
        }
    }
    m_runs.push_back({offset, length, format});
}

void FeaturedSyntaxHighlighter::applyKeptRuns()
{
    for (const Run& run : m_runs) {
        const int from = std::max(run.offset, m_window.start);
        KSyntaxHighlighting::SyntaxHighlighter::applyFormat(from, run.offset + run.length - from, run.format);
    }
    m_lineRuns = int(m_runs.size());
    m_runs.clear();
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
    m_window = m_windowed ? m_windows.value(number, Window{}) : Window{};
    if (m_window.reach < 0)
        m_window.reach = m_shownCharacters;
    m_lineRuns = 0;
    m_runs.clear();
    m_movedOn = false;
    m_cutAt = -1;
    KSyntaxHighlighting::SyntaxHighlighter::highlightBlock(text);
    if (m_windowed) {
        // Where the window moved on, it starts at its oldest kept run.
        if (m_movedOn && !m_runs.empty())
            m_window.start = std::max(m_window.start, m_runs.front().offset);
        applyKeptRuns();
    }
    if (m_showWhitespace && !text.isEmpty())
        colourWhitespace(text);
    if (m_cutAt >= 0 || m_window.start > 0)
        m_kept.insert(number, {m_window.start, m_cutAt >= 0 ? m_cutAt : int(text.size())});
    else
        m_kept.remove(number);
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
    // A blank run inside a coloured one splits it in three: two runs more. The blanks may add as many runs as the
    // line keeps (at least kMaxLineRuns); past that the rest of the line goes plain, the colours given there before
    // too.
    const int end = m_cutAt >= 0 ? m_cutAt : int(text.size());
    const int bound = 2 * std::max(kMaxLineRuns, m_lineRuns);
    int cut = -1;
    forEachWhitespaceRun(text, [&](int start, int length) {
        if (cut >= 0 || start + length <= m_window.start || start >= end)
            return;
        if (m_lineRuns + 2 > bound) {
            cut = start;
            return;
        }
        m_lineRuns += 2;
        const int from = std::max(start, m_window.start);
        setFormat(from, std::min(start + length, end) - from, format);
    });
    if (cut >= 0) {
        setFormat(cut, end - cut, QTextCharFormat());
        m_cutAt = cut;
    }
}
