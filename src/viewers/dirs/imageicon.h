#pragma once
// Icons made on worker threads: the picture stays a QImage inside the icon and becomes a pixmap only when a view
// paints it, since pixmaps belong to the user-interface thread.

#include <QIcon>
#include <QImage>

QIcon iconFromImage(const QImage& image);

// The generic file icon: the file icon provider's on the user-interface thread (where widgets' styles live), the
// theme's picture for a plain file elsewhere. Readers take it when they are made, on the creating thread.
QIcon genericFileIcon();
