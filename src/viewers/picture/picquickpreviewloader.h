#pragma once
// A small picture of a picture file without the picture viewer: synchronous, every reader local to the call, so it
// runs on any thread, several at once.

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>

namespace PicQuickPreviewLoader {

// The picture fitted into `target` (aspect kept), or a null image. `maxReadSize` bounds icon and animated files and
// the reader (0 or less: no bound); `extraRawSuffixes` are read as camera raw besides the built-in list. Once
// *cancel is set the picture is no longer wanted: a drawing's rendering is killed and the result is null.
QImage loadQuickPreview(const QString& path, const QSize& target, int maxReadSize,
                        const QList<QString>& extraRawSuffixes, const std::atomic_bool* cancel = nullptr);

} // namespace PicQuickPreviewLoader
