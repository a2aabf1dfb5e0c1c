#pragma once
// Staging over the stored registry itself: the references are read from "Plugins/registry" when staging opens, staged
// in memory, and formulated back into a registry value (unknown stored fields kept) for the commit to write.

#include "settingsdialog/extensions/extensionstagingtarget.h"

#include "plugins/extensionreferencestore.h"

#include <QSet>

class ReferenceStoreStaging : public ExtensionStagingTarget {
public:
    explicit ReferenceStoreStaging(QSettings* settings);

    void beginStaging() override;
    bool isStaging() const override { return m_open; }
    void discardStaging() override;
    void commitStaging() override;
    QList<ExtensionRegistryReference> stagedRegistryItems() const override;
    std::optional<QVariantList> formulateRegistry(QString* error) const override;
    bool stageCanonicalPackage(const ExtensionRegistryReference& reference, const ExtensionRecord& record,
                               QString* error) override;
    bool stageLegacyReference(const ExtensionRegistryReference& reference, QString* error) override;
    bool storeReference(const ExtensionRegistryReference& reference, QString* error) override;
    bool removeReference(const QString& id, QString* error) override;

private:
    qsizetype indexOf(const QString& id) const;

    ExtensionReferenceStore m_store;
    bool m_open = false;
    QList<ExtensionRegistryReference> m_staged;
    QSet<QString> m_removed;
};
