#pragma once
// The strip right of the featured editor: a miniature of the text around the visible part, each non-blank
// character a small cell in its highlighting colour and each visual line a row, with a translucent box over the
// visible lines and a bar on the caret's line. Clicks and drags scroll the editor; the wheel scrolls the text. The
// miniature is cached and redrawn only when the text, folds, wrap, scroll position, size or colours change.

#include "viewers/text/minimaphoverfade.h"

#include <QBasicTimer>
#include <QColor>
#include <QPixmap>
#include <QTextBlock>
#include <QTimer>
#include <QWidget>

class QPlainTextEdit;
class QTextDocument;

class FeaturedMinimapWidget : public QWidget {
    Q_OBJECT
public:
    // What the last drawing of the miniature found.
    struct PaintEventData {
        bool wrap = false;      // the editor wraps lines
        qreal visibleLines = 0; // editor height / its line spacing
        qreal linePitch = 0;    // distance between two rows
        QTextBlock firstBlock;  // the block whose rows start the picture
        qreal startY = 0;       // y of its first row, 0 or negative
        QTextBlock endBlock;    // where drawing stopped; invalid at the document's end
    };

    FeaturedMinimapWidget(QPlainTextEdit* viewport, qreal dpr, qreal scale, QWidget* parent);
    ~FeaturedMinimapWidget() override;

    void setAppearance(int sidebarWidth, qreal dpr, bool dark, const QColor& text, const QColor& background,
                       const QColor& currentLine);
    void scheduleRefresh();
    void updateWidth(qreal dpr);
    void paintEvent4Doc(QPainter& painter, PaintEventData& data) const;

    const PaintEventData& paintData() const { return m_paintData; }
    qreal cellWidth() const { return m_cellWidth; }
    qreal cellHeight() const { return m_cellHeight; }
    qreal hoverOpacity() const { return m_hoverFade.level(); }
    QColor overlayColor() const { return m_overlayColor; }
    QColor currentLineColor() const { return m_currentLineColor; }
    bool isDirty() const { return m_dirty; }
    // Alpha of the visible-lines box now: 38 at rest, 77 fully hovered.
    int overlayAlpha() const;
    // Where the visible-lines box and the caret bar go after the last drawing; null when they are not drawn.
    QRectF visibleBoxRect() const;
    QRectF caretBarRect() const;

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal m_cellHeight;
    qreal m_cellWidth;
    qreal m_rowGap;
    int m_sidebarWidth = 0;
    bool m_widthDirty = false;
    QColor m_backgroundColor{Qt::transparent};
    QColor m_currentLineColor{Qt::transparent};
    QColor m_overlayColor{Qt::transparent};
    QColor m_textColor{"gray"};
    QTimer m_refreshTimer;
    QPlainTextEdit* m_viewport;
    QTextDocument* m_document;
    qreal m_scale;
    QPixmap m_picture;
    PaintEventData m_paintData;
    bool m_dirty = true;
    glim_text::MinimapHoverFade m_hoverFade;
};
