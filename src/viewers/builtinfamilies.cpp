#include "viewers/builtinfamilies.h"

#include "core/builtinviewers.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textviewer.h"
#include "viewers/web/htmlviewer.h"
#include "viewers/web/webresources.h"
#include "viewers/web/websuffixes.h"

void installBuiltInViewerFamilies()
{
    setBuiltInViewerFactory(QStringLiteral("Text"),
                            [](QWidget* parent) -> ViewerBase* { return new TextViewer(parent); });
    // The text viewer opens what the syntax definitions claim, so the list follows the repository's roots.
    setBuiltInViewerSuffixes(QStringLiteral("Text"), [] { return glim_text::supportedSuffixes(); });

    // The Markdown page resources are registered before any viewer exists.
    glim_web::registerPageResources();
    setBuiltInViewerFactory(QStringLiteral("HTML"),
                            [](QWidget* parent) -> ViewerBase* { return new HtmlViewer(parent); });
    setBuiltInViewerSuffixes(QStringLiteral("HTML"), [] { return glim_web::supportedSuffixes(); });
}
