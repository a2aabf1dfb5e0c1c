#include "app/coordinator/compat.h"

#include "app/coordinator/coordinatorlog.h"
#include "plugins/presentationdefaults.h"
#include "plugins/registrymigration.h"
#include "settings/plugininstalldir.h"
#include "utilities/errorlog.h"

#include <QDebug>

#include <functional>

namespace {

void removeKey(QSettings* store, const QString& key)
{
    if (store)
        store->remove(key);
}

bool holds(QSettings* store, const QString& key)
{
    return store && store->contains(key);
}

} // namespace

QVariant readBackendValue(const SettingsBackends& b, const QString& key)
{
    if (holds(b.user, key))
        return b.user->value(key);
    if (holds(b.main, key))
        return b.main->value(key);
    return {};
}

void writeBackendValue(const SettingsBackends& b, const QString& key, const QVariant& value)
{
    if (holds(b.user, key))
        b.user->setValue(key, value);
    else if (b.main)
        b.main->setValue(key, value);
}

void moveLegacyKey(const SettingsBackends& b, const QString& oldKey, const QString& newKey, const char* label)
{
    const QVariant value = readBackendValue(b, oldKey);
    if (!value.isValid()) {
        qCDebug(lcCompat) << "[compat]"
                          << "no legacy key found, skip:" << oldKey;
        return;
    }
    writeBackendValue(b, newKey, value);
    QSettings* clean = qstrcmp(label, "migrated") == 0 ? b.user : b.main;
    removeKey(clean, oldKey);
    qCDebug(lcCompat) << "[compat]" << label << oldKey << "->" << newKey << "val:" << value;
}

void moveUserKeyToConfig(const SettingsBackends& b, const QString& key)
{
    if (!b.user || !b.main || !b.user->contains(key))
        return;
    const QVariant value = b.user->value(key);
    b.main->setValue(key, value);
    b.main->sync();
    if (b.main->status() != QSettings::NoError || !b.main->contains(key) || b.main->value(key) != value)
        return;
    b.user->remove(key);
    b.user->sync();
    qCDebug(lcCompat) << "[compat]"
                      << "migrated user key to config:" << key << "val:" << value;
}

bool hasUnifiedRegistrySchema(const SettingsBackends& b)
{
    return b.main && b.main->value(QStringLiteral("Plugins/schema"), 0).toInt() >= 2;
}

std::optional<MapInfoList> parseMapInfoList(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.canConvert<MapInfoList>() && value.metaType() == QMetaType::fromType<MapInfoList>())
        return value.value<MapInfoList>();
    if (value.typeId() == QMetaType::QVariantList) {
        MapInfoList out;
        for (const QVariant& e : value.toList()) {
            if (e.typeId() != QMetaType::QVariantMap)
                return std::nullopt;
            out << e.toMap();
        }
        return out;
    }
    return std::nullopt;
}

void migratePluginsInstallDir(QSettings* store)
{
    const QString oldKey = QStringLiteral("Others/plugins_install_dir");
    const QString newKey = kPluginInstallDirKey;
    if (!holds(store, oldKey))
        return;
    const QVariant oldValue = store->value(oldKey);
    const bool hasNew = store->contains(newKey);
    const QString current = hasNew ? store->value(newKey).toString() : QString();
    const QString def = defaultPluginInstallDir();
    const bool copy = !hasNew || current.isEmpty() || (current == def && !oldValue.toString().isEmpty());
    if (copy && oldValue.isValid() && !oldValue.toString().isEmpty())
        store->setValue(newKey, oldValue);
    store->remove(oldKey);
}

