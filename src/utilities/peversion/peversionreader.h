#pragma once
// Reads the string tables of the version resource of a Windows program or library (PE image) without any system
// call: every offset, length and count read from the file is checked against the buffer, nesting is bounded, and a
// malformed image gives an empty result, never a crash.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace glim_util::pe {

struct VersionResource {
    // "\VarFileInfo\Translation": (language, code page) pairs in file order.
    QList<std::pair<quint16, quint16>> translations;
    // "\StringFileInfo\<table>\<key>": table keys are kept as written (for example "040904b0").
    QMap<QString, QMap<QString, QString>> tables;

    bool isEmpty() const { return translations.isEmpty() && tables.isEmpty(); }
    // The value of a key in a table; the table name compares without regard to case, like the system's query.
    std::optional<QString> query(const QString& table, const QString& key) const;
};

// Limits of the reader; a file above maxImageBytes is not read.
inline constexpr qint64 maxImageBytes = 512ll * 1024 * 1024;
inline constexpr int maxResourceEntries = 4096;
inline constexpr int maxVersionNodes = 4096;

// The version resource found in the image bytes; empty when there is none or the image is malformed.
VersionResource parseVersionResource(const QByteArray& image);
// The raw VS_VERSIONINFO block (as stored in the resource) parsed alone.
VersionResource parseVersionInfoBlock(const QByteArray& block);
// Reads the file (mapped, up to maxImageBytes) and parses it.
VersionResource readVersionResource(const QString& path);

} // namespace glim_util::pe
