#pragma once
// The settings backup file: a Qt data stream (version 19, big-endian) with a 48-byte header, five information
// records and the key/value pairs of the main store.

#include <QByteArray>
#include <QDataStream>
#include <QStringList>

struct SettingsBackupHeader {
    QByteArray text;
    quint32 number = 0;
    double version = 0.0;
};

// Stream version of the backup file (the encodings of Qt 5.13 to 5.15).
constexpr int kSettingsBackupStreamVersion = QDataStream::Qt_5_13;

SettingsBackupHeader settingsBackupHeader();
void writeSettingsBackupHeader(QDataStream& stream, const SettingsBackupHeader& header);
SettingsBackupHeader readSettingsBackupHeader(QDataStream& stream);
bool isSettingsBackupHeader(const SettingsBackupHeader& header);
// Keys that are neither exported nor imported: per-installation state, not preferences.
QStringList settingsExportExcludedKeys();

// Result texts of an import that was refused.
inline constexpr const char* kSettingsBackupInvalidFormat = "Invalid data format";
inline constexpr const char* kSettingsBackupDamaged =
    "The settings file is incomplete or damaged; no setting was changed";
