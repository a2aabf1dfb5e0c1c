/*
 * Paints an audio file's cover over a blurred backdrop, or a note card where there is no cover,
 * together with a spectrum strip driven by a VisualizerState. computeAudioLayout() gives the
 * areas, relayout() applies them, and rebuildBackdrop() keeps the background as a pixmap so that a
 * spectrum frame need not compute it again. A 16 ms timer advances the bands and asks for a
 * repaint when something moved. Playing, showing and incoming audio start it, and it stops itself
 * once the bars have come to rest.
 */
#include "viewers/media/audiocanvas.h"

#include "uikit/themes/apptheme.h"
#include "viewers/media/medialog.h"
#include "viewers/media/musicnotecard.h"
#include "viewers/media/qmdkplayer.h"
#include "viewers/media/visualizerstate.h"
#include "viewers/picture/wheelscroll.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

// ---- pure helpers ------------------------------------------------------------------------------------------------

AudioLayout computeAudioLayout(quint8 mode, int width, int height)
{
    const int W = std::max(0, width);
    const int H = std::max(0, height);
    AudioLayout l;
    switch (mode) {
    case 0: {
        // At 800 x 600 the square is 600 wide and starts at x = 100, y = 0.
        const int s = std::min(W, H);
        l.cover = QRect((W - s) / 2, (H - s) / 2, s, s);
        break;
    }
    case 1: {
        // 48 pixels are kept for the strip under the cover. The base size of 520 x 568 gives a 520
        // square at the top and the strip from y = 520; a height of 48 or less leaves no cover.
        const int s = std::min(W, std::max(0, H - 48));
        const int y = std::max(0, (H - s - 48) / 2);
        l.cover = QRect((W - s) / 2, y, s, s);
        l.visualizer = QRect(l.cover.x(), y + s, s, std::min(48, H));
        break;
    }
    case 2: {
        // 640 x 360 gives a strip of 608 x 160 at (16, 100). The lower bound of 1 keeps the
        // rectangle valid in a tiny widget.
        const int w = std::max(1, W - 32);
        const int h = std::max(1, std::min(160, H - 32));
        l.visualizer = QRect((W - w) / 2, (H - h) / 2, w, h);
        break;
    }
    default:
        break;
    }
    return l;
}

QSize audioBaseSize(quint8 mode)
{
    if (mode == 1)
        return QSize(520, 568);
    if (mode == 2)
        return QSize(640, 360);
    return QSize(520, 520);
}

QRectF fitCoverRect(const QSize& size, const QRect& area, double dpr)
{
    if (size.isEmpty() || area.isEmpty())
        return QRectF();
    // The size is in device pixels and the area in logical ones: 1000 pixels at a ratio of 2 take
    // 500. A ratio below 1 is taken as 1.
    const double d = std::max(1.0, dpr);
    const double w = size.width() / d;
    const double h = size.height() / d;
    if (w <= 0 || h <= 0)
        return QRectF();
    const double k = std::min({1.0, area.width() / w, area.width() / h});
    // Rounds to whole device pixels so that edges stay sharp: at a ratio of 2, 10.3 becomes 10.5.
    auto snap = [d](double v) { return std::round(v * d) / d; };
    const double x = area.x() + (area.width() - w * k) / 2;
    const double y = area.y() + (area.width() - h * k) / 2;
    const QRectF r(snap(x), snap(y), snap(w * k), snap(h * k));
    return r.intersected(QRectF(area));
}

