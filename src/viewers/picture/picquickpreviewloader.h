#pragma once
// A small picture of a picture file without the picture viewer: synchronous, every reader local to the call, so it
// runs on any thread, several at once.

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace PicQuickPreviewLoader {

// The picture fitted into `target` (aspect kept), or a null image. `maxReadSize` bounds icon and animated files and
// the reader (0 or less: no bound); `extraRawSuffixes` are read as camera raw besides the built-in list.
QImage loadQuickPreview(const QString& path, const QSize& target, int maxReadSize,
                        const QList<QString>& extraRawSuffixes);

} // namespace PicQuickPreviewLoader
