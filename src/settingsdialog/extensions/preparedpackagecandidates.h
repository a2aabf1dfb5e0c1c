#pragma once
// The package candidates this dialog prepared, in import order, with the manifests they were adopted with: a new
// candidate replaces those of its id or package path, the service stages them for edits and checks, and a cancel
// hands the folders this dialog deployed to the package cleaner.

#include "plugins/extensionrecord.h"
#include "plugins/pluginpackagedeployer.h"
#include "plugins/pluginpackagestore.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ExtensionManifestLoader;
class ExtensionStateService;
class QSettings;
struct ExtensionRegistryReference;

class PreparedPackageCandidates {
public:
    // store: the settings store the package journal is written in, asked for only when needed.
    PreparedPackageCandidates(ExtensionManifestLoader& loader, std::function<QSettings*()> store);

    void setService(ExtensionStateService* service) { m_service = service; }

    const QList<glim_plugin::PreparedPackage>& list() const { return m_candidates; }
    QList<glim_plugin::PackagePath> cancelledPaths() const { return m_cancelled; }
    // Adds a candidate last, replacing every candidate of the same id (letter case ignored) or the same package
    // path; a replaced candidate's folder that this dialog deployed elsewhere goes to the package cleaner. Without
    // a manifest, a canonical one is loaded on a worker.
    void adopt(const glim_plugin::PreparedPackage& package, const std::optional<ExtensionRecord>& manifest);
    // The manifest of the candidate of that id: kept, else loaded. Reads no file.
    std::optional<ExtensionRecord> preparedManifest(const QString& id) const;
    // The manifest of a candidate's or a stored reference: kept or loaded, never read here.
    std::optional<ExtensionRecord> manifestOf(const ExtensionRegistryReference& ref) const;
    // A candidate under that manifest key has its manifest kept.
    bool keepsManifest(const QString& key) const;
    bool hasCandidateAt(const QString& key) const;

    // Stages one candidate in the service: a legacy reference as it is, else its package with the manifest kept for
    // it; `missing` is the error when that manifest is gone.
    bool stage(const glim_plugin::PreparedPackage& candidate, const QString& missing, QString* error);
    bool stageAll(QString* error);
    void restoreSession();
    bool cancel(QString* error);
    // After a commit wrote them: none left, none cancelled.
    void clearCommitted();

private:
    ExtensionManifestLoader& m_loader;
    std::function<QSettings*()> m_store;
    ExtensionStateService* m_service = nullptr;
    QList<glim_plugin::PreparedPackage> m_candidates;
    // Manifests of candidates by id in lower case, kept so that edits and checks need not read them again.
    QHash<QString, ExtensionRecord> m_manifests;
    QList<glim_plugin::PackagePath> m_cancelled;
};
