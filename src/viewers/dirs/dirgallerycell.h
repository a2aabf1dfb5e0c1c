#pragma once
// The picture of one gallery cell, made away from the user-interface thread: the shell thumbnail, a quick decode of
// the picture types the shell may not thumbnail, or the file's type icon, reduced to the cell's square.

#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

using CellCancelFlag = std::shared_ptr<std::atomic_bool>;

// Null when cancelled, for a size below 1, an empty path or when every source failed.
QImage loadCellImage(const QString& path, bool allowThumbnail, int size, const CellCancelFlag& cancel);
// Null at once when no shell-thumbnail slot is free: a cell never waits for one.
QImage fetchCellShellThumbnail(const QString& path, const CellCancelFlag& cancel);
// Whether a PSD or PSB file is small and sane enough to decode.
bool isPsdHeaderUsable(const QString& path);
// The type icon of the file as an image, as large as the icon theme has it (up to 256 pixels).
QImage loadFileTypeIcon(const QString& path);
// The bounding box of the pixels of `argb` (ARGB32) that are not (nearly) transparent; empty when there are none.
QRect opaqueBounds(const QImage& argb);

// The tests replace what a cell task runs; an empty function restores loadCellImage.
using CellImageLoader =
    std::function<QImage(const QString& path, bool allowThumbnail, int size, const CellCancelFlag& cancel)>;
void setCellImageLoader(CellImageLoader loader);
CellImageLoader cellImageLoader();
