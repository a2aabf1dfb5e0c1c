#pragma once
// The defaults tables of the two stores: every key that a store does not hold yet gets its default. SettingsHelper runs
// them in a fixed order, with the few conversions of older keys between them; a read-only start fills a map instead.

#include <QHash>
#include <QSettings>
#include <QString>
#include <QVariant>

// Writes the value only when the store doesn't hold the key yet.
void setIniIfAbsent(QSettings* store, const QString& key, const QVariant& value);

// Where a defaults table goes: a store (only keys it lacks), or the in-memory defaults of a read-only start.
struct DefaultsTarget {
    DefaultsTarget(QSettings* s) : store(s) {}
    DefaultsTarget(QHash<QString, QVariant>* m) : map(m) {}
    QSettings* store = nullptr;
    QHash<QString, QVariant>* map = nullptr;
};

// The main store's tables, in the order they are written.
void writeBareNames(DefaultsTarget m);
void writeViewerGroups(DefaultsTarget m);
void writeOthersFirst(DefaultsTarget m);
void writeOthersSecondAndControls(DefaultsTarget m);
void writeKeyboard(DefaultsTarget m);
void writeUpdates(DefaultsTarget m);
// The user store's table.
void writeUserDefaults(DefaultsTarget u);
// Every main-store key with its default, without the conversions of older keys (they need a writable store).
QHash<QString, QVariant> mainDefaultValues();

// Chooses the Markdown theme of a fresh installation: an earlier "WebView/markdown_use_heti" wins over the territory.
QString chooseMarkdownTheme(bool hasUseHeti, bool useHeti, bool territoryIsChina);
