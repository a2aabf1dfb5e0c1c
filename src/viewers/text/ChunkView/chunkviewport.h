#pragma once
// The text area of the chunked view. It never holds the file's text: for a vertical pixel offset it reads just the
// lines that fit into its height from its panel, lays each out as one QTextLayout with highlighting, whitespace,
// selection and search-hit ranges, and paints them. It also holds the file-wide selection (two positions, never
// text) and handles the mouse; scrolling belongs to the panel.

#include "syntax/state.h"
#include "syntax/syntaxnamespace.h"
#include "viewers/text/ChunkView/chunktextmatch.h"
#include "viewers/text/ChunkView/chunktextpos.h"
#include "viewers/text/linebreaker.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;

class TextViewPanel4Chunk;

struct TruncationMark {
    qint64 omittedBytes = 0;
    QPointF textEnd;
    double lineHeight = 0;
};

struct ChunkViewColors {
    QColor background{"white"};
    QColor foreground{"black"};
};

class ChunkViewport : public QWidget {
    Q_OBJECT
public:
    explicit ChunkViewport(QWidget* parent = nullptr);
    ~ChunkViewport() override;

    void setPanel(TextViewPanel4Chunk* panel);
    bool reset();
    void renewTextLayouts(qint64 offsetY);
    void setHorizontalOffset(int x);
    int horizontalOffset() const { return m_horizontalOffset; }
    double contentWidth() const;
    void setMatches(const QList<ChunkTextMatch>& matches, int activeIndex, bool relayout);
    void setActiveMatch(int index, bool relayout);
    void clearMatches();
    const QList<ChunkTextMatch>& matches() const { return m_matches; }
    int activeMatch() const { return m_activeMatch; }
    QString lineText(qint64 line, int maxChars);
    int lineHeight() const;
    qint64 verticalOffset() const { return m_verticalOffset; }
    qint64 firstVisibleLine() const { return m_firstVisibleLine; }
    int firstLineTop() const { return m_firstLineTop; }
    qsizetype visibleLineCount() const { return qsizetype(m_layouts.size()); }
    const QTextLayout* layoutAt(qsizetype i) const { return m_layouts.at(size_t(i)).get(); }
    QList<QTextLayout::FormatRange> lineFormatsAt(qsizetype i) const { return m_lineFormats.value(i); }
    double charWidth() const;
    ChunkViewColors colors() const { return m_colors; }
    void setColors(const ChunkViewColors& c);
    // One line holding all of `text`, its long clusters shaped in slices (clusterslices.h).
    QTextLayout* createTextLayout(const QString& text, const QFont& font, const QTextOption& option,
                                  const QPointF& position, const QList<QTextLayout::FormatRange>& formats) const;
    // The line whose highlighting state is cached, -1 when the cache is empty.
    qint64 stateCacheLine() const { return m_stateCacheLine; }
    const QHash<qint64, qint64>& truncatedLines() const { return m_truncatedLines; }
    // Said below the last line the last pass could read when the file has become shorter than its line index;
    // empty otherwise.
    QString shortenedNotice() const { return m_shortenedNotice; }
    QList<TruncationMark> truncationMarks() const;

    // Selection.
    ChunkTextPos positionAt(const QPointF& point) const;
    bool hasSelection() const;
    void clearSelection();
    void setSelection(ChunkTextPos anchor, ChunkTextPos cursor);
    ChunkTextPos anchor() const { return m_anchor; }
    ChunkTextPos cursor() const { return m_cursor; }
    QString selectedText(qint64 maxBytes);
    bool isAutoScrolling() const { return m_autoScrollTimer.isActive(); }

signals:
    void sigUpdatedContentWidth();
    void sigTextLayoutRenewed();
    void sigResized();

public slots:
    void onAutoScrollTimeout();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    KSyntaxHighlighting::State prepareHighlightState(qint64 firstLine, class ChunkLineHighlighter& highlighter);
    void appendMatchFormats(qint64 line, QList<QTextLayout::FormatRange>& ranges) const;
    std::optional<QTextLayout::FormatRange> selectionFormatRange(qint64 line, int length, ChunkTextPos start,
                                                                 ChunkTextPos end) const;
    QList<QTextLayout::FormatRange> withSelectionFormat(const QList<QTextLayout::FormatRange>& ranges, qint64 line,
                                                        int length) const;
    QTextOption textOption() const;
    void refreshSelectionLayouts(ChunkTextPos oldAnchor, ChunkTextPos oldCursor);
    static QString shortenedNoticeFor(const LineBreaker& lines, qint64 size);
    void paintShortenedNotice(QPainter& painter) const;
    double devicePixelRatioForBadges() const;

    QHash<qint64, qint64> m_truncatedLines;
    QString m_shortenedNotice;
    TextViewPanel4Chunk* m_panel = nullptr;
    ChunkViewColors m_colors;
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    QList<QList<QTextLayout::FormatRange>> m_lineFormats;
    QList<ChunkTextMatch> m_matches;
    int m_activeMatch = -1;
    ChunkTextPos m_anchor;
    ChunkTextPos m_cursor;
    QTimer m_autoScrollTimer;
    qint64 m_stateCacheLine = -1;
    KSyntaxHighlighting::State m_stateCache;
    int m_horizontalOffset = 0;
    qint64 m_verticalOffset = 0;
    qint64 m_firstVisibleLine = 0;
    int m_firstLineTop = 0;
};
