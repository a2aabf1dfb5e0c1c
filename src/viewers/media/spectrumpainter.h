#pragma once
// Draws the spectrum visualiser from the band model in one of its four styles: mirrored bars, symmetric bars, a
// spectrum curve and a liquid wave. The phase keeps the reflections and the wave moving while the levels hold still.

#include <QRect>
#include <QtGlobal>

class QPainter;
class SpectrumBands;

class SpectrumPainter {
public:
    explicit SpectrumPainter(const SpectrumBands& bands) : m_bands(bands) {}

    quint8 style() const { return m_style; }
    void setStyle(quint8 style) { m_style = style; }
    // The mirrored bars and the liquid wave move with the phase, so they repaint on every tick while playing.
    bool movesWithPhase() const { return m_style == 0 || m_style == 3; }
    void advancePhase(double dt) { m_phase += dt; }
    void draw(QPainter* painter, const QRect& rect, double dpr) const;

private:
    void drawMirroredBars(QPainter* painter, const QRect& rect, double dpr) const;
    void drawSymmetricBars(QPainter* painter, const QRect& rect, double dpr) const;
    void drawSpectrumCurve(QPainter* painter, const QRect& rect, double dpr) const;
    void drawLiquidWave(QPainter* painter, const QRect& rect, double dpr) const;

    const SpectrumBands& m_bands;
    quint8 m_style = 0;
    double m_phase = 0;
};
