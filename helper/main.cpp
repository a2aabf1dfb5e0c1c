// glimhelper: runs numbered commands for Glim and ends.
#include "helpercommands.h"
#include "services/buildinfo.h"

#include "services/logger.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Glim's names, so that the temporary and data folders are Glim's.
    QCoreApplication::setOrganizationName(QStringLiteral("Tovak"));
    QCoreApplication::setApplicationName(QStringLiteral("Glim"));
    QCoreApplication::setApplicationVersion(buildinfo::version());

    // Runs detached from whoever started it: its own output goes to its log, and the programs it starts must not
    // inherit streams that a parent may close at any moment.
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    setupLogger(getTempDirPath() + QStringLiteral("glimhelper.log"));
    const int code = helper::runCommand(QCoreApplication::arguments().mid(1));
    shutdownLogger();
    return code;
}
