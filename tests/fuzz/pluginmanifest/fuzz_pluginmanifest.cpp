// Fuzz target of "plugin.json": any bytes parsed as JSON and, when an object, run through every check of the
// canonical form (against a small package folder made once) and through the older forms' normaliser.
#include "plugins/legacymanifest.h"
#include "plugins/manifestvalidators.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// Parses the input as a JSON object and passes it through a chain of validators that fill one
// shared record, then through the legacy normaliser whatever the chain decided. Both work against
// the folder from packageRoot, which is built on the first call and reused by later inputs.
const QString& packageRoot()
{
    static QTemporaryDir dir;
    // Must stay below dir, whose path the initialiser reads; being static, it writes the files
    // only once.
    static const QString root = [] {
        const QString r = QFileInfo(dir.path()).canonicalFilePath();
        for (const char* name : {"run.sh", "viewer.dll", "icon.png", "lib/main.py"}) {
            const QString path = r + QLatin1Char('/') + QLatin1String(name);
            // Opening a file for writing does not create its parent folder, so "lib" has to exist
            // before "lib/main.py".
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
            f.close();
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
        return r;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(kMaxManifestBytes))
        return 0;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    const QJsonObject m = doc.object();
    const QString root = packageRoot();
    ManifestLoadContext context{root + QStringLiteral("/plugin.json"), root, {}};
    // PATH in this context names only the package folder, not the host's own directories.
    context.environment.insert(QStringLiteral("PATH"), root);
    QStringList warnings;
    QStringList errors;
    ExtensionRecord record;
    QSet<QString> declared;
    // The && chain stops at the first validator that fails, so the override checks below see only
    // a record that passed every stage.
    if (validateTopLevelFields(m, context, warnings, errors) && validateManifestIdentity(m, context, record, errors) &&
        validateBackend(m, context, record, errors) &&
        validateCapabilities(m, context, record, declared, warnings, errors) &&
        validateCloseAfterSuccess(m, context, record, errors) && validateExtensions(m, context, record, errors) &&
        validateInvocations(m, context, root, declared, record, warnings, errors)) {
        for (auto it = record.invocations.constBegin(); it != record.invocations.constEnd(); ++it)
            validateArgumentsOverride(record, it.key(), it->arguments);
        validateExtensionsOverride(record.capabilities, record.extensions);
    }
    normalizeLegacyManifest(m, root);
    return 0;
}
