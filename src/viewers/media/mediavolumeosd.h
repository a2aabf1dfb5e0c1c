#pragma once
// The on-screen volume of the standalone viewer: a dark rounded box in the middle of the media page that shows the
// volume for one second after each change and then fades out.

#include <QWidget>

class QTimer;
class QVariantAnimation;

class MediaVolumeOsd : public QWidget {
    Q_OBJECT
public:
    explicit MediaVolumeOsd(QWidget* parent = nullptr);
    ~MediaVolumeOsd() override;

    void showVolume(float volume, bool muted);
    void centerInParent();

    QString text() const { return m_text; }
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    double m_opacity = 0.0;
    QTimer* m_hideTimer;
    QVariantAnimation* m_fade;
};
