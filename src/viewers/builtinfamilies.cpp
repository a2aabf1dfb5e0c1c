#include "viewers/builtinfamilies.h"

#include "core/builtinviewers.h"
#include "viewers/syshandler/syshandlerviewer.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textviewer.h"

void installBuiltInViewerFamilies()
{
    setBuiltInViewerFactory(QStringLiteral("Text"),
                            [](QWidget* parent) -> ViewerBase* { return new TextViewer(parent); });
    // The text viewer opens what the syntax definitions claim, so the list follows the repository's roots.
    setBuiltInViewerSuffixes(QStringLiteral("Text"), [] { return glim_text::supportedSuffixes(); });
    setBuiltInViewerFactory(QStringLiteral("Plugin_System"),
                            [](QWidget* parent) -> ViewerBase* { return new SysHandlerViewer(parent); });
    setBuiltInViewerSuffixes(QStringLiteral("Plugin_System"), [] { return SysHandlerViewer::getAllExt(); });
    setSystemViewerExtCacheClearer([] { SysHandlerViewer::clearExtCache(); });
}