void boxBlur(QImage& image, int radius)
{
    // Other formats are left untouched, since the loops below read and write raw QRgb values.
    if (radius <= 0 || image.format() != QImage::Format_ARGB32)
        return;
    const int w = image.width();
    const int h = image.height();
    const int span = 2 * radius + 1;
    // Three box passes come close to a Gaussian blur. Each does rows, then columns, and reads from
    // a copy so that pixels already averaged do not feed into their neighbours.
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            const QImage src = image.copy();
            for (int y = 0; y < h; ++y) {
                auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < w; ++x) {
                    int a = 0, r = 0, g = 0, b = 0;
                    for (int k = -radius; k <= radius; ++k) {
                        // Past the border the edge pixel is repeated, so the sum always has `span`
                        // samples, 9 for a radius of 4, and edges do not darken.
                        const int sx = dir == 0 ? std::clamp(x + k, 0, w - 1) : x;
                        const int sy = dir == 1 ? std::clamp(y + k, 0, h - 1) : y;
                        const QRgb p = reinterpret_cast<const QRgb*>(src.constScanLine(sy))[sx];
                        a += qAlpha(p);
                        r += qRed(p);
                        g += qGreen(p);
                        b += qBlue(p);
                    }
                    out[x] = qRgba(r / span, g / span, b / span, a / span);
                }
            }
        }
    }
}

// ---- construction ------------------------------------------------------------------------------------------------

AudioCanvas::AudioCanvas(QWidget* parent) : QWidget(parent), m_card(new MusicNoteCard(this))
{
    setAutoFillBackground(false);
    // Qt no longer clears the widget before painting, so paintEvent() has to cover the whole
    // exposed area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_card->setAlignment(Qt::AlignCenter);
    m_card->updateDPR(1.0);
    m_card->updateTheme(0);
    static const char32_t glyphs[] = {0xE806, 0xE938, 0xE939};
    // Picked at random once per canvas.
    const char32_t glyph = glyphs[QRandomGenerator::global()->bounded(3)];
    m_card->setText(QString::fromUcs4(&glyph, 1));
    m_backdropTimer.setSingleShot(true);
    m_backdropTimer.setInterval(30);
    connect(&m_backdropTimer, &QTimer::timeout, this, &AudioCanvas::rebuildBackdrop);
    m_animationTimer.setInterval(16);
    connect(&m_animationTimer, &QTimer::timeout, this, &AudioCanvas::onAnimationTick);
}

AudioCanvas::~AudioCanvas()
{
    // The state is shared and may live on, so its callback into this canvas is taken back.
    if (m_state)
        m_state->setOnAudioActive({});
}

// ---- public operations -------------------------------------------------------------------------------------------

void AudioCanvas::setViewMode(quint8 mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    relayout();
    rebuildBackdrop();
    // Mode 0 has no visualizer area, so the timer would run for nothing.
    if (mode == 0)
        stopAnimation();
    else if (shouldAnimate())
        startAnimation();
    update();
}

void AudioCanvas::setVisualStyle(quint8 style)
{
    if (style == m_spectrum.style())
        return;
    m_spectrum.setStyle(style);
    update();
}

void AudioCanvas::clearCover()
{
    m_cover = QImage();
    m_backdropSource = QImage();
    m_coverSourceSize = QSize();
    relayout();
    rebuildBackdrop();
    update();
}

void AudioCanvas::setCoverData(const QByteArray& data)
{
    if (data.isEmpty()) {
        clearCover();
        return;
    }
    int limit = 1024;
    // The longer screen side in device pixels, held between 1024 and 4096: 1920 at a ratio of 1
    // gives 1920, 3840 at 2 gives 4096.
    if (QScreen* s = screen()) {
        const QSize ss = s->size();
        limit = std::min(4096, std::max(1024, int(std::max(ss.width(), ss.height()) * m_dpr)));
    }
    QByteArray copy = data;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) {
        qCDebug(lcMedia) << "[media]"
                         << "cover buffer open failed";
        clearCover();
        return;
    }
    QImageReader reader(&buffer);
    // The scaled size is set before read(), so that formats able to do so decode straight to it.
    // Where the size is not known beforehand, the decoded image is scaled below instead.
    const QSize readerSize = reader.size();
    if (readerSize.isValid() && (readerSize.width() > limit || readerSize.height() > limit))
        reader.setScaledSize(readerSize.scaled(limit, limit, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcMedia) << "[media]"
                         << "cover decode failed";
        clearCover();
        return;
    }
    if (image.width() > limit || image.height() > limit)
        image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_cover = image;
    // The backdrop needs only a small square, as it is blurred and stretched anyway: 1920 x 1080
    // shrinks to about 170 x 96, of which the middle 96 columns are kept.
    QImage back = image.scaled(96, 96, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (back.size() != QSize(96, 96))
        back = back.copy((back.width() - 96) / 2, (back.height() - 96) / 2, 96, 96);
    // boxBlur() does nothing on any other format.
    back = back.convertToFormat(QImage::Format_ARGB32);
    boxBlur(back, 4);
    m_backdropSource = back;
    // The size before any shrinking, so that drawCover() fits the cover by its real resolution and
    // not by the decode limit.
    m_coverSourceSize = readerSize.isValid() ? readerSize : image.size();
    relayout();
    rebuildBackdrop();
    update();
}

