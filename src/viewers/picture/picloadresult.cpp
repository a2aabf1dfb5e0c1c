/*
 * Registers the picture types with Qt's meta-type system and reads a container's kind, or a WebP's
 * canvas size, from its leading bytes.
 */
#include "viewers/picture/picloadresult.h"

#include "viewers/picture/pictureimagelist.h"

#include <QtEndian>

#include <mutex>

namespace glim_image {

void registerPictureMetaTypes()
{
    static std::once_flag once;
    // Runs once even when several threads call in; queued signals need these types registered.
    std::call_once(once, [] {
        qRegisterMetaType<PicLoadResult>("PicLoadResult");
        qRegisterMetaType<RasterFullState>("RasterFullState");
        qRegisterMetaType<PictureImageList>("PictureImageList");
    });
}

// Tells the container only: a still PNG gives ContainerPng as well.
int animatedContainerCode(const QByteArray& bytes)
{
    static const char pngSig[] = "\x89PNG\r\n\x1a\n";
    if (bytes.startsWith("GIF8"))
        return ContainerGif;
    if (bytes.startsWith(QByteArrayView(pngSig, 8)))
        return ContainerPng;
    if (bytes.size() > 11 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return ContainerWebp;
    return ContainerUnknown;
}

QSize webpCanvasSize(const QByteArray& bytes)
{
    if (bytes.size() < 30 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WEBP" || bytes.mid(12, 4) != "VP8X")
        return {};
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    // Each side is stored as 24 little-endian bits holding the size minus one: bytes 7F 02 00 are
    // 639, so 640 pixels.
    const int w = 1 + int(p[24] | (p[25] << 8) | (p[26] << 16));
    const int h = 1 + int(p[27] | (p[28] << 8) | (p[29] << 16));
    return QSize(w, h);
}

} // namespace glim_image
