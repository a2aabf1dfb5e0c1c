#pragma once
// The smallest text panel: the first 100 lines of a file, each cut at the line limit, as plain text in one label.
// The folder preview pane uses it for the text preview of the selected file.

#include "viewers/text/textviewpanelbase.h"

#include <QLabel>

class SimpleView : public TextViewPanelBase {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 100;

    explicit SimpleView(QWidget* parent = nullptr);
    ~SimpleView() override;

    qint64 lineCount() const override { return kMaxLines; }
    qint64 charCount() const override { return qint64(lineLimit()) * kMaxLines; }
    QWidget* viewport() override { return &m_label; }
    QLabel* label() { return &m_label; }

protected:
    void initUI() override;
    void onFileMapped() override;
    void onDPRChanged() override;
    void onThemeChanged() override;

private:
    QLabel m_label;
};
