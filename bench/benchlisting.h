// The listing benchmarks' inputs: a folder of small files with names alike, and a 7-Zip archive of it, made once and
// kept for later runs.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace glim_bench {

// The folder for the inputs: GLIM_BENCH_DIR, or glim-bench-dirs in the temporary folder.
inline QString listingInputsDir()
{
    const QString dir = qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath() + QStringLiteral("/glim-bench-dirs"));
    QDir().mkpath(dir);
    return dir;
}

// DIR/n<count> with count small files (eight suffixes in turn, a third of them not empty), or DIR/n<count>.7z of it
// when `archive`; empty when it could not be made.
inline QString makeListingInput(int count, bool archive)
{
    const QString base = listingInputsDir();
    const QString name = QStringLiteral("n%1").arg(count);
    const QString folder = base + u'/' + name;
    if (!QFileInfo::exists(folder + QStringLiteral("/.complete"))) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        static const char* const suffixes[] = {".txt", ".jpg", ".cpp", ".md", "", ".tar.gz", ".png", ".json"};
        for (int i = 0; i < count; ++i) {
            QFile f(folder + QStringLiteral("/Entry_%1%2").arg(i, 6, 10, QLatin1Char('0')).arg(suffixes[i % 8]));
            if (!f.open(QIODevice::WriteOnly))
                return {};
            if (i % 3 == 0)
                f.write("some bytes");
        }
        QFile(folder + QStringLiteral("/.complete")).open(QIODevice::WriteOnly);
    }
    if (!archive)
        return folder;
    const QString packed = folder + QStringLiteral(".7z");
    if (!QFileInfo::exists(packed)) {
        QProcess pack;
        pack.setWorkingDirectory(base);
        pack.start(QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx1"),
                                           QStringLiteral("--"), packed, name});
        if (!pack.waitForFinished(-1) || pack.exitCode() != 0)
            return {};
    }
    return packed;
}

} // namespace glim_bench
