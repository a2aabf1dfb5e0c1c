// Runs the application-path functions in a process of its own, named like Glim:
//   apppathsprobe temp            prints the program's temporary folder
//   apppathsprobe hold <name>     creates <name> in its auto-delete folder, prints the folder, waits for a line on
//   stdin apppathsprobe reset           empties its auto-delete folder, prints it; exit 0 when the reset succeeded
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tovak"));
    QCoreApplication::setApplicationName(QStringLiteral("Glim"));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString cmd = args.value(1);
    QTextStream out(stdout);
    if (cmd == QLatin1String("temp")) {
        out << getTempDirPath() << Qt::endl;
        return 0;
    }
    if (cmd == QLatin1String("hold") && args.size() > 2) {
        const QString dir = getAutoDelDirPath();
        QFile f(dir + args.at(2));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.close();
        out << dir << Qt::endl;
        char line[16];
        std::fgets(line, sizeof line, stdin);
        return 0;
    }
    if (cmd == QLatin1String("reset")) {
        const QString dir = getAutoDelDirPath();
        const bool ok = resetAutoDelDir();
        out << dir << Qt::endl;
        return ok ? 0 : 1;
    }
    return 2;
}
