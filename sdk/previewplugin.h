#pragma once
// The plug-in SDK, version 3: a preview plug-in library is a Qt plug-in whose root object implements
// PreviewPluginInterface and whose metadata IID is PreviewPluginInterface_iid. create() returns a viewer built on
// the host's ViewerBase (framework/viewerbase.h); the host owns it. Plug-ins carry RUNPATH $ORIGIN to find their own
// libraries, and resolve the host's classes from the program that loads them.

#include "framework/viewerbase.h"

#include <QtPlugin>

#define PreviewPluginInterface_iid "glim.plugin.interface.preview/3"

class PreviewPluginInterface {
public:
    virtual ~PreviewPluginInterface() = default;
    virtual ViewerBase* create(QWidget* parent) = 0;
};
Q_DECLARE_INTERFACE(PreviewPluginInterface, PreviewPluginInterface_iid)
