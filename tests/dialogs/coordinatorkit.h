/*
 * Prepares the input of coordinator tests and records what the coordinator does with its pages.
 * Records and candidates are read from manifests on disk, and older viewers are restored from
 * sample data. useStore points a coordinator at the settings and service of a Store, while Pages
 * binds three StandInPage objects to a coordinator of its own, and takeAll then shows which calls
 * a step caused on each.
 */
#pragma once
// What the extension coordinator's tests share: records and candidates read from manifests, three stand-in pages
// bound to one coordinator.
#include "extensiontestkit.h"
#include "heldremoval.h"
#include "importwait.h"
#include "support/testsupport.h"

#include <QThreadPool>

#include "plugins/extensionrecordhelpers.h"
#include "plugins/legacyitems.h"
#include "plugins/manifestloader.h"
#include "plugins/pluginpackagecleaner.h"
#include "settingsdialog/extensions/effectivepreviewrecords.h"
#include "settingsdialog/extensions/pluginimportrunner.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/install/plugininstallertask.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using extkit::StandInPage;
using extkit::Store;

namespace coordkit {


inline ExtensionRecord canonicalRecord(const QString& manifest)
{
    const QString root = QFileInfo(manifest).absolutePath();
    // The record is dereferenced at once, so the manifest has to load successfully.
    return *loadCanonicalManifest({manifest, root, QProcessEnvironment::systemEnvironment()}).record;
}

// An older library viewer: it registers under its name.
inline ExtensionRecord legacyViewer(const QString& id, const QString& name, bool enabled = true)
{
    ExtensionRecord r =
        restoreLegacyRecord(LegacySource::PluginsLocal, statekit::legacyData("dll", name, "/opt/" + id), id, 0)
            .records.first();
    r.state.enabled = enabled;
    return r;
}

inline glim_plugin::PreparedPackage candidateOf(const QString& manifest, const QString& id = {})
{
    const QString root = QFileInfo(manifest).absolutePath();
    glim_plugin::PreparedPackage p;
    // For "/x/plugins/acme/plugin.json" the fields are "/x/plugins" and "/x/plugins/acme".
    p.packagePath = glim_plugin::PackagePath::withFields(QFileInfo(root).absolutePath(), root);
    // An id passed in replaces the manifest's, so a candidate can carry another id than its
    // package.
    p.reference.id = id.isEmpty() ? canonicalRecord(manifest).id : id;
    p.reference.executionContract = ExecutionContract::CanonicalV1;
    p.reference.packageRoot = root;
    // Fixed name, so the manifest passed in has to be called plugin.json.
    p.reference.manifestRelativePath = "plugin.json";
    p.reference.capabilityHints = canonicalRecord(manifest).capabilities;
    return p;
}

// A coordinator working on the store's settings and state service.
inline void useStore(SettingsExtensionCoordinator& c, const Store& s)
{
    // The Store keeps owning both objects, so it has to outlive the coordinator's use of them.
    c.setSettingsStore(s.settings.get());
    c.setServices(nullptr, s.service.get(), nullptr);
}

// Three stand-in pages bound to one coordinator.
struct Pages {
    // Declared before the pages, so it still exists while they are destroyed.
    SettingsExtensionCoordinator c;
    StandInPage viewers{Viewers};
    StandInPage controls{Controls};
    StandInPage properties{Properties};
    Pages()
    {
        c.bindPage(&viewers);
        c.bindPage(&controls);
        c.bindPage(&properties);
        // Drops the calls made while binding, so a test starts with empty lists.
        takeAll();
    }
    StandInPage& page(int kind) { return kind == Viewers ? viewers : kind == Controls ? controls : properties; }
    QList<QStringList> takeAll() { return {viewers.take(), controls.take(), properties.take()}; }
};

inline QStringList csv(const QString& text)
{
    // Splitting an empty string would give one empty element instead of an empty list. The
    // separator is "|", so "a|b" gives two.
    return text.isEmpty() ? QStringList() : text.split('|');
}


} // namespace coordkit
