#pragma once

#include <QImage>
#include <QString>

// A PNG of the program's own (a resource path) through Qt's own PNG reader only: a reader left to detect the
// format, or a QIcon made from a file name, first asks every image plug-in whether it reads the file, which loads
// them all (and their libraries). A null image when the file can't be read.
QImage readBuiltInPng(const QString& path);
