#pragma once
// Suffix tests of the picture viewer that other viewers ask.

#include <QStringView>

namespace glim_image {

inline bool isSvgSuffix(QStringView suffix)
{
    return suffix.compare(u"svg", Qt::CaseInsensitive) == 0 || suffix.compare(u"svgz", Qt::CaseInsensitive) == 0;
}

} // namespace glim_image
