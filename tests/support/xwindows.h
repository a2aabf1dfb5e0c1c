#pragma once
// X windows of programs under test, found and grabbed through xdotool and ImageMagick as a person would see them.

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

namespace glimtest {

// The visible X windows of a process (window ids as xdotool prints them), optionally those whose title matches.
QStringList visibleWindows(qint64 pid, const QString& name = {});

// The first visible X window of a process, or empty.
QString firstVisibleWindow(qint64 pid);

// A window's place and size on the screen; empty when xdotool can't tell.
QRect windowGeometry(const QString& xid);

// The screen area grabbed into a PNG file, read back; null when the grab failed.
QImage grabScreenArea(const QRect& area, const QString& file);

// The shared log of Glim and GlimViewer in this test's TMPDIR, whole.
QByteArray glimLogText();

} // namespace glimtest
