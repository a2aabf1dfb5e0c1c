#pragma once
// The window's footer: a soft vertical gradient with rounded bottom corners.

#include <QWidget>

class FooterWidget : public QWidget {
    Q_OBJECT
public:
    explicit FooterWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};
