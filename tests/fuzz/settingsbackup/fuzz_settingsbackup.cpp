// Fuzz target of the settings backup reader: any bytes as a backup file, imported into a scratch main store. The
// reader must refuse or take them without crashing, recursing without bound or writing an unknown key.
#include "settings/settingshelper.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    // Its own object on scratch files: never the process-wide store or the user's own settings.
    static SettingsHelper* settings = [] {
        auto* s = new SettingsHelper(false, 0);
        s->loadStoresFrom(dir.filePath(QStringLiteral("user.ini")),
                          {MainStoreChoice::Kind::Ini, dir.filePath(QStringLiteral("config.ini"))});
        return s;
    }();
    const QString path = dir.filePath(QStringLiteral("backup.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const auto plugins = [] {
        QMap<QString, QVariant> out;
        QSettings* main = settings->mainStore();
        for (const QString& key : main->allKeys())
            if (key.startsWith(QLatin1String("Plugins/"), Qt::CaseInsensitive))
                out.insert(key, main->value(key));
        return out;
    };
    const QMap<QString, QVariant> before = plugins();
    settings->importIni(path);
    // Plug-in references are never planted or changed by a backup.
    if (plugins() != before)
        __builtin_trap();
    return 0;
}
