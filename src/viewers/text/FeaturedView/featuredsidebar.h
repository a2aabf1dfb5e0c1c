#pragma once
// The strip left of the featured editor: the numbers of the visible lines and, when the document folds, a column
// of fold markers. It draws what the panel hands it and reports clicks: on a number to select that line, on a
// marker to open or close the fold.

#include "viewers/text/linenumberpainter.h"
#include "viewers/text/textsidebarbase.h"

#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QTextBlock>

#include <optional>

class TextViewPanelBase;

class FeaturedSidebar : public TextSidebarBase {
    Q_OBJECT
public:
    explicit FeaturedSidebar(TextViewPanelBase* panel);
    ~FeaturedSidebar() override;

    // geometries: the viewport rectangle of each visible block; folds: for each of them that starts a region,
    // whether its fold is closed.
    void setPaintData(QMap<QTextBlock, QRectF> geometries, QMap<QTextBlock, bool> folds, int currentBlockNumber);
    // The caller then calls updateWidth.
    void setFoldEnabled(bool enabled) { m_foldEnabled = enabled; }
    bool foldEnabled() const { return m_foldEnabled; }

    double sidebarWidth() const override;
    double foldMarkerWidth() const;

    const QMap<QTextBlock, QRectF>& geometries() const { return m_geometries; }
    const QMap<QTextBlock, bool>& folds() const { return m_folds; }
    int currentBlockNumber() const { return m_currentBlockNumber; }
    bool isHovered() const { return m_hovered; }

signals:
    void sigLnClicked(const QTextBlock& block);
    void sigMarkerClicked(const QTextBlock& block);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QMap<QTextBlock, QRectF> m_geometries;
    QMap<QTextBlock, bool> m_folds;
    int m_currentBlockNumber = 0;
    bool m_foldEnabled = false;
    bool m_hovered = false;
    QPointF m_mousePos; // last position reported by an enter or move event, in sidebar coordinates
    std::optional<glim_text::LineNumberPainter> m_numberPainter; // made for the number font of the last paint
};
