#pragma once
// The panel of the chunked view: viewport, line-number sidebar, minimap and its own scroll bars, whose values it
// maps to the viewport's 64-bit pixel offsets (coarsely above a billion pixels), keyboard, wheel and touch
// scrolling, the syntax definition and theme, and the background search with its hit list.

#include "syntax/definition.h"
#include "syntax/syntaxnamespace.h"
#include "syntax/theme.h"
#include "viewers/text/ChunkView/chunksidebar.h"
#include "viewers/text/ChunkView/chunktextmatch.h"
#include "viewers/text/ChunkView/chunkviewport.h"
#include "viewers/text/textviewpanelbase.h"

#include <QList>
#include <QTimer>

#include <optional>

class ChunkMinimapWidget;
class ChunkSearchWorker;
class QScrollBar;
class QThread;
class QWheelEvent;
namespace Ui {
class ChunkView;
}

struct ChunkSearchState {
    QThread* thread = nullptr;
    ChunkSearchWorker* worker = nullptr;
    quint64 sequence = 0;
    QString query;
    bool caseSensitive = false;
    QList<ChunkTextMatch> matches;
    int active = -1;
};

// The syntax theme the text views use by default: "GitHub Dark" or "GitHub Light".
QString defaultTextThemeName(int theme);

class TextViewPanel4Chunk : public TextViewPanelBase {
    Q_OBJECT
public:
    explicit TextViewPanel4Chunk(QWidget* parent = nullptr);
    ~TextViewPanel4Chunk() override;

    qint64 charCount() const override { return 0; }
    QWidget* viewport() override { return &m_viewport; }
    ChunkViewport* chunkViewport() { return &m_viewport; }

    void search(const QString& query, bool caseSensitive);
    void findNext();
    void findPrev();
    void clearSearch();
    double scrollRatio() const;
    void setScrollRatio(double ratio);
    // Scrolls the text by `delta` pixels, positive toward the start of the file.
    void scrollBy(int delta);
    bool hasSelection() const { return m_viewport.hasSelection(); }
    QString selectedText(qint64 maxBytes) { return m_viewport.selectedText(maxBytes); }
    const KSyntaxHighlighting::Definition& syntaxDefinition() const { return m_definition; }
    const KSyntaxHighlighting::Theme& syntaxTheme() const { return m_theme; }

    QScrollBar* verticalScrollBar() const;
    QScrollBar* horizontalScrollBar() const;
    bool isLargeOffsetMode() const { return m_largeOffset; }
    ChunkSidebar* sidebar() { return &m_sidebar; }
    ChunkMinimapWidget* minimap() const { return m_minimap; }
    const QList<ChunkTextMatch>& searchMatches() const { return m_search.matches; }
    int activeMatchIndex() const { return m_search.active; }
    QString searchQuery() const { return m_search.query; }
    // Content height - viewport height in pixels (64-bit, never negative).
    qint64 overflow() const;

signals:
    void sigSearchFinished(QString query, int active_index, int match_count);
    // The search could not read the whole file: why, in words for the user.
    void sigSearchFailed(QString query, QString reason);
    void sigPerformSearch(const uchar* data, qulonglong size, const ReadOnlyFile* file, LineBreaker breaker,
                          QString charset, uint line_max, QString query, bool case_sensitive, qulonglong seq);

public slots:
    void on_verticalScrollBar_valueChanged(int value);
    void on_horizontalScrollBar_valueChanged(int value);
    void onTextLayoutRenewed();
    void updateScrollbar();
    void onSearchFinished(qulonglong seq, QList<ChunkTextMatch> matches);
    void onSearchFailed(qulonglong seq, QString reason);

protected:
    void initUI() override;
    void onFileMapped() override;
    void beforeFileMapped() override;
    void onMinimapVisibleChanged() override;
    void onDPRChanged() override;
    void onFontChanged() override;
    void onThemeChanged() override;
    void onLineNumVisibleChanged() override;
    void onShowWhitespaceChanged() override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void scrollBarBy(QScrollBar* bar, int delta);
    void ensureMatchVisible(qint64 line, int column, int length);
    void applyActiveMatch();
    void resetSearch();
    quint64 cancelSearch();
    void updateHorizontalArea();
    bool onViewportWheel(QWheelEvent* e);
    QPoint wheelPixelDelta(QWheelEvent* e) const;
    void refreshMinimap();
    void relayout();

    QTimer m_scrollRangeTimer;
    ChunkViewport m_viewport;
    ChunkSidebar m_sidebar;
    bool m_largeOffset = false;
    std::optional<qint64> m_exactOffset; // the pixel offset a coarse step is setting the bar for
    ChunkMinimapWidget* m_minimap = nullptr;
    KSyntaxHighlighting::Theme m_theme;
    KSyntaxHighlighting::Definition m_definition;
    Ui::ChunkView* m_form = nullptr;
    ChunkSearchState m_search;
};
