#pragma once
// Capturing what a viewer shows into a PNG file that another program can read ("${screenshot}" of a command), and
// keeping the screenshot folder small.

#include <QImage>
#include <QPixmap>
#include <QString>

class QWidget;

QString saveWidgetScreenshot(QWidget* widget, QString* error = nullptr);
QString getScreenshotDirPath();
// Removes files older than one day from the screenshot folder.
void cleanOldScreenshots();

// The largest visible scroll area's viewport outside fixed-width side panels, else the widget itself.
QWidget* pickCaptureTarget(QWidget* widget);
// Graphics views are rendered, OpenGL widgets read from their framebuffer, anything else grabbed.
QPixmap grabWidgetImage(QWidget* target);
// Reads an OpenGL widget's framebuffer. The families whose views draw through OpenGL install it when their module
// loads, so that programs showing no such view never load Qt's OpenGL widget library.
using FramebufferReader = QImage (*)(QWidget* openGLWidget);
void setFramebufferReader(FramebufferReader reader);
bool hasFixedWidthBetween(QWidget* start, QWidget* stop);
