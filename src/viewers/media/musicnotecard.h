#pragma once
// The round card with a music note that the audio page shows when a file has no cover art; a soft glow pulses
// around it while the audio plays and settles to a resting shadow when stopped.

#include <QLabel>

class QGraphicsDropShadowEffect;
class QVariantAnimation;

class MusicNoteCard : public QLabel {
public:
    explicit MusicNoteCard(QWidget* parent);
    ~MusicNoteCard() override;

    void updateDPR(double dpr);
    void updateTheme(int theme);
    void startAnimation();
    void stopAnimation();

    bool isAnimating() const;
    bool stopRequested() const { return m_stopRequested; }
    QGraphicsDropShadowEffect* shadow() const;
    // The glow for pulse value t (0..1); public for tests.
    void applyPulse(double t);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyRestingShadow();
    QColor glowColor() const;

    QVariantAnimation* m_glow;
    bool m_stopRequested = false;
    double m_dpr = 1.0;
    int m_theme = 0;
};
