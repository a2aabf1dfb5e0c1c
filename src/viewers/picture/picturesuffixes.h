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

// A gzip-compressed drawing: Qt lists it among its image formats, but it is a drawing, shown by the drawing view.
inline bool isCompressedSvgSuffix(QStringView suffix)
{
    return suffix.compare(QLatin1String("svgz"), Qt::CaseInsensitive) == 0;
}

inline bool isMultiImageSuffix(QStringView suffix)
{
    return suffixListContains(multiImageSuffixes(), suffix);
}

} // namespace glim_image
