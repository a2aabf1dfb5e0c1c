#include "viewers/web/webmodule.h"

#include "viewers/web/htmlviewer.h"
#include "viewers/web/previewscheme.h"
#include "viewers/web/webresources.h"

extern "C" Q_DECL_EXPORT ViewerBase* glim_web_create_viewer(QWidget* parent)
{
    // The engine learns custom schemes only before its first object exists, which is no sooner than this call.
    glim_web::registerPreviewScheme();
    glim_web::registerPageResources();
    return new HtmlViewer(parent);
}
