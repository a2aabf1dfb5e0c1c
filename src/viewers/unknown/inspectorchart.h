/*
 * Keeps its own copies of caption and picture, and overrides the size methods so that a parent
 * layout can ask for the height at a given width. The row and state hooks are empty, as a chart
 * contributes no rows and has no state to save.
 */
#pragma once
// A picture under a one-line caption, scaled to the card's width; its height follows the width.

#include "viewers/unknown/core/inspectordocument.h"
#include "viewers/unknown/inspectornode.h"

class QLabel;

class InspectorChart : public InspectorNode {
    Q_OBJECT
public:
    InspectorChart(const inspector::Chart& chart, QWidget* parent = nullptr);

    void layoutCaption();
    int captionHeight() const;
    QLabel* captionLabel() const { return m_label; }

    void updateDPR(double dpr) override;
    QString nodeKey() const override { return m_id; }
    int contentWidthHint() const override;
    void setAltTextEnabled(bool) override {}
    void collectRows(QList<InspectorRow*>&) override {}
    void saveUiState(QHash<QString, QVariant>&) override {}
    void restoreUiState(const QHash<QString, QVariant>&) override {}

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Clamped at 0: a width of 8 with an inset of 12 gives 0, not -4.
    int availableWidth(int w) const { return qMax(0, w - m_leftInset); }

    QLabel* m_label = nullptr;
    QString m_id;
    // The full caption; the label may show an elided form of it.
    QString m_caption;
    QImage m_picture;
    int m_leftInset = 0;
    double m_dpr = 1.0;
};
