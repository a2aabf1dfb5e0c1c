/*
 * Declares the row as a leaf of the inspector's node tree: containers pass scale, alternate text
 * and fold state down to it, and it reports copies and fold changes back through signals. The key
 * width comes from outside, so that rows of different cards can line up.
 */
#pragma once
// One key/value line of a card: label in the shared key column, the value wrapped to the width and folded to three
// lines until clicked, a copy chip on hover.

#include "viewers/unknown/core/inspectordocument.h"
#include "viewers/unknown/inspectornode.h"

#include <QImage>
#include <QStringList>

class CopyChip;

class InspectorRow : public InspectorNode {
    Q_OBJECT
public:
    InspectorRow(const inspector::Row& row, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setKeyWidth(int width);
    int keyWidth() const { return m_keyWidth; }
    void setExpanded(bool on);
    bool isExpanded() const { return m_expanded; }
    // The lines after wrapping, including those the fold hides.
    QStringList laidOutLines() const { return m_laidOut; }
    QString currentText() const;
    CopyChip* copyChip() const { return m_chip; }

    void updateDPR(double dpr) override;
    QString nodeKey() const override { return m_id; }
    void setAltTextEnabled(bool on) override;
    // A row adds itself, which lets containers build one flat list by passing the same list down.
    void collectRows(QList<InspectorRow*>& rows) override { rows.append(this); }
    void saveUiState(QHash<QString, QVariant>& state) override;
    void restoreUiState(const QHash<QString, QVariant>& state) override;

    QSize sizeHint() const override;
    // Equal to the size hint, so a layout does not squeeze the row below its visible lines.
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QStringList splitLines(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QStringList& currentLines() const;
    int gap() const { return int(5 * m_dpr); }
    int pictureSize() const;
    int valueWidth() const;
    void rewrap();
    void updateHeight();
    void refreshToolTip();
    void placeChip();

    QStringList m_valueLines;
    // Empty when the row has no exact value; the alternate text then falls back to m_valueLines.
    QStringList m_exactLines;
    // Initialised from m_valueLines in the constructor, so it must stay declared after it.
    QStringList m_laidOut;
    int m_keyWidth = 0;
    int m_leftInset = 0;
    bool m_alternate = false;
    bool m_hovered = false;
    bool m_expanded = false;
    CopyChip* m_chip = nullptr;
    double m_dpr = 1.0;
    QString m_id;
    QString m_label;
    QImage m_image;
};
