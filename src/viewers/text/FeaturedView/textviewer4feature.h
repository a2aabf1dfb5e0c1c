#pragma once
// The featured text view for files up to the view threshold, in its first form: one panel that holds the whole
// text with highlighting, the load result, the line count, copy and the shared actions of the text views. Search,
// folding, formatting and its own actions join it with the rest of the featured view.

#include "viewers/text/textviewerbase.h"

class TextViewPanel4Feature;

class TextViewer4Feature : public TextViewerBase {
    Q_OBJECT
public:
    explicit TextViewer4Feature(ViewerContext* context);
    ~TextViewer4Feature() override;

    QSize getPreferredSize() override;
    void appendProperties() override;
    void onCopyTriggered() override;
    void load(QHBoxLayout* controlBar) override;
    void initCtrlbar(QBoxLayout* controlBar) override;
    TextViewPanel4Feature* panel() const { return m_panel; }

private:
    TextViewPanel4Feature* m_panel = nullptr;
};