void AudioCanvas::setVisualizerState(std::shared_ptr<glim_media::VisualizerState> state)
{
    m_bands.resetStall();
    // The old state has to let go before it is replaced, or it could go on waking this canvas.
    if (m_state)
        m_state->setOnAudioActive({});
    m_state = std::move(state);
    if (m_state) {
        QPointer<AudioCanvas> self(this);
        m_state->setOnAudioActive([self] {
            if (!self)
                return;
            // A timer may only be started from its own thread, so the start is queued to the
            // canvas's thread, whichever thread reports the audio.
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self)
                        self->startAnimation();
                },
                Qt::QueuedConnection);
        });
        startAnimation();
    } else {
        stopAnimation();
    }
}

void AudioCanvas::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    // Pausing does not stop the timer here: onAnimationTick() goes on until the display is quiet
    // and then stops it.
    if (playing)
        startAnimation();
}

void AudioCanvas::setPlayer(QMDKPlayer* player)
{
    m_player = player;
}

void AudioCanvas::setNoteAnimating(bool on)
{
    if (on)
        m_card->startAnimation();
    else
        m_card->stopAnimation();
}

void AudioCanvas::updateDPR(double ratio)
{
    const double d = std::max(1.0, ratio);
    if (qFuzzyCompare(m_dpr, d))
        return;
    m_dpr = d;
    m_card->updateDPR(d);
    relayout();
    rebuildBackdrop();
}

void AudioCanvas::updateTheme(int theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    m_card->updateTheme(theme);
    rebuildBackdrop();
    update();
}

QSize AudioCanvas::preferredSize() const
{
    const QSize b = audioBaseSize(m_viewMode);
    const double d = std::max(1.0, m_dpr);
    // In device pixels: 520 x 568 at a ratio of 1.5 gives 780 x 852.
    return QSize(int(std::lround(b.width() * d)), int(std::lround(b.height() * d)));
}

// ---- layout ------------------------------------------------------------------------------------------------------

void AudioCanvas::relayout()
{
    const AudioLayout l = computeAudioLayout(m_viewMode, width(), height());
    m_coverArea = l.cover;
    m_visualizerRect = l.visualizer;
    // The card stands in only while there is no cover, and is centred on the cover's area.
    const bool showCard = m_coverArea.isValid() && !m_coverArea.isEmpty() && m_cover.isNull() && m_viewMode != 2;
    m_card->setVisible(showCard);
    if (showCard) {
        const QPoint c = m_coverArea.center();
        m_card->move(c.x() - m_card->width() / 2, c.y() - m_card->height() / 2);
    }
    // One band per logical pixel of the strip's width, none without a strip.
    m_bands.setBandCount(m_visualizerRect.isValid() ? m_visualizerRect.width() : 0);
}

// ---- backdrop ----------------------------------------------------------------------------------------------------

void AudioCanvas::scheduleBackdropRebuild()
{
    // A running wait is not restarted, so a long resize drag still renews the backdrop about every
    // 30 ms instead of only at its end.
    if (m_backdropPending)
        return;
    m_backdropPending = true;
    m_backdropTimer.start();
}

