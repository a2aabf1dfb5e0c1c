/*
 * Sorts files into picture views and keeps the minimap's colours. A suffix alone settles the view
 * type, while the PNG and WebP checks read only the head of the file and look there for a sign of
 * animation. The colours live in one table that updateColors fills and getColor reads, so
 * updateColors has to run before the first lookup.
 */
#include "viewers/picture/imgvar.h"

#include "framework/extensionrules.h"
#include "uikit/themes/apptheme.h"
#include "viewers/picture/libwrappers/rawwrapper.h"
#include "viewers/picture/picturelog.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QtEndian>

namespace glim_image {

namespace {

const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
constexpr qint64 kApngScanCap = 0x10000;

} // namespace

bool isStaticSuffix(QStringView suffix)
{
    return suffixListContains(staticSuffixes(), suffix);
}

int viewTypeForSuffix(QStringView suffix)
{
    // The order decides for a suffix found in more than one list: the first match wins, and the
    // static list comes last.
    if (isAnimatedSuffix(suffix))
        return VT_Animated;
    if (isDrawingSuffix(suffix))
        return VT_Svg;
    if (isMultiImageSuffix(suffix))
        return VT_MultiImage;
    if (isStaticSuffix(suffix))
        return VT_Raster;
    return VT_None;
}

bool scanApngChunks(const QByteArray& head, bool* ranOut)
{
    if (ranOut)
        *ranOut = false;
    if (head.size() < 8 || memcmp(head.constData(), kPngSignature, 8) != 0)
        return false;
    const qint64 size = head.size();
    qint64 offset = 8;
    while (size - offset >= 8) {
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence length
        // + 12 to the next one. An IHDR of 13 bytes at offset 8 leads to 33. The sum is done in 64
        // bits, so a length near 2^32 cannot wrap and send the scan backwards.
        const quint32 length = qFromBigEndian<quint32>(head.constData() + offset);
        const QByteArrayView type(head.constData() + offset + 4, 4);
        if (type == "acTL")
            return true;
        if (type == "IDAT" || type == "IEND")
            return false;
        const qint64 next = offset + 12 + qint64(length);
        if (next > size)
            break;
        offset = next;
    }
    if (ranOut)
        *ranOut = true;
    return false;
}

bool isApngFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ranOut = false;
    const bool found = scanApngChunks(file.read(kApngScanCap), &ranOut);
    // Still undecided after 64 KiB with more file to come, for instance behind a large colour
    // profile: the file counts as animated. A shorter file that just breaks off does not.
    if (ranOut && file.size() > kApngScanCap) {
        qCDebug(lcImgView) << "[img]"
                           << "apng scan hit cap without acTL/IDAT:" << path;
        return true;
    }
    return found;
}

bool isAnimatedWebpHeader(const QByteArray& head)
{
    if (head.size() < 21)
        return false;
    // The RIFF header takes 12 bytes and the chunk header 8, so byte 20 holds the VP8X flags,
    // where 0x02 marks animation.
    return head.startsWith("RIFF") && head.mid(8, 4) == "WEBP" && head.mid(12, 4) == "VP8X" && (uchar(head[20]) & 0x02);
}

bool isAnimatedWebpFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return isAnimatedWebpHeader(file.read(32));
}

namespace color {

namespace {
QHash<int, QColor>& table()
{
    static QHash<int, QColor> t;
    return t;
}
} // namespace

QColor getColor(ColorKey key)
{
    const auto it = table().constFind(int(key));
    // A key without an entry is logged and gives an invalid QColor.
    if (it == table().constEnd()) {
        GLIM_ERROR(lcImgView) << key;
        return QColor();
    }
    return *it;
}

void updateColors(int theme)
{
    // insert replaces the old entry, so this can run again at each theme change; only the border
    // depends on the theme.
    table().insert(CK_MinimapBackground, QColor(0, 0, 0, 70));
    table().insert(CK_MinimapBorder, app_theme::getColorForTheme(25, theme));
    table().insert(CK_MinimapMask, QColor(0, 0, 0, 170));
}

} // namespace color

} // namespace glim_image
