/*
 * Registers the installer's Qt resources at most once per process.
 */
#include "setupmain.h"

#include <QCoreApplication>

void initSetupResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(setup);
        return true;
    }();
    Q_UNUSED(done);
}