void AudioCanvas::rebuildBackdrop()
{
    // Cleared before the early return: a flag left set at an empty size would block every later
    // scheduleBackdropRebuild().
    m_backdropTimer.stop();
    m_backdropPending = false;
    const QSize s = size();
    if (s.isEmpty())
        return;
    const double d = std::max(1.0, m_dpr);
    QPixmap pm(int(std::lround(s.width() * d)), int(std::lround(s.height() * d)));
    pm.setDevicePixelRatio(d);
    const QColor bg = app_theme::getColor(2);
    pm.fill(bg);
    if (m_viewMode != 2 && !m_cover.isNull() && !m_backdropSource.isNull()) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect r(0, 0, s.width(), s.height());
        p.drawImage(r, m_backdropSource);
        QLinearGradient g(0, 0, 0, s.height());
        // The veil gets denser downwards: the theme's own colour over a light background, black
        // over a dark one.
        if (bg.lightnessF() > 0.5) {
            QColor c = bg;
            c.setAlpha(100);
            g.setColorAt(0, c);
            c.setAlpha(140);
            g.setColorAt(0.5, c);
            c.setAlpha(200);
            g.setColorAt(1, c);
        } else {
            g.setColorAt(0, QColor(0, 0, 0, 60));
            g.setColorAt(0.5, QColor(0, 0, 0, 80));
            g.setColorAt(1, QColor(0, 0, 0, 140));
        }
        p.fillRect(r, g);
    }
    m_backdrop = pm;
    m_backdropSize = s;
    update();
}

// ---- painting ----------------------------------------------------------------------------------------------------

void AudioCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect r = event->rect();
    if (m_backdrop.isNull()) {
        p.fillRect(r, app_theme::getColor(2));
    } else if (m_backdropSize == size()) {
        // The pixmap is in device pixels, so the exposed part is scaled to match: left 10 and
        // width 20 at a ratio of 1.5 read from 15, width 30.
        const double pr = m_backdrop.devicePixelRatio();
        const QRect src(int(std::lround(r.left() * pr)), int(std::lround(r.top() * pr)),
                        int(std::lround(r.width() * pr)), int(std::lround(r.height() * pr)));
        p.drawPixmap(QRectF(r), m_backdrop, QRectF(src));
    } else {
        // Between a resize and the rebuild the old pixmap is stretched to fill the widget.
        p.drawPixmap(rect(), m_backdrop);
    }
    drawCover(&p, r);
    if (m_visualizerRect.isValid() && m_visualizerRect.intersects(r))
        drawVisualizer(&p, m_visualizerRect);
}

void AudioCanvas::drawCover(QPainter* painter, const QRect& exposed)
{
    if (m_viewMode == 2 || m_cover.isNull())
        return;
    const QSize size = m_coverSourceSize.isValid() ? m_coverSourceSize : m_cover.size();
    const QRectF cr = fitCoverRect(size, m_coverArea, m_dpr);
    if (cr.isEmpty() || !cr.intersects(QRectF(exposed)))
        return;
    // The clip must not reach the visualizer, which is painted next with the same painter.
    painter->save();
    QPainterPath clip;
    clip.addRoundedRect(cr, 4, 4);
    painter->setClipPath(clip, Qt::IntersectClip);
    painter->drawImage(cr, m_cover);
    painter->setBrush(Qt::NoBrush);
    QColor fg = app_theme::getColor(3);
    fg.setAlpha(25);
    QPen pen(fg, 1);
    pen.setCosmetic(true);
    painter->setPen(pen);
    // The cosmetic pen is one device pixel wide and centred on its path, so moving the path half a
    // pixel inwards (0.25 at a ratio of 2) keeps the line inside the clip.
    const double h = 0.5 / std::max(1.0, m_dpr);
    painter->drawRoundedRect(cr.adjusted(h, h, -h, -h), 4, 4);
    painter->restore();
}

// ---- animation ---------------------------------------------------------------------------------------------------

bool AudioCanvas::shouldAnimate() const
{
    if (m_viewMode == 0)
        return false;
    // After a pause the bars may still be falling, so only a quiet display ends the animation.
    if (!m_playing && isQuiet())
        return false;
    return true;
}

void AudioCanvas::startAnimation()
{
    if (!m_state || m_viewMode == 0 || !isVisible())
        return;
    m_bands.resetStall();
    updateTickInterval();
    if (!m_animationTimer.isActive()) {
        // The clock restarts with the timer, so that idle time is not taken for one long frame.
        m_frameClock.restart();
        m_animationTimer.start();
    }
}

