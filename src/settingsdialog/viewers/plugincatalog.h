#pragma once
// The plug-in catalog built into the program (":/all_v2.json"): a JSON array of entries, each an array of strings
// — title ("Name-1.2.3" or a bare name), file suffixes separated by blanks, a rich-text description, the package's
// download address, its SHA-256 in hexadecimal and, optionally, its size in bytes. Only an entry with an https
// address and a digest can be installed automatically. The catalog and the install states it shows are computed
// here; the Viewers page shows them.

#include "settingsdialog/viewers/installedpluginrows.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <functional>
#include <utility>

enum CatalogInstallState : int { NotInstalled = 0, Installed = 1, Upgradable = 2 };

struct CatalogEntry {
    QStringList fields; // as stored, at most six
    QString title() const { return field(0); }
    QString extensionsText() const { return field(1); }
    QString description() const { return field(2); }
    QString downloadUrl() const { return field(3); }
    QString sha256() const { return field(4); }
    qint64 size() const { return field(5).toLongLong(); }
    QString field(int i) const { return i < fields.size() ? fields.at(i) : QString(); }
};

namespace glim_settings_plugin::catalog {

// Bounds of the catalog reader.
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
constexpr int kMaxEntries = 5000;
constexpr int kMaxFields = 6;

// (version, name): the last '-' separates them, each trimmed; without one the whole title and "0.0.1".
std::pair<QString, QString> splitCatalogTitle(const QString& title);
// The list's display text: the part before the last '-', trimmed, else the title as stored.
QString displayName(const QString& title);
QStringList splitExtensions(const QString& text);

// The entries of a catalog document; every non-empty array element in order, strings read as strings (any other
// value as empty). Nothing for a document that is too large, not JSON or not an array.
QList<CatalogEntry> parseCatalog(const QByteArray& json);
// Where the catalog document comes from: the built-in resource unless a source is installed (tests hold one; an
// empty one restores the resource). The next builtinCatalog reads it again.
using CatalogSource = std::function<QByteArray()>;
void setCatalogSource(CatalogSource source);
// The catalog, parsed once per source.
const QList<CatalogEntry>& builtinCatalog();

// Lower-cased names of entries with at least four fields, to their versions (a later entry wins).
QMap<QString, QVersionNumber> catalogVersions(const QList<CatalogEntry>& entries);

// How an entry stands against the installed rows (by name or extension id) and then the older entries.
CatalogInstallState installState(const QString& title, const QList<InstalledPluginRow>& rows,
                                 const MapInfoList& legacyMaps);
// Whether a request for `requested` must be turned down because this candidate is at or above the catalog's version.
bool isAlreadyInstalled(const QString& requested, const QString& candidateName, const QString& candidateVersion,
                        const QMap<QString, QVersionNumber>& versions);
// An https address and a SHA-256 of 64 hexadecimal digits: what an automatic installation needs.
bool isInstallable(const QString& url, const QString& sha256);

} // namespace glim_settings_plugin::catalog
