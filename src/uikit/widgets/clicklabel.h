#pragma once
// A label that tells a single click from a double click, so a click action does not also fire on a double click.

#include <QLabel>
#include <QTimer>

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget* parent = nullptr);

signals:
    void sigClicked();
    void sigDbClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void onClickTimeout();

    QTimer clickTimer;
};
