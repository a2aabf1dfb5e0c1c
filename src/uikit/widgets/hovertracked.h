#pragma once
// A painted widget's hovered look: knows whether the pointer is over it and repaints as it comes and goes. The state
// follows the enter and leave events the widget is sent, so a synthetic event moves it as a real one does.

#include <QEnterEvent>
#include <QEvent>

template <class Base> class HoverTracked : public Base {
public:
    using Base::Base;

    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        m_hovered = true;
        this->update();
        Base::enterEvent(event);
    }

    void leaveEvent(QEvent* event) override
    {
        m_hovered = false;
        this->update();
        Base::leaveEvent(event);
    }

private:
    bool m_hovered = false;
};
