#include "viewers/builtinfamilies.h"

#include "core/builtinviewers.h"
#include "viewers/text/textviewer.h"

void installBuiltInViewerFamilies()
{
    setBuiltInViewerFactory(QStringLiteral("Text"), [](QWidget* parent) -> ViewerBase* { return new TextViewer(parent); });
}
