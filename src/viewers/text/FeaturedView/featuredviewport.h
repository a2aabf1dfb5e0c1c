#pragma once
// The featured view's read-only code editor: the whole text of a file, highlighted by its own highlighter, with
// folds that follow the syntax definition's regions, the caret's line and search hits as extra selections, a badge
// behind every line the loader cut, and its colours from a syntax theme.

#include "syntax/syntaxnamespace.h"
#include "syntax/theme.h"

#include <QList>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

class FeaturedSyntaxHighlighter;

// One badge to draw: where the visible text of a cut line's last visual line ends (x) at that line's top (y), in
// viewport coordinates.
struct TruncationBadge {
    quint64 omittedBytes = 0;
    QPointF anchor;
    qreal lineHeight = 0;
};

class FeaturedViewport : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit FeaturedViewport(QWidget* parent = nullptr);
    ~FeaturedViewport() override;

    // One-time set-up; called once after construction.
    void init();

    // theme 0 is light, any other dark; a non-empty custom name wins when a theme of that name exists.
    void updateTheme(int theme, const QString& customThemeName);
    KSyntaxHighlighting::Theme theme() const;
    void setSyntaxForFile(const QString& path);
    FeaturedSyntaxHighlighter* highlighter() const { return m_highlighter; }

    bool isDocFoldable() const { return m_docFoldable; }
    bool isFoldable(const QTextBlock& block) const;
    bool isFolded(const QTextBlock& block) const;
    void toggleFold(const QTextBlock& start);

    // A null cursor when nothing is found (or the query is empty); otherwise the hit, with the caret moved to its
    // start and the folds around it opened.
    QTextCursor findText(const QString& query, QTextDocument::FindFlags flags, bool wrap, bool fromSelectionStart,
                         const QTextCursor& from = QTextCursor());
    void setSearchSelections(const QList<QTextEdit::ExtraSelection>& selections);
    void clearSearchSelections();
    const QList<QTextEdit::ExtraSelection>& searchSelections() const { return m_searchSelections; }

    void setWordWrap(QTextOption::WrapMode mode);
    // Wrapping at word boundaries lays a run without a break opportunity out once per visual line it spans, from
    // where that line starts to the run's end: time in the square of the run's length (a megabyte of hex digits on
    // one line stopped the window for seconds). A document holding a run longer than kLongestWordToWrap wraps
    // anywhere instead, in time in its length; set before its text goes in, that text is laid out once.
    static constexpr qsizetype kLongestWordToWrap = 1024;
    // Whether some line of `text` holds more than `longest` characters without a break opportunity.
    static bool hasUnbreakableRun(const QString& text, qsizetype longest = kLongestWordToWrap);
    // On: the wrap mode asked for at word boundaries applies as wrapping anywhere (no wrap stays no wrap).
    void setUnbreakableText(bool on);
    bool hasUnbreakableText() const { return m_unbreakableText; }
    void setShowWhitespace(bool on);
    void selectBlock(const QTextBlock& block);

    // The viewport rectangles of the visible (not folded) blocks, top to bottom.
    QMap<QTextBlock, QRectF> visibleBlockGeometries() const;

    void markLineTruncated(int blockNumber, quint64 omittedBytes);
    void clearTruncatedLines();
    bool hasTruncatedLines() const { return !m_truncatedLines.isEmpty(); }
    QList<TruncationBadge> truncationBadges() const;

    // The editor's own values, for the minimap.
    QTextBlock firstVisibleBlock() const { return QPlainTextEdit::firstVisibleBlock(); }
    QPointF contentOffset() const { return QPlainTextEdit::contentOffset(); }

signals:
    void sigDocFoldableChanged();
    void sigFoldToggled();
    void sigWordWrapChanged();
    void sigResized();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void applyTheme(const KSyntaxHighlighting::Theme& theme);
    bool syncHighlighterDocument();
    void refreshExtraSelections();
    double devicePixelRatioOfView() const;
    // The blocks of the first page keep the glyphs their layout shaped until the first text is painted, so that
    // the paint draws them instead of shaping each block again; their layouts cache nothing after that frame.
    void keepGlyphsForFirstPaint(const QTextBlock& block) const;
    void stopKeepingGlyphs();

    void applyWrapMode();
    // A long line coloured only around what was shown is coloured again around what is shown now.
    void followColouredWindow();
    void fitColouredWindowToView();
    void queueFollowColouredWindow();

    bool m_docFoldable = false;
    QTextOption::WrapMode m_wrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere;
    bool m_unbreakableText = false;
    FeaturedSyntaxHighlighter* m_highlighter = nullptr;
    QMap<int, quint64> m_truncatedLines;
    QList<QTextEdit::ExtraSelection> m_searchSelections;
    bool m_firstTextPainted = false;
    bool m_followingWindow = false;
    bool m_followQueued = false;
    mutable QList<int> m_keptGlyphBlocks; // block numbers
};
