#pragma once
// A small ring of eight arc segments: a percentage filling clockwise from twelve o'clock, or a rotating busy
// highlight. Fades in when it has something to show and out when it is done.

#include <QBasicTimer>
#include <QWidget>

class SmallProgressWgt : public QWidget {
    Q_OBJECT
public:
    explicit SmallProgressWgt(QWidget* parent = nullptr);

    void setValue(int v);
    void setRange(int min, int max);
    void setInset(int px);
    void setBusy(bool on);
    void setDark(bool dark);
    void updateDPR(double dpr);

    int value() const { return ringValue; }
    bool isBusy() const { return ringBusy; }
    bool isShownRing() const { return ringShown; }
    int currentBusyStep() const { return busyStep; }
    bool isBusyTimerActive() const { return busyTimer.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void setShown(bool shown);

    int ringValue = 0;
    int ringMinimum = 0;
    int ringMaximum = 100;
    int ringInset = 4;
    bool ringDark = false;
    bool ringBusy = false;
    double ringDpr = 1.0;
    int busyStep = 0;
    QBasicTimer busyTimer;
    bool ringShown = false;
};