bool updateSettings4Version4_3_10(const SettingsBackends& b)
{
    const QVariant keep = readBackendValue(b, QStringLiteral("Others/keep_wnd_sz_pos"));
    if (keep.isValid()) {
        const int mode = keep.toBool() ? 1 : 0;
        writeBackendValue(b, QStringLiteral("Others/keep_wnd_sz_pos_mode"), mode);
        removeKey(b.main, QStringLiteral("Others/keep_wnd_sz_pos"));
        qCDebug(lcCompat) << "[compat]"
                          << "migrated legacy keep_wnd_sz_pos to keep_wnd_sz_pos_mode (int):" << mode;
    }
    moveLegacyKey(b, QStringLiteral("load_cloud_files"), QStringLiteral("Others/load_cloud_files"), "migrated");
    const QVariant fit = readBackendValue(b, QStringLiteral("PDF/fit_width_at_first"));
    if (fit.isValid()) {
        const QString zoom = fit.toBool() ? QStringLiteral("fit_width") : QStringLiteral("actual_size");
        writeBackendValue(b, QStringLiteral("PDF/default_zoom_mode"), zoom);
        removeKey(b.user, QStringLiteral("PDF/fit_width_at_first"));
        qCDebug(lcCompat).noquote() << "[compat]"
                                    << "migrated PDF/fit_width_at_first to PDF/default_zoom_mode:" << zoom;
    }
    const QVariant dark = readBackendValue(b, QStringLiteral("PDF/dark_mode"));
    if (dark.isValid()) {
        const int mode = dark.toBool() ? 1 : 0;
        writeBackendValue(b, QStringLiteral("PDF/color_mode"), mode);
        removeKey(b.main, QStringLiteral("PDF/dark_mode"));
        qCDebug(lcCompat) << "[compat]"
                          << "migrated PDF legacy dark_mode to PDF/color_mode (int):" << mode;
    }
    moveLegacyKey(b, QStringLiteral("keyboard/pdf_dark_mode"), QStringLiteral("Keyboard/pdf_color_mode"),
                  "migrated config key");
    moveLegacyKey(b, QStringLiteral("Others/sys_viewer_enabled"), QStringLiteral("SystemViewer/enabled"),
                  "migrated config key");
    return true;
}

bool updateTitleCtrlVisibility4Version4_4_10(const SettingsBackends& b)
{
    static const char* const pairs[][2] = {
        {"Others/title_ctrl_visibility_dir", "Folder/title_ctrl_visibility"},
        {"Others/title_ctrl_visibility_pic", "Image/title_ctrl_visibility"},
        {"Others/title_ctrl_visibility_media", "Media/title_ctrl_visibility"},
        {"Others/title_ctrl_visibility_code", "Text/title_ctrl_visibility"},
        {"Others/title_ctrl_visibility_pdf", "PDF/title_ctrl_visibility"},
        {"Others/title_ctrl_visibility_html", "WebView/title_ctrl_visibility"},
        {"Others/title_ctrl_visibility_none", "SystemViewer/title_ctrl_visibility"},
    };
    for (const auto& p : pairs)
        moveLegacyKey(b, QLatin1String(p[0]), QLatin1String(p[1]), "migrated config key");
    return true;
}

bool updateSettings4Version4_5_10(const SettingsBackends& b)
{
    bool ok = true;
    static const char* const keys[] = {
        "PDF/window_size",
        "Media/window_size",
        "Image/window_size",
        "Folder/window_size",
        "WebView/window_size",
        "Text/window_size",
        "SystemViewer/window_size",
        "PDF/title_ctrl_visibility",
        "Media/title_ctrl_visibility",
        "Image/title_ctrl_visibility",
        "Folder/title_ctrl_visibility",
        "WebView/title_ctrl_visibility",
        "Text/title_ctrl_visibility",
        "SystemViewer/title_ctrl_visibility",
    };
    for (const char* k : keys)
        moveUserKeyToConfig(b, QLatin1String(k));

    bool isInt = false;
    const int vis = readBackendValue(b, QStringLiteral("SystemViewer/title_ctrl_visibility")).toInt(&isInt);
    const int mode = isInt && vis == 1 ? 1 : 0;

    const QString pluginsKey = QStringLiteral("Others/plugins_added");
    const QString controlsKey = QStringLiteral("Controls/actions");
    if (!hasUnifiedRegistrySchema(b)) {
        const QVariant plugins = readBackendValue(b, pluginsKey);
        if (plugins.isValid()) {
            const std::optional<MapInfoList> parsed = parseMapInfoList(plugins);
            if (!parsed) {
                qCWarning(lcCompat) << "legacy plugins container malformed; preserving raw data";
                ok = false;
            } else {
                writeBackendValue(b, pluginsKey, QVariant::fromValue(applyPresentationDefaults(*parsed, mode)));
            }
        }
    }

    for (const char* k : {"Others/script_data", "Others/script_env_path"}) {
        removeKey(b.user, QLatin1String(k));
        removeKey(b.main, QLatin1String(k));
    }

    if (!hasUnifiedRegistrySchema(b)) {
        const QVariant plugins = readBackendValue(b, pluginsKey);
        const QVariant controls = readBackendValue(b, controlsKey);
        if (plugins.isValid() || controls.isValid()) {
            std::optional<MapInfoList> p = plugins.isValid() ? parseMapInfoList(plugins) : MapInfoList();
            std::optional<MapInfoList> c = controls.isValid() ? parseMapInfoList(controls) : MapInfoList();
            if (!p || !c) {
                qCWarning(lcCompat) << "legacy extension container malformed; preserving raw data";
                ok = false;
            } else {
                const QStringList errors = migrateLegacyPluginItems(*p, *c);
                if (errors.isEmpty()) {
                    if (plugins.isValid())
                        writeBackendValue(b, pluginsKey, QVariant::fromValue(*p));
                    if (controls.isValid())
                        writeBackendValue(b, controlsKey, QVariant::fromValue(*c));
                } else {
                    qCWarning(lcCompat) << "legacy extension ID migration skipped:" << errors;
                    ok = false;
                }
            }
        }
    }

    removeKey(b.user, QStringLiteral("Others/extensions_runtime_mode"));
    removeKey(b.main, QStringLiteral("Others/extensions_runtime_mode"));
    return ok;
}

