// glimhelper: runs numbered commands for Glim and ends.
#include "helpercommands.h"

#include "app/logger.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Glim's names, so that the temporary and data folders are Glim's.
    QCoreApplication::setOrganizationName(QStringLiteral("Tovak"));
    QCoreApplication::setApplicationName(QStringLiteral("Glim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GLIM_VERSION));

    setupLogger(getTempDirPath() + QStringLiteral("glimhelper.log"));
    const int code = helper::runCommand(QCoreApplication::arguments().mid(1));
    shutdownLogger();
    return code;
}
