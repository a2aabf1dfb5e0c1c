#pragma once
// A Qt application object for the picture fuzz targets: image plug-ins and fonts need one.

#include <QGuiApplication>

inline void ensurePictureFuzzApp()
{
    static int argc = 1;
    static char name[] = "picture-fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}
