#pragma once
// Hides the pointer over a widget once it has not moved for a few seconds, and shows it again on the next move; the
// media viewer runs it over video while its window is active.

#include <QObject>
#include <QPoint>

class QTimer;
class QWidget;

class MediaCursorHider : public QObject {
    Q_OBJECT
public:
    explicit MediaCursorHider(QWidget* widget);

    void start();
    void stop();

private:
    void onTick();

    QWidget* m_widget;
    QTimer* m_timer;
    QPoint m_lastPos;
    int m_idleTicks = 0;
};
