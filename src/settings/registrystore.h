#pragma once
// Settings kept in the current user's registry (the emulated hive): the main store of an older installation,
// opened as a QSettings store, and the few single values the settings read and write directly.

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// A QSettings store over the key `keyPath` below HKEY_CURRENT_USER. "Group/name" keys are subkeys and values; the
// default value of a key reads as "Default". fileName() names a small marker file that stands for the key.
std::unique_ptr<QSettings> openRegistryStore(const QString& keyPath);

// True when the key below HKEY_CURRENT_USER exists and holds subkeys or values.
bool registryKeyHoldsData(const QString& keyPath);

// Single values below HKEY_CURRENT_USER; a missing key or value reads as empty.
QString readUserRegistryString(const QString& keyPath, const QString& name);
bool userRegistryValueExists(const QString& keyPath, const QString& name);
bool writeUserRegistryString(const QString& keyPath, const QString& name, const QString& data);
bool removeUserRegistryValue(const QString& keyPath, const QString& name);

// The text forms QSettings uses for values that a registry string can't hold as they are ("@Invalid()",
// "@Rect(...)", "@Variant(...)", a leading "@" doubled).
QString registryTextFromVariant(const QVariant& value);
QVariant variantFromRegistryText(const QString& text);
