#pragma once
// The whole answer of preparing a "plugin.json" import: whether it is now a prepared candidate (and which), how it
// relates to a registered package with the same id, and on failure why, with a message for the user.

#include "plugins/pluginpackagedeployer.h"

#include <QString>

#include <optional>

enum class SettingsPluginImportStatus : qint32 {
    None = 0,
    InvalidManifestName = 1,
    ManifestParseFailed = 2,
    CapabilityMissing = 3,
    AppVersionTooOld = 4,
    ServiceUnavailable = 5,
    IdConflict = 6,
    StageFailed = 7,
    InstallFailed = 8,
    ReservedName = 9,
};

struct SettingsPluginImportOutcome {
    enum class Replacement : qint32 { NewInstall = 0, Upgrade = 1, SameVersion = 2, Downgrade = 3, VersionUnknown = 4 };

    bool ok = false;
    QString extensionId;
    Replacement replacement = Replacement::NewInstall;
    QString previousVersion;
    QString newVersion;
    glim_plugin::PreparedPackage package;
    // The staged package's manifest, so that nothing reads it again.
    std::optional<ExtensionRecord> record;
    SettingsPluginImportStatus status = SettingsPluginImportStatus::None;
    QString message;
    QString detail;

    static SettingsPluginImportOutcome failure(SettingsPluginImportStatus status, const QString& message,
                                               const QString& detail = {})
    {
        SettingsPluginImportOutcome out;
        out.status = status;
        out.message = message;
        out.detail = detail;
        return out;
    }
};

// How an imported version relates to a registered one (dotted numbers, compared per segment).
SettingsPluginImportOutcome::Replacement classifyReplacement(const QString& previousVersion, const QString& newVersion);
