// Fuzz target of the emulated registry's hive file: any bytes as the user's hive (a first byte of 0 makes the rest,
// repeated to 1 MiB, the path of one key instead), then keys opened, listed and read, and a value written and read
// back. Subkey names are distinct and hold no separator, every value survives its own encoding, and what is written
// reads back. Work that grows faster than the file shows as a time-out.
#include "platform/registry.h"
#include "platform/registryhive.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace glim::platform;

namespace {

void checkKey(const RegistryKey& key, int depth)
{
    QSet<QString> seen;
    for (const QString& child : key.subKeys()) {
        if (child.isEmpty() || child.contains(QLatin1Char('\\')) || seen.contains(child.toCaseFolded()))
            std::abort();
        seen.insert(child.toCaseFolded());
        if (depth < 3 && seen.size() <= 8) {
            const RegistryKey sub = RegistryKey::open(key.root(), key.path() + QLatin1Char('\\') + child);
            if (!sub.isOpen())
                std::abort();
            checkKey(sub, depth + 1);
        }
    }
    for (const QString& name : key.valueNames()) {
        const RegistryValue v = key.value(name);
        if (v.isValid() && registry_store::decodeValue(registry_store::encodeValue(v)) != v)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static QTemporaryDir dir;
    static const bool ready = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        qputenv("GLIM_EMU_ROOT", QFile::encodeName(dir.path()));
        return QDir().mkpath(dir.filePath(QStringLiteral("registry")));
    }();
    if (!ready)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] == 0 && !bytes.isEmpty()) {
        const QString part = QString::fromUtf8(bytes);
        const qsizetype copies = (1 << 20) / qMax<qsizetype>(1, part.size());
        bytes = QJsonDocument(QJsonObject{{part.repeated(qMax<qsizetype>(1, copies)), QJsonObject()}}).toJson();
    }
    QFile hive(registryHivePath(RegistryRoot::HKCU));
    if (!hive.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    hive.write(bytes);
    hive.close();

    const RegistryKey root = RegistryKey::open(RegistryRoot::HKCU, QString());
    if (root.isOpen())
        checkKey(root, 0);
    for (const char* path : {"Software", "Software\\Glim", "SOFTWARE\\glim\\Settings", "Software\\Classes\\.txt"}) {
        const RegistryKey key = RegistryKey::open(RegistryRoot::HKCU, QLatin1String(path));
        if (key.isOpen())
            checkKey(key, 2);
    }
    // A value written through a changed hive reads back; the rest of the hive stays readable.
    RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, QStringLiteral("Software\\Glim\\Fuzz"));
    if (key.isOpen()) {
        const RegistryValue written =
            RegistryValue::multiString({QStringLiteral("a"), QString(), QStringLiteral("\\")});
        if (key.setValue(QStringLiteral("List"), written) == 0) {
            const RegistryKey again = RegistryKey::open(RegistryRoot::HKCU, QStringLiteral("software\\glim\\fuzz"));
            if (!again.isOpen() || again.value(QStringLiteral("list")) != written)
                std::abort();
        }
        RegistryKey::deleteTree(RegistryRoot::HKCU, QStringLiteral("Software\\Glim\\Fuzz"));
    }
    return 0;
}
