#include "plugins/registrymigration.h"

#include <QSettings>

namespace {

const QLatin1String kSchemaKey("Plugins/schema");
const QLatin1String kUnavailable("The extension registry is not available in this build.");

// The marker as an integer: missing reads as 0; false in *ok when present but not an integer.
int schemaMarker(QSettings* store, bool* ok)
{
    *ok = true;
    if (!store || !store->contains(kSchemaKey))
        return 0;
    return store->value(kSchemaKey).toInt(ok);
}

} // namespace

QStringList migrateLegacyPluginItems(MapInfoList& plugins, MapInfoList& controls)
{
    if (plugins.isEmpty() && controls.isEmpty())
        return {};
    return {QString(kUnavailable)};
}

int migrateToUnifiedRegistry(QSettings* mainStore, QSettings* userStore, QStringList& warnings, QString& error)
{
    Q_UNUSED(userStore);
    Q_UNUSED(warnings);
    bool ok = false;
    const int marker = schemaMarker(mainStore, &ok);
    if (!ok) {
        error = QStringLiteral("Invalid unified registry migration marker.");
        return RegistryMigrationFailed;
    }
    if (marker > 1)
        return RegistryMigrationNothingToDo;
    if (marker == 1) {
        error = QStringLiteral("Unsupported unified registry migration marker %1.").arg(marker);
        return RegistryMigrationFailed;
    }
    error = kUnavailable;
    return RegistryMigrationFailed;
}

int migrateControlsToRegistry(QSettings* mainStore, QSettings* userStore, QStringList& warnings, QString& error)
{
    Q_UNUSED(userStore);
    Q_UNUSED(warnings);
    bool ok = false;
    const int marker = schemaMarker(mainStore, &ok);
    if (!ok) {
        error = QStringLiteral("Invalid unified registry migration marker.");
        return RegistryMigrationFailed;
    }
    if (marker == 3)
        return RegistryMigrationNothingToDo;
    if (marker > 3) {
        error = QStringLiteral("Future unified registry schema markers are unsupported.");
        return RegistryMigrationFailed;
    }
    if (marker != 2) {
        error = QStringLiteral("Controls migration requires a Schema 2 registry (marker 2).");
        return RegistryMigrationFailed;
    }
    error = kUnavailable;
    return RegistryMigrationFailed;
}
