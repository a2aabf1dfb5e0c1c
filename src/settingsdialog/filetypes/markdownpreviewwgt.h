#pragma once
// A theme swatch: a rounded rectangle in the theme's background with "AaBbCc" in its text colour, fading over
// 300 ms to new colours while it is on screen.

#include <QColor>
#include <QWidget>

class QVariantAnimation;

class MarkdownPreviewWgt : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownPreviewWgt(QWidget* parent = nullptr);

    void setColors(const QColor& background, const QColor& text);
    void applyColors(const QColor& background, const QColor& text);
    void setBorderColor(const QColor& color);
    void updateDPR(double ratio);

    QColor shownBackground() const { return m_background; }
    QColor shownText() const { return m_text; }
    QColor borderColor() const { return m_border; }
    bool isFading() const;

    static QColor interpolateColor(const QColor& from, const QColor& to, double t);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_dpr = 1.0;
    QColor m_border;
    QColor m_background = Qt::white, m_text = Qt::black;
    QColor m_startBackground = Qt::white, m_startText = Qt::black;
    QColor m_targetBackground = Qt::white, m_targetText = Qt::black;
    QVariantAnimation* m_animation;
};
