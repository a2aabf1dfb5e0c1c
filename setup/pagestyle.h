#pragma once
// Fonts and colours the installer's pages set on their labels and buttons.

#include "setupprofile.h"
#include "widgets/custombutton.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace glim_setup::style {

// The installer's font family at `pointSize`, and `weight` where one is given.
inline void setSegoeFont(QWidget* w, double pointSize, int weight = -1)
{
    QFont f = w->font();
    f.setPointSizeF(pointSize);
    if (weight >= 0)
        f.setWeight(QFont::Weight(weight));
    glim_setup::profile::setSetupFamily(f);
    w->setFont(f);
}

// One palette role in every colour group.
inline void setRole(QWidget* w, QPalette::ColorRole role, const QColor& color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::All, role, color);
    w->setPalette(pal);
}

// The page's one main button (install, uninstall, close): 180 x 40, in the accent colours with white bold text.
inline void styleMainButton(CustomButton* button)
{
    button->setFixedSize(180, 40);
    button->setColors(QColor::fromString(QLatin1String(glim_setup::profile::kAccentColor)),
                      QColor::fromString(QLatin1String(glim_setup::profile::kAccentHoverColor)),
                      QColor::fromString(QLatin1String(glim_setup::profile::kAccentPressedColor)));
    button->setTextColor(Qt::white);
    button->setRadius(6);
    setSegoeFont(button, 10.5, 700);
}

} // namespace glim_setup::style
