#pragma once
// The multi-line field for a file's remark: grows with its text between a minimum and a maximum height, commits on
// Ctrl+Enter and reports when it loses the focus. Storing the remark is the host's business.

#include <QPlainTextEdit>

class RemarkTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RemarkTextEdit(QWidget* parent = nullptr);

    void updateDPR(double dpr);
    void adjustHeight();

signals:
    void sigCommitRequested();
    void sigFocusLost();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double remarkDpr = 1.0;
};
