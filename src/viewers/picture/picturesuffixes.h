#pragma once
// Suffix tests of the picture viewer that other viewers ask. Inline: viewers of other families use them without
// linking the picture viewer. The lists the family registration needs at start (supportedSuffixes() in imgvar.h,
// rawSuffixes() in rawwrapper.h) are defined in picturesuffixes.cpp, in the small glim_viewer_picture_suffixes.

#include "framework/extensionrules.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace glim_image {

inline QStringList animatedSuffixes()
{
    return {QStringLiteral("apng"), QStringLiteral("gif")};
}

inline QStringList multiImageSuffixes()
{
    return {QStringLiteral("ico"), QStringLiteral("cur"), QStringLiteral("icns")};
}

inline bool suffixListContains(const QStringList& list, QStringView suffix)
{
    for (const QString& s : list) {
        if (suffix.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

inline bool isAnimatedSuffix(QStringView suffix)
{
    return suffixListContains(animatedSuffixes(), suffix);
}

inline bool isSvgSuffix(QStringView suffix)
{
    return suffixListContains(getSvgExts(), suffix);
}

// The suffixes the drawing view shows: the SVG ones, and "svgz", a gzip-compressed drawing, which Qt lists among its
// image formats but which is a drawing all the same.
inline bool isDrawingSuffix(QStringView suffix)
{
    return isSvgSuffix(suffix) || suffix.compare(QLatin1String("svgz"), Qt::CaseInsensitive) == 0;
}

inline bool isMultiImageSuffix(QStringView suffix)
{
    return suffixListContains(multiImageSuffixes(), suffix);
}

} // namespace glim_image
