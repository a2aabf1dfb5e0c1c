#pragma once
// The base of the line-number sidebars beside the text panels: its font and row height follow the panel's
// viewport, its width the number of lines; wheel turns over it become single scroll steps of the text.

#include <QColor>
#include <QFont>
#include <QScrollBar>
#include <QWidget>

class TextViewPanelBase;
namespace glim_syntax {
class Theme;
}

class TextSidebarBase : public QWidget {
    Q_OBJECT
public:
    explicit TextSidebarBase(TextViewPanelBase* panel);
    ~TextSidebarBase() override;

    virtual double sidebarWidth() const;
    void updateWidth();
    QFont viewFont() const;
    QFont numberFont() const;
    double lineHeight() const;
    double marginWidth() const;
    void setColors(const QColor& currentNumber, const QColor& number, const QColor& background);
    // The theme's current-line number, line number and icon-border colours.
    void setColors(const glim_syntax::Theme& theme);

    QColor currentNumberColor() const { return m_currentNumberColor; }
    QColor numberColor() const { return m_numberColor; }
    QColor backgroundColor() const { return m_backgroundColor; }

signals:
    void sigScrollVertial(QScrollBar::SliderAction action);

protected:
    void wheelEvent(QWheelEvent* event) override;
    TextViewPanelBase* panel() const { return m_panel; }

private:
    QColor m_currentNumberColor{"gray"};
    QColor m_numberColor{"black"};
    QColor m_backgroundColor;
    TextViewPanelBase* m_panel = nullptr;
};
