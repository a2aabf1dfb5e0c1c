#include "viewers/text/linenumberpainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QVarLengthArray>

namespace glim_text {

LineNumberPainter::LineNumberPainter(const QFont& font) : m_font(font)
{
    // An eleventh digit gives the tenth its advance. Digits side by side take their plain advances (a font that
    // kerned or joined them would not give one glyph each at these positions, and is left to drawText).
    QTextLayout layout(QStringLiteral("01234567890"), font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return;
    const QList<quint32> glyphs = runs.front().glyphIndexes();
    const QList<QPointF> positions = runs.front().positions();
    if (glyphs.size() != 11 || positions.size() != 11 || glyphs[10] != glyphs[0])
        return;
    for (int d = 0; d < 10; ++d) {
        m_glyph[d] = glyphs[d];
        m_advance[d] = positions[d + 1].x() - positions[d].x();
        if (positions[d].y() != positions[0].y() || m_advance[d] <= 0)
            return;
    }
    // Each digit's advance alone, from the font's metrics (no shaping): a font whose digits move with their
    // neighbours (kerning, contextual forms) is left to drawText.
    const QFontMetricsF metrics(font);
    for (int d = 0; d < 10; ++d) {
        if (metrics.horizontalAdvance(QChar(u'0' + d)) != m_advance[d])
            return;
    }
    m_digits = runs.front();
    m_ascent = line.ascent();
    // The line's own height, not QTextLine::height(), which rounds it up: drawText centres the unrounded box.
    m_height = line.ascent() + line.descent();
    m_ready = true;
}

void LineNumberPainter::draw(QPainter& painter, const QRectF& rect, qint64 number) const
{
    const QString text = QString::number(number);
    if (!m_ready || number < 0) {
        painter.setFont(m_font);
        painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, text);
        return;
    }
    QVarLengthArray<quint32, 20> glyphs;
    QVarLengthArray<QPointF, 20> positions;
    qreal x = 0;
    for (const QChar c : text) {
        const int d = c.unicode() - u'0';
        glyphs.append(m_glyph[d]);
        positions.append(QPointF(x, 0));
        x += m_advance[d];
    }
    // Outside its rectangle drawText would clip: left to it.
    if (x > rect.width() || m_height > rect.height()) {
        painter.setFont(m_font);
        painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, text);
        return;
    }
    // Where drawText puts a single line: its right edge on the rectangle's, its box centred without rounding.
    const QPointF origin(rect.x() + rect.width() - x, rect.y() + (rect.height() - m_height) / 2 + m_ascent);
    QGlyphRun run = m_digits;
    run.setGlyphIndexes(QList<quint32>(glyphs.cbegin(), glyphs.cend()));
    run.setPositions(QList<QPointF>(positions.cbegin(), positions.cend()));
    painter.drawGlyphRun(origin, run);
}

} // namespace glim_text
