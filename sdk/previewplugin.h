#pragma once
// The plug-in SDK, version 3: a preview plug-in library is a Qt plug-in whose root object implements
// PreviewPluginInterface and whose metadata IID is PreviewPluginInterface_iid. create() returns a viewer built on
// the host's ViewerBase (framework/viewerbase.h); the host owns it. Plug-ins carry RUNPATH $ORIGIN to find their own
// libraries, and resolve the host's classes from the program that loads them. Build with Glim's source folder and
// its src folder as include folders (docs/plugins.md; a worked example in docs/plugins/file-facts).
//
// A load: the host attaches the viewer's context (context()->path() is the file, framework/viewercontext.h), then
// calls loadImpl(content, controlBar) with the layout the base class gives the viewer. The viewer reports
// sigCommand(VCT_StateChange, VCV_Loaded) once its content is in place, or VCT_ShowToastMsg with the reason and then
// VCV_LoadFailed as the last thing it does (the host deletes it). Until it reports, the host shows its loading page.

#include "framework/viewerbase.h"

#include <QtPlugin>

#define PreviewPluginInterface_iid "glim.plugin.interface.preview/3"

class PreviewPluginInterface {
public:
    virtual ~PreviewPluginInterface() = default;
    virtual ViewerBase* create(QWidget* parent) = 0;
};
Q_DECLARE_INTERFACE(PreviewPluginInterface, PreviewPluginInterface_iid)
