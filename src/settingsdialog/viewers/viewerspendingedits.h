#pragma once
// The Viewers page's pending edits: what the Local detail pane submits (switches, formats and arguments, an older
// plug-in's fields, policies, removals) goes into the draft and onto the rows and is reported to the coordinator;
// what the coordinator applies from the other pages is shown and never emitted again. Unbound, the page writes its
// own draft to the state service.

#include "settingsdialog/viewers/installedpluginrows.h"

#include "plugins/extensionrecord.h"

#include <QObject>
#include <QStringList>

class SettingsWndPlugins;

class ViewersPendingEdits : public QObject {
    Q_OBJECT
public:
    explicit ViewersPendingEdits(SettingsWndPlugins& page);

    // From the detail pane.
    void onEnabledSubmitted(const QString& id, bool enabled);
    void onCanonicalOverridesSubmitted(const QString& id, ExtensionCapability capability, const QStringList& extensions,
                                       const QStringList& arguments);
    void onCanonicalExtensionsReset(const QString& id);
    void onCanonicalArgumentsReset(const QString& id, ExtensionCapability capability);
    void onPluginPolicySubmitted(const MapInfo& mi);
    void onLegacyDraftChanged(const MapInfo& mi);
    void onDeleteRequested(const MapInfo& mi);

    // From the coordinator.
    void applyEnabled(const QString& id, bool enabled);
    void applyExtensionsOverride(const QString& id, const QStringList& extensions);
    void applyExtensionsReset(const QString& id);
    void applyReferenceDeleted(const QString& id);

    // The unbound page's own state write.
    bool writeExtensionState();
    void clearFallbackDraft();
    bool save();

private:
    // Puts the switch into the draft and onto the installed rows; the value in effect.
    bool recordEnabled(const QString& id, bool enabled);
    void stagePackageFolderRemoval(const QString& folder, const QString& installDir);

    SettingsWndPlugins& m_page;
};
