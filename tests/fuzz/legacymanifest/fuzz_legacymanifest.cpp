// Fuzz target of an older "plugin.json" as the installer reads it: any bytes as the manifest of a small package
// folder (a script, a library, a nested file and links out of the folder), through the installer's reader and the
// loader that turns it into a record. What is accepted names an entry file inside the package, reached through no
// link out of it, and formats that are distinct, trimmed, lower-case and not empty.
#include "plugins/legacymanifest.h"
#include "settingsdialog/install/pluginlegacymanifest.h"
#include "utilities/commandresolver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Package {
    QTemporaryDir outside;
    QTemporaryDir dir;
    QString root;
    QString manifest;
};

Package& package()
{
    static Package* p = [] {
        // The readers log every refusal, Qt every name with a NUL in it: nothing a run looks at.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        auto* pkg = new Package;
        pkg->root = QFileInfo(pkg->dir.path()).canonicalFilePath();
        pkg->manifest = pkg->root + QStringLiteral("/plugin.json");
        for (const char* name : {"run.sh", "viewer.dll", "lib/main.py", "Conv.exe"}) {
            const QString path = pkg->root + QLatin1Char('/') + QLatin1String(name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
            f.close();
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
        const QString secret = pkg->outside.filePath(QStringLiteral("secret.dll"));
        QFile s(secret);
        if (s.open(QIODevice::WriteOnly))
            s.write("x");
        s.close();
        QFile::link(secret, pkg->root + QStringLiteral("/out.dll"));
        QFile::link(pkg->outside.path(), pkg->root + QStringLiteral("/up"));
        if (QCoreApplication::applicationVersion().isEmpty())
            QCoreApplication::setApplicationVersion(QStringLiteral("4.2.0"));
        return pkg;
    }();
    return *p;
}

void checkFormats(const QStringList& formats)
{
    QSet<QString> seen;
    for (const QString& f : formats) {
        if (f.isEmpty() || f != f.trimmed() || f != f.toLower() || seen.contains(f))
            std::abort();
        seen.insert(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Package& pkg = package();
    QFile file(pkg.manifest);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    const plugin_install::JsonParseRet parsed = parseLegacyManifest(pkg.manifest);
    if (parsed.error.isEmpty()) {
        const QString entry = parsed.data.value(QStringLiteral("path")).toString() + QLatin1Char('/') +
                              parsed.data.value(QStringLiteral("entry")).toString();
        if (!QFileInfo(entry).isFile() || !isPathUnder(entry, pkg.root) ||
            parsed.data.value(QStringLiteral("package_root")).toString() != pkg.root ||
            !parsed.data.value(QStringLiteral("enabled")).toBool())
            std::abort();
        checkFormats(parsed.data.value(QStringLiteral("formats")).toStringList());
    } else if (parsed.lines.isEmpty()) {
        std::abort();
    }

    const ManifestLoadResult loaded = loadLegacyManifest({pkg.manifest, pkg.root, {}});
    if (loaded.record) {
        const ExtensionRecord& r = *loaded.record;
        if (r.state.enabled || r.state.packageRoot != pkg.root || r.invocations.isEmpty())
            std::abort();
        checkFormats(r.extensions);
        for (const ExtensionInvocation& inv : r.invocations) {
            if (!inv.entry.isEmpty() && !isPathUnder(QDir(pkg.root).absoluteFilePath(inv.entry), pkg.root))
                std::abort();
        }
    } else if (loaded.errors.isEmpty()) {
        std::abort();
    }
    return 0;
}
