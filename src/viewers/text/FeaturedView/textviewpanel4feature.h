#pragma once
// The featured view's panel, in its first form: the whole text (the view threshold keeps it to files of at most
// 64 MiB) read line by line from the mapping into a read-only editor with syntax highlighting, after which the file
// is released. Folding, search and formatting join it with the featured view.

#include "viewers/text/textviewpanelbase.h"

#include <QPlainTextEdit>

namespace glim_syntax {
class SyntaxHighlighter;
}

class TextViewPanel4Feature : public TextViewPanelBase {
    Q_OBJECT
public:
    explicit TextViewPanel4Feature(QWidget* parent = nullptr);
    ~TextViewPanel4Feature() override;

    qint64 lineCount() const override;
    qint64 charCount() const override { return m_editor.document()->characterCount(); }
    QWidget* viewport() override { return &m_editor; }
    QPlainTextEdit* editor() { return &m_editor; }

protected:
    void initUI() override;
    void onFileMapped() override;
    void onFontChanged() override;
    void onDPRChanged() override;
    void onThemeChanged() override;

private:
    QPlainTextEdit m_editor;
    glim_syntax::SyntaxHighlighter* m_highlighter = nullptr;
    qint64 m_lineCount = 0;
};
