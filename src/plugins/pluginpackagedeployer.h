#pragma once
// Prepares a plug-in package folder for installation. A folder directly in the install root is taken where it is; any
// other is copied into a new, uniquely named folder of the install root, recorded as an install candidate in the
// journal before the first byte is written, so that an interrupted or declined copy is found and removed later. The
// copy takes content only: files are written owner read-write, folders owner-only, links and special files refuse
// the package unread, and exactly the files the manifest names as command or entry become executable.

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"
#include "plugins/pluginpackagestore.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace glim_plugin {

struct PreparedPackage {
    PackagePath packagePath;
    ExtensionRegistryReference reference;
    bool ownsDirectory = false; // the folder was made by this preparation and is a journalled candidate
};

} // namespace glim_plugin

Q_DECLARE_METATYPE(glim_plugin::PreparedPackage)

class PluginPackageDeployer {
public:
    using CandidateHook = std::function<bool(const PackageCandidate&, QString*)>;
    // Checks the syntax definitions a package carries; false with one line per bad file. Set by the layer that owns
    // the syntax definition reader; unset, packages pass.
    using SyntaxCheck = std::function<bool(const QString& packageRoot, QStringList* errors)>;

    explicit PluginPackageDeployer(PluginPackageStore* store);
    PluginPackageDeployer(CandidateHook addCandidate, CandidateHook updateCandidate, CandidateHook cancelCandidate);

    bool prepare(const QString& manifestPath, const QString& installRoot, const std::function<bool()>& isCancelled,
                 glim_plugin::PreparedPackage* result, QString* error);

    static bool copyPackageTree(const QString& source, const QString& destination,
                                const std::function<bool()>& isCancelled, QString* error);
    static QString destinationName(const ExtensionRecord& record);
    static void setSyntaxCheck(SyntaxCheck check);
    // Where the unique part of this deployer's destination names comes from (a random UUID unless set; tests make
    // names collide).
    void setUuidSource(std::function<QUuid()> source) { m_uuidSource = std::move(source); }

private:
    static QString destinationName(const ExtensionRecord& record, const QUuid& unique);
    bool prepareInPlace(const QString& source, const QString& root, const ExtensionRecord& record,
                        const QString& manifestPath, const std::function<bool()>& isCancelled,
                        glim_plugin::PreparedPackage* result, QString* error);
    bool prepareCopy(const QString& source, const QString& root, const ExtensionRecord& record,
                     const QString& manifestPath, const std::function<bool()>& isCancelled,
                     glim_plugin::PreparedPackage* result, QString* error);
    void rollback(PackageCandidate& candidate, const QString& destination, QString* error);

    CandidateHook m_addCandidateHook;
    CandidateHook m_updateCandidateHook;
    CandidateHook m_cancelCandidateHook;
    PluginPackageStore* m_store = nullptr;
    std::function<QUuid()> m_uuidSource;
};

std::optional<ExtensionRegistryReference>
makePackageReference(const ExtensionRecord& record, const QString& packageDirectory, const QString& manifestPath);
