// Reading the classes as the system viewer's walk does (each dotted key's default value, its perceived type and its
// preview and thumbnail handlers), with the user's classes holding 60 registered file types (180 keys, about 27 KB of
// hive): inside one read snapshot, as the walk runs, and with every read loading the hive file itself. Counters:
// keys (dotted keys read per walk).

#include "platform/registry.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

using glim::platform::RegistryBatch;
using glim::platform::RegistryKey;
using glim::platform::RegistryReadSnapshot;
using glim::platform::RegistryRoot;
using glim::platform::RegistryValue;

const char* const kTypes[] = {
    "png",  "jpg", "jpeg", "gif",  "bmp", "webp", "tif",  "tiff", "svg",  "ico", "mp4", "mkv", "avi", "mov",  "mp3",
    "flac", "ogg", "wav",  "pdf",  "txt", "md",   "html", "htm",  "json", "xml", "c",   "cpp", "h",   "py",   "js",
    "ts",   "rs",  "go",   "java", "zip", "7z",   "rar",  "tar",  "gz",   "xz",  "bz2", "iso", "doc", "docx", "xls",
    "xlsx", "ppt", "pptx", "odt",  "ods", "epub", "psd",  "heic", "avif", "raw", "cr2", "nef", "dng", "webm", "m4a"};

// The emulated registry of this run, with the file types registered for Glim as the settings would.
const QTemporaryDir& registeredRoot()
{
    static QTemporaryDir root = [] {
        QTemporaryDir dir;
        qputenv("GLIM_EMU_ROOT", QFile::encodeName(dir.path()));
        RegistryBatch batch(RegistryRoot::HKCU);
        for (const char* type : kTypes) {
            const QString suffix = QString::fromLatin1(type);
            const QString progId = QStringLiteral("Glim.") + suffix;
            RegistryKey::create(RegistryRoot::HKCU, QStringLiteral("Software\\Classes\\.") + suffix)
                .setValue(QString(), RegistryValue::string(progId));
            RegistryKey::create(RegistryRoot::HKCU, QStringLiteral("Software\\Classes\\%1\\DefaultIcon").arg(progId))
                .setValue(QString(), RegistryValue::string(QStringLiteral("/usr/bin/glim,0")));
            RegistryKey::create(RegistryRoot::HKCU,
                                QStringLiteral("Software\\Classes\\%1\\shell\\open\\command").arg(progId))
                .setValue(QString(), RegistryValue::string(QStringLiteral("\"/usr/bin/GlimViewer\" \"%1\"")));
        }
        return dir;
    }();
    return root;
}

int walkClasses()
{
    int keys = 0;
    const RegistryKey root = RegistryKey::open(RegistryRoot::HKCR, QString());
    for (const QString& name : root.subKeys()) {
        if (!name.startsWith(QLatin1Char('.')))
            continue;
        ++keys;
        const RegistryKey key = RegistryKey::open(RegistryRoot::HKCR, name);
        const QString progId = key.value(QString()).toString();
        benchmark::DoNotOptimize(key.value(QStringLiteral("PerceivedType")));
        for (const QString& base : {name, progId}) {
            for (const char* handler :
                 {"{8895b1c6-b41f-4c1c-a562-0d564250836f}", "{e357fccd-a995-4576-b01f-234630154e96}"})
                benchmark::DoNotOptimize(
                    RegistryKey::open(RegistryRoot::HKCR, base + QStringLiteral("\\ShellEx\\") + QLatin1String(handler))
                        .value(QString()));
        }
    }
    return keys;
}

void BM_ClassesWalk(benchmark::State& state, bool snapshot)
{
    if (!registeredRoot().isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    int keys = 0;
    for (auto _ : state) {
        if (snapshot) {
            const RegistryReadSnapshot shared(RegistryRoot::HKCR);
            keys = walkClasses();
        } else {
            keys = walkClasses();
        }
    }
    state.counters["keys"] = keys;
}

} // namespace

BENCHMARK_CAPTURE(BM_ClassesWalk, snapshot, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClassesWalk, every_read_loads, false)->Unit(benchmark::kMillisecond);
