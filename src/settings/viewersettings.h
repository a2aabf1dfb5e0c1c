#pragma once
// GlimViewer's own settings file, "GlimViewer.ini" beside "user.ini": the window placement and the media volume.
// It is written whatever the read-only flag of the shared settings says; each call opens the file anew, so every
// write is visible to the next read, also from another process.

#include <QRect>
#include <QString>
#include <QVariant>

QString getViewerIniPath();
QVariant getViewerIniValue(const QString& key, const QVariant& defaultValue);
void setViewerIniValue(const QString& key, const QVariant& value);
// The stored window rectangle when it is usable on the current screens, else an empty rectangle.
QRect loadWindowPlacement();
void saveWindowPlacement(const QRect& rect);

// The check behind loadWindowPlacement: usable when valid, not exactly a screen's full geometry, and inside the
// bounding rectangle of the available areas.
QRect usableWindowPlacement(const QRect& stored, const QList<QRect>& screenGeometries,
                            const QList<QRect>& availableGeometries);
