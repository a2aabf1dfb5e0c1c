#pragma once
// A rounded chip that shows one token of a command line, elided in the middle when too long, with the whole token
// as tool tip.

#include <QLabel>

class CommandTag : public QLabel {
    Q_OBJECT
public:
    // A token longer than charLimit characters counts as long: capped at that many "M" and given a tool tip.
    CommandTag(const QString& text, double dpr, int theme, int charLimit, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setTheme(int theme);
    void setDPR(double dpr);
    // Only a positive, different width is taken; a set maximum stays.
    void setMaxWidth(int width);
    int maxWidth() const { return m_maxWidth; }
    int theme() const { return m_theme; }
    double dpr() const { return m_dpr; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int padding() const { return int(14 * m_dpr); }

    QString m_text;
    double m_dpr;
    int m_theme;
    int m_charLimit;
    int m_maxWidth = 0;
};
