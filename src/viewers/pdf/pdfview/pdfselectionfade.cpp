/*
 * Times the fade with a repeating timer for repaints and a clock from which progress is computed,
 * so late ticks don't slow it.
 */
#include "viewers/pdf/pdfview/pdfselectionfade.h"

#include <cmath>

namespace {

constexpr int kSelectionFadeMs = 200;

} // namespace

PdfSelectionFade::PdfSelectionFade(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &PdfSelectionFade::onTick);
}

void PdfSelectionFade::start()
{
    m_clock.restart();
    m_timer.start();
}

void PdfSelectionFade::onTick()
{
    // The tick still goes out after stopping, so the last repaint sees the full width.
    if (m_clock.elapsed() >= kSelectionFadeMs)
        m_timer.stop();
    emit sigTick();
}

double PdfSelectionFade::progress() const
{
    if (!m_clock.isValid())
        return 1.0;
    const double x = m_clock.elapsed() / double(kSelectionFadeMs);
    if (x >= 1)
        return 1.0;
    // Halfway, at 100 ms, this gives 0.3 + 0.7 * 0.875 = 0.9125.
    return 0.3 + 0.7 * (1 - std::pow(1 - x, 3));
}
