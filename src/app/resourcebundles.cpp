#include "app/glimapp.h"

#include <QtGlobal>

// Bundles compiled into static libraries need their initialisers pulled in by name. Each bundle is registered once
// its library exists; the order is the fixed start-up order (syntax definitions, their themes and add-ons, the
// Markdown pages, the icon font, the application bundle).
void registerResourceBundles()
{
    Q_INIT_RESOURCE(glimfont);
}
