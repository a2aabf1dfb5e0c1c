#pragma once
// A chip showing one value (an extension), optionally with a remove button at its right end.

#include <QWidget>

class TagLabel : public QWidget {
    Q_OBJECT
public:
    TagLabel(const QString& text, double dpr, int theme, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setRemovable(bool removable);
    bool isRemovable() const { return m_removable; }
    void updateTheme(int theme);
    void updateDPR(double ratio);
    int theme() const { return m_theme; }
    double ratio() const { return m_dpr; }

    QSize sizeHint() const override;

signals:
    void sigRemove(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF removeRect() const;

    QString m_text;
    double m_dpr;
    int m_theme;
    bool m_removable = false;
};
