#include <QtCore/qglobal.h>

// The built-in definitions and themes are compiled into the library as a resource; Q_INIT_RESOURCE has to be
// called from the global namespace and pulls the resource object out of the static library.
void glimSyntaxInitResources()
{
    Q_INIT_RESOURCE(glim_syntax_data);
}
