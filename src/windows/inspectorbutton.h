#pragma once
// The properties button of a preview window's title bar: one icon-font glyph coloured by the theme, faded on hover,
// with a small remark mark punched into its upper right when the shown file has a remark.

#include <QImage>
#include <QPushButton>

class InspectorButton : public QPushButton {
    Q_OBJECT
public:
    explicit InspectorButton(QWidget* parent = nullptr);
    ~InspectorButton() override;

    void setRemarkMark(bool on);
    bool remarkMark() const { return m_remark_mark; }
    void updateTheme(int theme);
    void updateToolTip();

    // The glyph with the mark as an image of the widget's size (device pixels); null when nothing can be drawn.
    QImage renderGlyphImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_remark_mark = false;
};
