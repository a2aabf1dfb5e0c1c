#pragma once
// The fade-in of the frame of a newly selected page: its width grows from 0.3 to the full one, easing out over
// 200 ms, with a tick for each repaint at about 60 per second.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class PdfSelectionFade : public QObject {
    Q_OBJECT
public:
    explicit PdfSelectionFade(QObject* parent = nullptr);

    void start();
    // Share of the frame's width, 1 once the fade is over (or before any).
    double progress() const;

signals:
    void sigTick();

private:
    void onTick();

    QTimer m_timer;
    QElapsedTimer m_clock;
};
