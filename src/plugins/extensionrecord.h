#pragma once
// The resolved description of one extension: identity, capabilities with their invocations, the file types it takes,
// where it came from and the user's state for it. Plain value type.

#include "plugins/extensioninvocation.h"
#include "plugins/extensiontypes.h"

#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct ExtensionRecordState {
    bool enabled = true;
    qint64 addedAt = 0;
    QHash<ExtensionCapability, int> ordering;
    QString packageRoot;
    std::optional<ExtensionPreviewState> previewState;
    std::optional<ExtensionControlState> controlState;
};

struct LegacyOrigin {
    LegacySource source = LegacySource::None;
    int sourceIndex = 0;
    int kind = 0; // 1 convert plug-in, 2 library plug-in, 0 otherwise
};

struct ExtensionRecord {
    int schemaVersion = 1;
    QString id;
    QString name;
    QString version;
    QString author;
    QString description;
    QString homepage;
    QString releaseDate;
    QString iconPath;
    QString appMinVersion;
    ExtensionBackend backend = ExtensionBackend::Process;
    QSet<ExtensionCapability> capabilities;
    ExtensionInvocationMap invocations;
    QProcessEnvironment environment; // for its processes, over the system environment
    QStringList extensions;
    ExecutionContract executionContract = ExecutionContract::Legacy;
    std::optional<bool> closeAfterSuccess; // the manifest's "close_after_success"
    ExtensionRecordState state;
    QStringList diagnostics;
    std::optional<LegacyOrigin> legacyOrigin;

    // The user's close-after-success choice, else the manifest's, else true.
    bool effectiveCloseAfterSuccess() const;
    // The order of this record among the records of one capability (0 without an invocation for it).
    int orderingFor(ExtensionCapability capability) const;
};
