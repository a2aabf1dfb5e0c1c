/*
 * User input leaves through the two signals, and the resulting state comes back through setVolume
 * and setMuted, which emit neither of them.
 */
#pragma once
// The volume popup above the control bar's volume button: mute button, slider 0..100 and the percent label.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QSlider;
class QToolButton;

class MediaVolumeSliderPopup : public QWidget {
    Q_OBJECT
public:
    MediaVolumeSliderPopup(const QString& unmutedText, const QString& mutedText, QWidget* parent);
    ~MediaVolumeSliderPopup() override;

    void setVolume(float volume);
    void setMuted(bool muted);
    void updateDPR(double dpr);
    void popupAt(QWidget* anchor);

    // The three controls are children of the popup and are deleted with it, so callers must not
    // delete them.
    QToolButton* muteButton() const { return m_button; }
    QSlider* slider() const { return m_slider; }
    QLabel* label() const { return m_label; }

signals:
    void sigVolumeChanged(float volume);
    void sigMuteToggled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int scaled(double n) const;

    QToolButton* m_button;
    QLabel* m_label;
    QSlider* m_slider;
    QHBoxLayout* m_layout;
    QString m_unmutedText;
    QString m_mutedText;
    // The factor scaled() applies to pixel sizes; updateDPR ignores zero and negative values.
    double m_dpr = 1.0;
};
