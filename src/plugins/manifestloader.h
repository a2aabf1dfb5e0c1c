#pragma once
// Turning a plug-in package on disk into a resolved record: the canonical "plugin.json" read, checked field by
// field (manifestvalidators.h) and resolved against the package root; the older forms in legacymanifest.h.

#include "plugins/extensionrecord.h"
#include "plugins/legacyitems.h"

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

struct ManifestLoadContext {
    QString manifestPath;
    QString packageRoot;
    QProcessEnvironment environment;
};

struct ManifestLoadResult {
    std::optional<ExtensionRecord> record;
    QStringList warnings;
    QStringList errors;
};

struct ManifestReadResult {
    bool ok = false;
    QJsonObject object;
    QStringList errors;
    QStringList warnings;
};

// A manifest larger than this is refused without being read.
constexpr qint64 kMaxManifestBytes = 4 * 1024 * 1024;

// Reads at most `maxBytes + 1` bytes of a regular file, opened without blocking (a FIFO or a device swapped in after
// a check can't hold the thread). False when it can't be opened as a regular file or a read fails.
bool readRegularFileHead(const QString& path, qint64 maxBytes, QByteArray* bytes);

ManifestReadResult readManifestFile(const QString& manifestPath, const QString& canonicalRoot,
                                    const QString& packageRoot);
// The context's package root made canonical and its manifest read; false with `errors` filled otherwise.
bool readContextManifest(const ManifestLoadContext& context, QString* canonicalRoot, ManifestReadResult* read,
                         QStringList* errors);
ManifestLoadResult loadCanonicalManifest(const ManifestLoadContext& context);
