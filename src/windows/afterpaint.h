#pragma once
// Work that a window does not need for its first picture: it runs once the window has painted a frame after the
// call to watch(), or when no frame comes in time (a hidden or minimised window). Deleting the object drops the work.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

class AfterPaint : public QObject {
public:
    AfterPaint(QWidget* window, std::function<void()> job, int fallbackMs, QObject* parent = nullptr);
    ~AfterPaint() override;

    // From now on the next frame of the window runs the work (after the frame has gone out).
    void watch();
    bool isPending() const { return bool(m_job); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run();

    QPointer<QWidget> m_window;
    std::function<void()> m_job;
    QTimer m_fallback;
    bool m_watching = false;
};
