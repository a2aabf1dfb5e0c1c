#include "viewers/text/FeaturedView/featuredsyntaxhighlighter.h"

#include "syntax/theme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextCharFormat>

namespace {
// The whole document is highlighted on the user-interface thread: past this much time the rest stays plain.
constexpr int kTimeBudgetMs = 2000;
} // namespace

FeaturedSyntaxHighlighter::FeaturedSyntaxHighlighter(QTextDocument* document)
    : KSyntaxHighlighting::SyntaxHighlighter(document)
{
    setTimeBudget(kTimeBudgetMs);
}

FeaturedSyntaxHighlighter::FeaturedSyntaxHighlighter(QObject* parent) : KSyntaxHighlighting::SyntaxHighlighter(parent)
{
    setTimeBudget(kTimeBudgetMs);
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
