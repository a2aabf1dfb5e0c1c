#pragma once

#include <QColor>

// Linear blend from one colour to another; factor bounded to 0..1. When one side is fully transparent the other
// side's colour is kept and only its alpha is scaled, so fades from "nothing" do not pass through black.
QColor blendColor(const QColor& from, const QColor& to, double factor);
