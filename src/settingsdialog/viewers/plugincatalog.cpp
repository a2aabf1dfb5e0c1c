#include "settingsdialog/viewers/plugincatalog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

// The catalog lives in this static library: its resource initialiser must be referenced to be linked in.
static void initCatalogResource()
{
    static const bool once = [] {
        Q_INIT_RESOURCE(catalog);
        return true;
    }();
    Q_UNUSED(once);
}

namespace glim_settings_plugin::catalog {

namespace {

CatalogSource& source()
{
    static CatalogSource installed;
    return installed;
}

QList<CatalogEntry>& cache()
{
    static QList<CatalogEntry> entries;
    return entries;
}

bool& cached()
{
    static bool done = false;
    return done;
}

QByteArray readBuiltin()
{
    initCatalogResource();
    QFile f(QStringLiteral(":/all_v2.json"));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxBytes)
        return {};
    return f.readAll();
}

} // namespace

std::pair<QString, QString> splitCatalogTitle(const QString& title)
{
    const qsizetype dash = title.lastIndexOf(QLatin1Char('-'));
    if (dash < 0)
        return {QStringLiteral("0.0.1"), title};
    return {title.mid(dash + 1).trimmed(), title.left(dash).trimmed()};
}

QString displayName(const QString& title)
{
    const qsizetype dash = title.lastIndexOf(QLatin1Char('-'));
    return dash < 0 ? title : title.left(dash).trimmed();
}

QStringList splitExtensions(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

QList<CatalogEntry> parseCatalog(const QByteArray& json)
{
    QList<CatalogEntry> out;
    if (json.size() > kMaxBytes)
        return out;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (doc.isNull() || !doc.isArray())
        return out;
    for (const QJsonValue& element : doc.array()) {
        if (out.size() >= kMaxEntries)
            break;
        const QJsonArray values = element.toArray();
        if (!element.isArray() || values.isEmpty())
            continue;
        CatalogEntry entry;
        for (qsizetype i = 0; i < values.size() && i < kMaxFields; ++i)
            entry.fields << values.at(i).toString();
        out << entry;
    }
    return out;
}

const QList<CatalogEntry>& builtinCatalog()
{
    if (!cached()) {
        cache() = parseCatalog(source() ? source()() : readBuiltin());
        cached() = true;
    }
    return cache();
}

void setCatalogSource(CatalogSource catalogSource)
{
    source() = std::move(catalogSource);
    cached() = false;
}

QMap<QString, QVersionNumber> catalogVersions(const QList<CatalogEntry>& entries)
{
    QMap<QString, QVersionNumber> map;
    for (const CatalogEntry& e : entries) {
        if (e.fields.size() < 4)
            continue;
        const auto [version, name] = splitCatalogTitle(e.title().trimmed());
        map.insert(name.toLower(), QVersionNumber::fromString(version));
    }
    return map;
}

CatalogInstallState installState(const QString& title, const QList<InstalledPluginRow>& rows,
                                 const MapInfoList& legacyMaps)
{
    const auto [version, name] = splitCatalogTitle(title.trimmed());
    const QVersionNumber catalog = QVersionNumber::fromString(version);
    for (const InstalledPluginRow& row : rows) {
        const bool byName =
            row.map.value(QStringLiteral("name")).toString().trimmed().compare(name, Qt::CaseInsensitive) == 0;
        QString id = row.map.value(QStringLiteral("extension_id")).toString();
        if (id.isEmpty())
            id = row.id;
        if (!byName && id.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QString installed = row.map.value(QStringLiteral("version")).toString().trimmed();
        if (!version.isEmpty() && !installed.isEmpty() && catalog > QVersionNumber::fromString(installed))
            return Upgradable;
        return Installed;
    }
    for (const MapInfo& legacy : legacyMaps) {
        if (legacy.value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        return catalog > QVersionNumber::fromString(legacy.value(QStringLiteral("version")).toString()) ? Upgradable
                                                                                                        : Installed;
    }
    return NotInstalled;
}

bool isAlreadyInstalled(const QString& requested, const QString& candidateName, const QString& candidateVersion,
                        const QMap<QString, QVersionNumber>& versions)
{
    if (candidateName.compare(requested, Qt::CaseInsensitive) != 0)
        return false;
    const auto it = versions.constFind(requested.toLower());
    return !(it != versions.cend() && *it > QVersionNumber::fromString(candidateVersion));
}

bool isInstallable(const QString& url, const QString& sha256)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty() &&
           hex.match(sha256).hasMatch();
}

} // namespace glim_settings_plugin::catalog