bool updateMarkdownTheme4Version4_5_13(const SettingsBackends& b)
{
    if (!b.user)
        return true;
    QString name;
    if (b.user->contains(QStringLiteral("WebView/markdown_theme")))
        name = normalizeMarkdownTheme(b.user->value(QStringLiteral("WebView/markdown_theme")).toString());
    else if (b.user->value(QStringLiteral("WebView/markdown_use_heti")).toBool())
        name = QStringLiteral("heti");
    else if (b.main && !b.main->value(QStringLiteral("Others/markdown_css_path")).toString().trimmed().isEmpty())
        name = QStringLiteral("custom");
    else
        name = QStringLiteral("default");
    b.user->setValue(QStringLiteral("WebView/markdown_theme"), name);
    b.user->setValue(QStringLiteral("WebView/markdown_use_heti"), name == QLatin1String("heti"));
    return true;
}

bool updatePluginRegistry4Version4_5_10(const SettingsBackends& b)
{
    bool ok = true;
    if (b.user && b.main) {
        QStringList warnings;
        QString error;
        const RegistryMigrationResult status = migrateToUnifiedRegistry(b.main, b.user, &warnings, &error);
        for (const QString& w : warnings)
            qCDebug(lcCompat) << "[compat]"
                              << "unified extension migration warning:" << w;
        if (status == RegistryMigrationResult::Failed) {
            GLIM_ERROR(lcCompat) << "unified extension migration failed:" << error;
            ok = false;
        }
    }
    migratePluginsInstallDir(b.main);
    migratePluginsInstallDir(b.user);
    return ok;
}

bool removeRetiredKeys4Version4_6_1(const SettingsBackends& b)
{
    for (const char* k : {"Others/max_wnd_sz", "Others/separated_wnd_mode", "Keyboard/normalize_window"}) {
        const QString key = QLatin1String(k);
        const bool found = readBackendValue(b, key).isValid();
        removeKey(b.user, key);
        removeKey(b.main, key);
        if (found)
            qCDebug(lcCompat) << "[compat]"
                              << "removed retired key:" << key;
    }
    return true;
}

bool updateUserControls4Version4_5_10(const SettingsBackends& b)
{
    if (!b.user || !b.main)
        return true;
    QStringList warnings;
    QString error;
    const RegistryMigrationResult status = migrateControlsToRegistry(b.main, &warnings, &error);
    for (const QString& w : warnings)
        qCDebug(lcCompat) << "[compat]"
                          << "controls migration warning:" << w;
    if (status == RegistryMigrationResult::Failed) {
        GLIM_ERROR(lcCompat) << "controls migration failed:" << error;
        return false;
    }
    return true;
}

