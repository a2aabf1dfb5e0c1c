#pragma once
// The featured view's panel: the whole text of a file read into a read-only code editor, line numbers and fold
// markers on its left and, once the text is complete, a minimap on its right. The text is copied from the mapped
// file in steps of 500 lines, one step per turn of the event loop, so the window stays responsive and shows
// progress while a large file fills in; the mapping is released as soon as the last line is in. The panel can also
// replace its whole text (formatted code).

#include "viewers/text/FeaturedView/featuredsidebar.h"
#include "viewers/text/FeaturedView/featuredviewport.h"
#include "viewers/text/textviewpanelbase.h"

class FeaturedMinimapWidget;
class QTextCursor;

class TextViewPanel4Feature : public TextViewPanelBase {
    Q_OBJECT
public:
    static constexpr int kLinesPerStep = 500;
    // A file up to this size goes in whole with the first step.
    static constexpr qint64 kWholeFirstStepBytes = 64 * 1024;
    static constexpr int kInsertPiece = 10000;
    // A step's text buffer never reserves more than this many characters, whatever the line limit.
    static constexpr qint64 kMaxStepReserve = qint64(16) << 20;

    explicit TextViewPanel4Feature(QWidget* parent = nullptr);
    ~TextViewPanel4Feature() override;

    qint64 charCount() const override { return m_charsLoaded; }
    QWidget* viewport() override { return &m_viewport; }

    // One reading step; the viewer calls it once after the host has shown it, every further step schedules itself.
    void readingFile();
    // Replaces the whole document (formatted code, or an error text); the line index follows the new text.
    void resetText(const QString& text);
    void scrollToTop();
    bool hasTruncatedLines() const { return m_viewport.hasTruncatedLines(); }

    FeaturedViewport* featuredViewport() { return &m_viewport; }
    FeaturedSidebar* sidebar() { return &m_sidebar; }
    FeaturedMinimapWidget* minimap() const { return m_minimap; }
    quint64 linesRead() const { return m_linesRead; }

    // Characters to reserve for one step's text: room for 500 lines of `limit` characters, but never more than the
    // step's bytes can decode to (plus the break of a cut line), nor more than kMaxStepReserve.
    static qint64 stepReserve(qint64 limit, qint64 stepBytes);
    // Percentage of lines read, 0 to 100, without overflow for any count.
    static int progressPercent(quint64 linesRead, quint64 lineCount);
    // Piece boundaries never split a CR LF pair (it would become two lines) or a surrogate pair.
    static qsizetype pieceEnd(const QString& text, qsizetype start, qsizetype pieceSize);
    // Applies the layouts waiting under `top` now (outer ones first), instead of after the paint queued before them.
    static void activateLayouts(QWidget* top);

signals:
    void sigFullyLoaded();
    void sigLoadProgress(int percent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void initUI() override;
    void onFileMapped() override;
    void onMinimapVisibleChanged() override { refreshMinimap(); }
    void onDPRChanged() override;
    void onFontChanged() override;
    void onThemeChanged() override;
    void onLineNumVisibleChanged() override;
    void onShowWhitespaceChanged() override;

private:
    void refreshMinimap();
    // The minimap as for text that is complete (`textComplete`) or not; fitted to its width when first made.
    void placeMinimap(bool textComplete);
    void updateSidebarBlocks();
    void onFullyLoaded();
    void insertTextInPieces(QTextCursor& cursor, const QString& text);
    bool showsScrollBarBefore(quint64 stepLines, const QString& text);
    void rebuildLineOffsets(const QString& text);

    qint64 m_charsLoaded = 0;
    FeaturedSidebar m_sidebar;
    FeaturedViewport m_viewport;
    FeaturedMinimapWidget* m_minimap = nullptr;
    quint64 m_linesRead = 0;
    bool m_closing = false;
    bool m_stepRunning = false;
    bool m_clustersCut = false; // the user was told
};
