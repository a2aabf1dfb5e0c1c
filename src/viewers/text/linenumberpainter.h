#pragma once
// Line numbers drawn right-aligned and vertically centred in their rows, the same pixels as
// QPainter::drawText(rect, Qt::AlignRight | Qt::AlignVCenter, number), without laying out and shaping each number:
// the ten digits are shaped once for the font and each number is drawn as a run of their glyphs.

#include <QFont>
#include <QGlyphRun>
#include <QRectF>

class QPainter;

namespace glim_text {

class LineNumberPainter {
public:
    explicit LineNumberPainter(const QFont& font);

    // Draws `number` (at least 0) as drawText would; falls back to drawText itself where the run could differ
    // (a font whose digits are not single glyphs, a number that does not fit its rectangle).
    void draw(QPainter& painter, const QRectF& rect, qint64 number) const;
    QFont font() const { return m_font; }
    // Whether the digits could be shaped once (else every number goes through drawText).
    bool usesGlyphRuns() const { return m_ready; }

private:
    QFont m_font;
    QGlyphRun m_digits; // "0123456789": glyphs and font
    quint32 m_glyph[10] = {};
    qreal m_advance[10] = {};
    qreal m_ascent = 0;
    qreal m_height = 0;
    bool m_ready = false;
};

} // namespace glim_text
