// Copies the syntax definitions and colour themes that Debian's KF5 syntax-highlighting library carries in its
// Qt resources into plain files, so the Qt 6 engine can use them without linking Qt 5.
//
// Usage: glim-syntax-extract <library path> <output folder>
// Writes <output>/syntax/*.xml and <output>/themes/*.theme; exits 0 on success, 1 on any failure.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <dlfcn.h>

static int copyTree(const QString& from, const QString& to, const QStringList& filters)
{
    if (!QDir().mkpath(to)) {
        QTextStream(stderr) << "cannot create " << to << "\n";
        return -1;
    }
    int count = 0;
    QDirIterator it(from, filters, QDir::Files);
    while (it.hasNext()) {
        const QString src = it.next();
        QFile in(src);
        if (!in.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read " << src << "\n";
            return -1;
        }
        const QByteArray data = in.readAll();
        const QString dst = to + QLatin1Char('/') + QFileInfo(src).fileName();
        QFile old(dst);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == data)
            {
                ++count;
                continue; // unchanged: keep the time stamp so dependants don't rebuild
            }
        old.close();
        QSaveFile out(dst);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
            QTextStream(stderr) << "cannot write " << dst << "\n";
            return -1;
        }
        ++count;
    }
    return count;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: glim-syntax-extract <library> <output folder>\n";
        return 1;
    }
    // Loading the library runs its static initialisers, which register its resources.
    void* handle = dlopen(QFile::encodeName(args.at(1)).constData(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        QTextStream(stderr) << "cannot load " << args.at(1) << ": " << dlerror() << "\n";
        return 1;
    }
    const QString out = args.at(2);
    const int defs = copyTree(QStringLiteral(":/org.kde.syntax-highlighting/syntax"), out + QStringLiteral("/syntax"),
                              {QStringLiteral("*.xml")});
    const int themes = copyTree(QStringLiteral(":/org.kde.syntax-highlighting/themes"),
                                out + QStringLiteral("/themes"), {QStringLiteral("*.theme")});
    if (defs <= 0 || themes <= 0) {
        QTextStream(stderr) << "no definitions or themes found in " << args.at(1) << "\n";
        return 1;
    }
    QTextStream(stdout) << "extracted " << defs << " definitions and " << themes << " themes\n";
    return 0;
}
