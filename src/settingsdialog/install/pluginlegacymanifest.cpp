/*
 * Turns an older manifest file into the record the installer and the page use. The file is read
 * under a size limit, parsed, normalised against its own folder and checked against the running
 * program's version, in that order. The first step that fails ends the parse with a refusal.
 */
#include "settingsdialog/install/pluginlegacymanifest.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/legacymanifest.h"
#include "plugins/manifestloader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Puts the text in both places: error marks the failure for the caller, lines shows it in the log.
plugin_install::JsonParseRet refused(const QString& error)
{
    plugin_install::JsonParseRet r;
    r.error = error;
    r.lines << error;
    return r;
}

} // namespace

plugin_install::JsonParseRet parseLegacyManifest(const QString& path)
{
    QFile file(path);
    // A manifest is small; anything larger (or not a regular file) is not read.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxManifestBytes || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__ << file.errorString();
        return refused(QStringLiteral("Failed to open json file"));
    }
    // The read is bounded as well, so a file that grew after the size check is not read past the
    // limit.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxManifestBytes));
    file.close();
    // Null means invalid JSON. A valid document that is an array passes here and reaches the
    // normaliser as an empty object.
    if (doc.isNull())
        return refused(QStringLiteral("Failed to parse file content"));
    // The normaliser gets the folder with forward slashes and a closing one: "C:\p\x" becomes
    // "C:/p/x/".
    QString base = info.absolutePath().replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const LegacyManifestNormalizeResult normalized = normalizeLegacyManifest(doc.object(), base);
    if (!normalized.ok)
        return refused(normalized.error);
    const QString minimum = normalized.payload.value(QStringLiteral("appMinVersion")).toString();
    const QString current = QCoreApplication::applicationVersion();
    if (!versionSatisfies(minimum, current))
        return refused(
            QCoreApplication::translate("SettingsWndPluginsInstall", "Plugin requires Glim %1, current version is %2.")
                .arg(minimum, current));
    plugin_install::JsonParseRet r;
    const QVariantMap& p = normalized.payload;
    r.lines << QStringLiteral("Parsing legacy plugin metadata...");
    for (const char* key : {"name", "version", "type", "path", "entry"})
        r.lines << QStringLiteral("    %1: ").arg(QLatin1String(key)) + p.value(QLatin1String(key)).toString();
    r.lines << QStringLiteral("Plugin data parsed successfully.");
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "legacy manifest parsed";
    r.data = p;
    // Set after the copy, so it replaces an "enabled" the manifest may carry.
    r.data.insert(QStringLiteral("enabled"), true);
    return r;
}
