#pragma once
// For the families whose views draw through OpenGL: lets screenshots read those views' framebuffers. Inline, so that
// only the modules that include it link Qt's OpenGL widget library.

#include "utilities/widgetscreenshot.h"

#include <QOpenGLWidget>

inline void installOpenGLFramebufferReader()
{
    setFramebufferReader([](QWidget* widget) {
        auto* gl = qobject_cast<QOpenGLWidget*>(widget);
        return gl ? gl->grabFramebuffer() : QImage();
    });
}
