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
    KSyntaxHighlighting::SyntaxHighlighter::highlightBlock(text);
    if (!m_showWhitespace || text.isEmpty())
        return;
    const KSyntaxHighlighting::Theme t = theme();
    QColor color = t.isValid() ? QColor::fromRgba(t.textColor(KSyntaxHighlighting::Theme::Normal))
                               : QGuiApplication::palette().color(QPalette::Text);
    color.setAlpha(76);
    QTextCharFormat format;
    format.setForeground(QBrush(color, Qt::SolidPattern));
    forEachWhitespaceRun(text, [this, &format](int start, int length) { setFormat(start, length, format); });
}
