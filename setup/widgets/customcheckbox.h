#pragma once
// A check box whose mark draws itself in over about 150 ms.

#include <QCheckBox>

class QTimer;

class CustomCheckBox : public QCheckBox {
    Q_OBJECT
public:
    CustomCheckBox(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    double checkProgress() const { return m_progress; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private slots:
    void onTimerTimeout();

private:
    void startAnimationIfNeeded();

    double m_progress = 0;
    QTimer* m_timer = nullptr;
};
