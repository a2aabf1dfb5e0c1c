#pragma once
// A framed single-line field: a borderless line edit inside a painted frame.

#include <QWidget>

class QLineEdit;

class CustomInput : public QWidget {
    Q_OBJECT
public:
    explicit CustomInput(QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QLineEdit* m_edit = nullptr;
};