void AudioCanvas::stopAnimation()
{
    if (m_animationTimer.isActive())
        m_animationTimer.stop();
}

bool AudioCanvas::isWindowMinimized() const
{
    const QWidget* w = window();
    return w && (w->windowState() & Qt::WindowMinimized);
}

void AudioCanvas::updateTickInterval()
{
    // While minimized, the timer only has to notice that the window is back.
    const int interval = isWindowMinimized() ? 250 : 16;
    if (m_animationTimer.interval() != interval)
        m_animationTimer.setInterval(interval);
}

bool AudioCanvas::isAudible() const
{
    if (!m_player)
        return true;
    return !m_player->isMuted() && m_player->volume() > 0.0f;
}

void AudioCanvas::onAnimationTick()
{
    if (!m_state || !isVisible()) {
        stopAnimation();
        return;
    }
    updateTickInterval();
    if (isWindowMinimized()) {
        m_frameClock.restart();
        return;
    }
    // Holds one step between 1 and 100 ms: after a hitch of 500 ms the bars move as if 100 had
    // passed, and a zero interval still counts.
    const double dt = std::clamp(double(m_frameClock.restart()) / 1000.0, 0.001, 0.1);
    m_spectrum.advancePhase(dt);
    // Judged before updateTargets(), which is told of a stall together with pausing and muting.
    const bool stalled = m_bands.trackStall(qint64(m_state->pushCount()), dt);
    m_bands.updateTargets(m_state.get(), m_playing && isAudible() && !stalled);
    m_bands.smoothLevels(dt);

    const int h = m_visualizerRect.isValid() ? m_visualizerRect.height() : 48;
    // Follows the strip's height in device pixels: 48 at a ratio of 1 gives 96.
    const float scale = float(h * m_dpr * 2);
    bool changed = m_bands.differsFromPainted(scale);
    // A style that moves with its phase needs a repaint even when the levels stand still.
    if (m_spectrum.movesWithPhase() && m_playing && !stalled)
        changed = true;
    if (changed) {
        m_bands.markPainted();
        if (m_visualizerRect.isValid())
            update(m_visualizerRect);
    }
    // Muted playback keeps the timer alive, so that the bars can return when the sound does.
    if (m_playing && !isAudible())
        return;
    if (m_playing && m_state->isAudioActive() && !stalled)
        return;
    if (!isQuiet())
        return;
    if (stalled)
        m_state->clearAudioActive();
    m_bands.clear();
    // One last repaint removes what is left of the bars before the timer stops.
    if (m_visualizerRect.isValid())
        update(m_visualizerRect);
    stopAnimation();
}

// ---- events ------------------------------------------------------------------------------------------------------

void AudioCanvas::installWindowFilter()
{
    if (m_windowFilterInstalled)
        return;
    // A canvas that is itself the window needs no filter for its own show and hide events.
    if (QWidget* w = window(); w && w != this) {
        w->installEventFilter(this);
        m_windowFilterInstalled = true;
    }
}

bool AudioCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
                                event->type() == QEvent::WindowStateChange)) {
        if (!isVisible())
            stopAnimation();
        else if (shouldAnimate())
            startAnimation();
    }
    // The window's events are only watched, and the base class decides whether they go on.
    return QWidget::eventFilter(watched, event);
}

void AudioCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit sigDoubleClicked();
    event->accept();
}

void AudioCanvas::wheelEvent(QWheelEvent* event)
{
    if (glim_media::runsAsStandaloneViewer()) {
        const int delta = wheelDeltaVertical(event);
        if (delta != 0 && m_player) {
            m_player->adjustVolumeByWheel(delta);
            event->accept();
            emit sigWheelScrolled(delta);
            return;
        }
    }
    // Left to the parent widget when embedded, without a player or without vertical movement.
    event->ignore();
}

void AudioCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
    // The layout follows at once, while the costlier backdrop waits for the timer.
    if (m_backdropSize != event->size())
        scheduleBackdropRebuild();
}

void AudioCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    installWindowFilter();
    if (shouldAnimate())
        startAnimation();
}

void AudioCanvas::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopAnimation();
}
