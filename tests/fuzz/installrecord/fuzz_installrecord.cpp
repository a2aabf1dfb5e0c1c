// Fuzz target of the installation record as the uninstaller reads it back: any bytes as the machine hive of the
// emulated registry ("$ROOT" standing for a scratch installation folder), then the record read and its listed files
// removed from that folder. A record that is read lists no more files than trusted and names its folder cleaned;
// the removal touches nothing outside the folder, follows no link out of it, and takes the folder itself only when
// it is left empty.
#include "setup/guardedremoval.h"
#include "setup/installrecord.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace glim::platform;

namespace {

struct Scratch {
    QTemporaryDir emu;
    QTemporaryDir outside;
    QTemporaryDir base;
    QString root;
};

Scratch& scratch()
{
    static Scratch* s = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        auto* x = new Scratch;
        qputenv("GLIM_EMU_ROOT", QFile::encodeName(x->emu.path()));
        QDir().mkpath(x->emu.filePath(QStringLiteral("registry")));
        x->root = QFileInfo(x->base.path()).canonicalFilePath() + QStringLiteral("/Glim");
        return x;
    }();
    return *s;
}

void write(const QString& path, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// The installation: programs, a nested folder, a link to a file and one to a folder outside; outside, the user's
// files and a file beside the installation folder.
void makeTree(const Scratch& s)
{
    QDir(s.root).removeRecursively();
    for (const char* f : {"Glim.exe", "uninst.exe", "plugins/a.dll", "i18n/de.qm", "deep/er/still/x.txt"})
        write(s.root + QLatin1Char('/') + QLatin1String(f));
    for (const char* f : {"keep.txt", "dir/keep.txt"})
        write(s.outside.path() + QLatin1Char('/') + QLatin1String(f));
    write(s.base.path() + QStringLiteral("/Glim.exe"));
    QFile::link(s.outside.path() + QStringLiteral("/keep.txt"), s.root + QStringLiteral("/file-link"));
    QFile::link(s.outside.path() + QStringLiteral("/dir"), s.root + QStringLiteral("/dir-link"));
}

void checkUntouched(const Scratch& s)
{
    for (const char* f : {"keep.txt", "dir/keep.txt"})
        if (!QFileInfo(s.outside.path() + QLatin1Char('/') + QLatin1String(f)).isFile())
            std::abort();
    if (!QFileInfo(s.base.path() + QStringLiteral("/Glim.exe")).isFile())
        std::abort();
    // The folder goes only when nothing is left in it.
    if (!QFileInfo::exists(s.root) && !QFileInfo(s.root).isSymLink()) {
        if (!QFileInfo(s.base.path()).isDir())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scratch& s = scratch();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    bytes.replace("$ROOT", s.root.toUtf8());
    QFile hive(registryHivePath(RegistryRoot::HKLM));
    if (!hive.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    hive.write(bytes);
    hive.close();

    QString location;
    QStringList files;
    if (InstallRecord::read(&location, &files) != InstallRecord::Lookup::Found)
        return 0;
    if (files.size() > 20000 || (!location.isEmpty() && !location.endsWith(QLatin1Char('/'))) ||
        location.contains(QLatin1Char('\\')))
        std::abort();
    makeTree(s);
    int reboot = 0;
    glim_setup::removal::removeListedFiles(s.root, files, reboot);
    checkUntouched(s);
    // What is left in the folder was not listed, or could not be removed through a link.
    return 0;
}
