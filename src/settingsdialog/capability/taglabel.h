#pragma once
// A rounded chip with a short text (a file format, a switched-off type). A removable chip shows a remove glyph
// instead of its text while the pointer is over it, and a left click on it asks for its removal.

#include "uikit/widgets/themedpainting.h"

#include <QColor>
#include <QLabel>

class QPainter;

// The three colours both chip kinds paint with: fixed ones on the light theme, theme colours on any other.
struct ChipColors {
    QColor background;
    QColor border;
    QColor text;
};
ChipColors chipColors(int theme);
// Fills `widget`'s chip with its background and draws its border, leaving `p` antialiased for the content.
void paintChip(QPainter& p, const QWidget* widget, double radius, const ChipColors& colors);

class TagLabel : public ThemedPainting<QLabel> {
    Q_OBJECT
public:
    TagLabel(const QString& text, double dpr, int theme, QWidget* parent = nullptr);

    void setRemovable(bool removable);
    void setRemoveToolTip(const QString& text);
    void setTextVisible(bool visible);
    bool isRemovable() const { return m_removable; }
    bool isHovered() const { return m_hovered; }
    bool isTextVisible() const { return m_textVisible; }
    QString removeToolTip() const { return m_removeToolTip; }

    QSize sizeHint() const override;

signals:
    void sigRemoveClicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_removeToolTip;
    bool m_removable = false;
    bool m_hovered = false;
    bool m_textVisible = true;
};
