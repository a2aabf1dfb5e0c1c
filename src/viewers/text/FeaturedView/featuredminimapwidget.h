#pragma once
// The strip right of the featured editor: a miniature of the text around the visible part, each non-blank
// character a small cell in its highlighting colour and each visual line a row, with a translucent box over the
// visible lines and a bar on the caret's line. Clicks and drags scroll the editor; the wheel scrolls the text. The
// miniature is cached and redrawn only when the text, folds, wrap, scroll position, size or colours change.

#include "viewers/text/minimapwidgetbase.h"

#include <QColor>
#include <QTextBlock>

class QPlainTextEdit;
class QScrollBar;
class QTextDocument;

class FeaturedMinimapWidget : public glim_text::MinimapWidgetBase {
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

    void setAppearance(int sidebarWidth, qreal dpr, bool dark, const QColor& text, const QColor& background,
                       const QColor& currentLine);
    void paintEvent4Doc(QPainter& painter, PaintEventData& data) const;

    const PaintEventData& paintData() const { return m_paintData; }
    qreal hoverOpacity() const { return hoverLevel(); }
    QColor overlayColor() const { return bandColor(); }
    QColor currentLineColor() const { return m_currentLineColor; }
    bool isDirty() const { return isPictureStale(); }
    int overlayAlpha() const { return bandAlpha(); }
    // Where the visible-lines box and the caret bar go after the last drawing; null when they are not drawn.
    QRectF visibleBoxRect() const;
    QRectF caretBarRect() const;

protected:
    void renderPicture(QPainter& painter) override;
    void paintOverlay(QPainter& painter) override;
    QScrollBar* textScrollBar() const override;
    bool canScroll() const override;
    QWidget* wheelTarget() const override;
    double textCharWidth() const override;
    int textScrollBarWidth() const override;
    void logWidthChange(int oldWidth, int newWidth, double dpr, int scrollBarWidth, double charWidth) const override;

private:
    class BlockRows;

    QColor m_currentLineColor{Qt::transparent};
    QColor m_textColor{"gray"};
    QPlainTextEdit* m_viewport;
    QTextDocument* m_document;
    PaintEventData m_paintData;
};
