/*
 * Declares the widget of the audio page and the layout and image helpers that go with it. Band
 * levels live in m_bands and their drawing in m_spectrum, so the canvas mostly forwards to these
 * two and keeps the view state itself: mode, device pixel ratio, theme, cover and play state. Two
 * timers belong to it, one for animation ticks and one for the backdrop. Player and visualiser
 * state come in through setters and may be absent.
 */
#pragma once
// The audio page: cover art (or the music-note card) over a blurred backdrop made from it, and a spectrum visualiser
// animated from the player's VisualizerState. The animation timer runs only while something can move.

#include "viewers/media/spectrumbands.h"
#include "viewers/media/spectrumpainter.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <memory>

class MusicNoteCard;
class QMDKPlayer;

namespace glim_media {
class VisualizerState;
}

struct AudioLayout {
    QRect cover;
    QRect visualizer;
};

AudioLayout computeAudioLayout(quint8 mode, int width, int height);
QSize audioBaseSize(quint8 mode);
QRectF fitCoverRect(const QSize& size, const QRect& area, double dpr);
void boxBlur(QImage& image, int radius);

class AudioCanvas : public QWidget {
    Q_OBJECT
public:
    explicit AudioCanvas(QWidget* parent = nullptr);
    ~AudioCanvas() override;

    void setViewMode(quint8 mode);
    quint8 viewMode() const { return m_viewMode; }
    quint8 visualStyle() const { return m_spectrum.style(); }
    // Returning by value is cheap: QImage shares its pixels until one of the copies is modified.
    QImage coverImage() const { return m_cover; }
    void setVisualStyle(quint8 style);
    void setCoverData(const QByteArray& data);
    void setVisualizerState(std::shared_ptr<glim_media::VisualizerState> state);
    void setPlaying(bool playing);
    void setPlayer(QMDKPlayer* player);
    void setNoteAnimating(bool on);
    void updateDPR(double ratio);
    void updateTheme(int theme);
    QSize preferredSize() const;

    // Inspection for tests.
    MusicNoteCard* card() const { return m_card; }
    QRect visualizerRect() const { return m_visualizerRect; }
    QRect coverArea() const { return m_coverArea; }
    int bandCount() const { return m_bands.bandCount(); }
    // These three hand out references into m_bands, so they must not outlive the canvas, and their
    // contents follow later changes to the bands; copy the list to keep a snapshot.
    const QList<float>& levels() const { return m_bands.levels(); }
    const QList<float>& peaks() const { return m_bands.peaks(); }
    const QList<float>& targets() const { return m_bands.targets(); }
    bool isAnimating() const { return m_animationTimer.isActive(); }
    // The interval is reported even while the timer is stopped; ask isAnimating() whether ticks
    // are coming.
    int tickInterval() const { return m_animationTimer.interval(); }
    QSize coverSourceSize() const { return m_coverSourceSize; }
    void setBandCount(int width) { m_bands.setBandCount(width); }
    void smoothLevels(double dt) { m_bands.smoothLevels(dt); }
    bool isQuiet() const { return m_bands.isQuiet(); }
    void drawVisualizer(QPainter* painter, const QRect& rect) const { m_spectrum.draw(painter, rect, m_dpr); }
    void setLevelsForTest(const QList<float>& levels, const QList<float>& peaks)
    {
        m_bands.setLevelsForTest(levels, peaks);
    }

signals:
    void sigWheelScrolled(int angle_delta);
    void sigDoubleClicked();

public slots:
    void startAnimation();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void onAnimationTick();
    void rebuildBackdrop();

private:
    void stopAnimation();
    bool shouldAnimate() const;
    void relayout();
    void clearCover();
    void scheduleBackdropRebuild();
    void installWindowFilter();
    void updateTickInterval();
    bool isWindowMinimized() const;
    bool isAudible() const;
    void drawCover(QPainter* painter, const QRect& exposed);

    quint8 m_viewMode = 1;
    double m_dpr = 1.0;
    int m_theme = 0;
    bool m_playing = false;
    QImage m_cover;
    QImage m_backdropSource;
    QSize m_coverSourceSize;
    QPixmap m_backdrop;
    QSize m_backdropSize;
    bool m_backdropPending = false;
    QTimer m_backdropTimer;
    // Has no default value, so the constructor must set it before card() is called.
    MusicNoteCard* m_card;
    QRect m_visualizerRect;
    QRect m_coverArea;
    // QPointer turns null by itself when the player is destroyed, so test it before each use.
    QPointer<QMDKPlayer> m_player;
    // Shared ownership: the state stays alive as long as the canvas or another holder, such as an
    // audio frame handler, keeps it.
    std::shared_ptr<glim_media::VisualizerState> m_state;
    QTimer m_animationTimer;
    // Invalid until first started; an elapsed time read before that has no meaning.
    QElapsedTimer m_frameClock;
    bool m_windowFilterInstalled = false;
    SpectrumBands m_bands;
    // Initialised from m_bands, which must therefore stay declared above it: members are
    // constructed in declaration order.
    SpectrumPainter m_spectrum{m_bands};
};