bool updateFolderViewMode4Version4_8_0(const SettingsBackends& b)
{
    const QVariant tree = readBackendValue(b, QStringLiteral("Folder/is_treeview"));
    if (tree.isValid()) {
        const int mode = tree.toBool() ? 0 : 1;
        writeBackendValue(b, QStringLiteral("Folder/view_mode"), mode);
        writeBackendValue(b, QStringLiteral("Archive/view_mode"), mode);
        qCDebug(lcCompat) << "[compat]"
                          << "migrated Folder/is_treeview to Folder/view_mode and Archive/view_mode:" << mode;
    }
    removeKey(b.user, QStringLiteral("Folder/is_treeview"));
    removeKey(b.main, QStringLiteral("Folder/is_treeview"));
    return true;
}

namespace {

struct CompatStep {
    const char* threshold;
    const char* name;
    std::function<bool(const SettingsBackends&)> run;
};

const std::vector<CompatStep>& compatSteps()
{
    static const std::vector<CompatStep> steps{
        {"4.3.10", "updateSettings4Version4_3_10", updateSettings4Version4_3_10},
        {"4.4.10", "updateTitleCtrlVisibility4Version4_4_10", updateTitleCtrlVisibility4Version4_4_10},
        {"4.5.10", "updateSettings4Version4_5_10", updateSettings4Version4_5_10},
        {"4.5.13", "updateMarkdownTheme4Version4_5_13", updateMarkdownTheme4Version4_5_13},
        {"4.6.0", "updatePluginRegistry4Version4_5_10", updatePluginRegistry4Version4_5_10},
        {"4.6.1", "removeRetiredKeys4Version4_6_1", removeRetiredKeys4Version4_6_1},
        {"4.7.0", "updateUserControls4Version4_5_10",
         [](const SettingsBackends& b) {
             const bool ok = updateUserControls4Version4_5_10(b);
             moveUserKeyToConfig(b, QStringLiteral("Text/custom_theme"));
             return ok;
         }},
        {"4.8.0", "updateFolderViewMode4Version4_8_0", updateFolderViewMode4Version4_8_0},
    };
    return steps;
}

QSettings* recordStore(const SettingsBackends& b)
{
    return b.main ? b.main : b.user;
}

} // namespace

bool runCompatSteps(const QVersionNumber& previous, QSettings* userStore, QSettings* mainStore)
{
    const SettingsBackends b{userStore, mainStore};
    QSettings* record = recordStore(b);
    const QString doneKey = QLatin1String(kCompatDoneKey);
    QStringList done = record ? record->value(doneKey).toStringList() : QStringList();
    bool ok = true;
    for (const CompatStep& step : compatSteps()) {
        if (!(previous < QVersionNumber::fromString(QLatin1String(step.threshold))))
            continue;
        const QString id = QLatin1String(step.threshold);
        if (done.contains(id)) {
            qCDebug(lcCompat) << "[compat]"
                              << "done in an earlier run, skip:" << step.name;
            continue;
        }
        if (step.run(b))
            done << id;
        else
            ok = false;
    }
    if (record) {
        if (ok)
            record->remove(doneKey);
        else
            record->setValue(doneKey, done);
    }
    return ok;
}

bool migrateSettings(const QVersionNumber& previous)
{
    SettingsHelper* settings = SettingsHelper::instance();
    Q_ASSERT(settings);
    if (!settings->mainStore())
        return false;
    return runCompatSteps(previous, settings->userStore(), settings->mainStore());
}

void checkStoredVersion(const QString& runningVersion)
{
    SettingsHelper* settings = SettingsHelper::instance();
    if (!settings->mainStore())
        return;
    const QString stored = settings->getIni(QStringLiteral("Others/version")).toString();
    const QVersionNumber running = QVersionNumber::fromString(runningVersion);
    const QVersionNumber previous = QVersionNumber::fromString(stored);
    if (!stored.isEmpty() && !previous.isNull() && !running.isNull() && previous < running) {
        qCDebug(lcCompat) << "[compat]"
                          << "migrating from" << stored << "to" << runningVersion;
        if (!migrateSettings(previous)) {
            qCDebug(lcCompat) << "[compat]"
                              << "migration incomplete; version left at" << stored;
            return;
        }
    }
    if (stored != runningVersion && (stored.isEmpty() || previous.isNull() || previous < running))
        settings->setIni(QStringLiteral("Others/version"), runningVersion);
}
