#pragma once
// What the property page says of a drawing: its view box, title, description, element count and whether it embeds
// pictures, holds text or has a style sheet. Read by glimsvghelper, under its limits, like every parse of a drawing.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace glim_image::svg {

QMap<QString, QString> scanSvgProperties(const QByteArray& data);

} // namespace glim_image::svg
