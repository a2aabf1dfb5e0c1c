// The fresh process of the package benchmark's comparisons: one piece of package work, then its end, as a program
// doing only that work would run it (without the benchmark library, which costs a fresh process its loading).
//   bench_packages_once list <zip>            one inspection
//   bench_packages_once extract <zip> <dir>   one inspection and unpacking into <dir> (emptied first)
//   bench_packages_once copy <src> <dir>      one package copy into <dir> (emptied first)
#include "packagerun.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    const QStringList args = app.arguments();
    int code = 2;
    if (args.size() == 3 && args.at(1) == QLatin1String("list")) {
        // Kept to the end: the process ends with its answer, and nothing of it is freed first.
        auto* reader = new glim_plugin::PluginZipReader;
        code = glim_bench::unpack(*reader, args.at(2), {}) ? 0 : 1;
    } else if (args.size() == 4 && args.at(1) == QLatin1String("extract")) {
        QDir(args.at(3)).removeRecursively();
        auto* reader = new glim_plugin::PluginZipReader;
        code = glim_bench::unpack(*reader, args.at(2), args.at(3)) ? 0 : 1;
    } else if (args.size() == 4 && args.at(1) == QLatin1String("copy")) {
        code = glim_bench::copyPackage(args.at(2), args.at(3)) ? 0 : 1;
    } else {
        std::fprintf(stderr, "usage: bench_packages_once list <zip> | extract <zip> <dir> | copy <src> <dir>\n");
    }
    // The end of a command-line tool once its work is done and said: every 7-Zip it started has been reaped, and
    // nothing is left to free or join.
    std::fflush(nullptr);
    std::_Exit(code);
}
