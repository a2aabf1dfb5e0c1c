#pragma once
// A widget that paints itself in the theme and at the pixel ratio its owner gives it: setting either repaints it,
// nothing more (a size hint that depends on the ratio follows without a geometry update being asked for).

template <class Base> class ThemedPainting : public Base {
public:
    using Base::Base;

    void setTheme(int theme)
    {
        m_theme = theme;
        this->update();
    }
    void setDPR(double dpr)
    {
        m_dpr = dpr;
        this->update();
    }
    int theme() const { return m_theme; }
    double dpr() const { return m_dpr; }

protected:
    int m_theme = 0;
    double m_dpr = 1.0;
};
