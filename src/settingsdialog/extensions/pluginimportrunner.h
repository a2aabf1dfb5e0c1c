#pragma once
// The file work of adding a plug-in, kept off the user-interface thread: a chosen file is read and classified on a
// worker (PluginFileProbe), and a "plugin.json" is checked and copied into the install folder on a worker while the
// package journal in the settings store is written on this object's thread. Answers come back on this object's thread;
// one for a request that a newer request replaced, or that cancel() dropped, never arrives.

#include "settingsdialog/extensions/settingspluginimportoutcome.h"
#include "settingsdialog/install/plugininstalltypes.h"

#include "plugins/extensionrecord.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ExtensionStateService;
class QSettings;

// What a worker learned of a chosen file. Only a regular file of at most kMaxManifestBytes is read.
struct PluginFileProbe {
    QString path;
    bool archive = false;                     // ".zip" (any case): never read here, it goes to the installer
    bool exists = false;                      // the path names something
    bool regular = false;                     // a regular file of manifest size
    bool opened = false;                      // ... that opened for reading
    QString openError;                        // why it did not open
    bool jsonObject = false;                  // its text is a JSON object
    bool schemaVersion = false;               // ... with "schema_version" (the canonical form)
    std::optional<ExtensionRecord> canonical; // the canonical manifest, loaded with the file's folder as root
    plugin_install::JsonParseRet legacy;      // the older form, read only for an object without "schema_version"
};

// Reads and classifies one file; safe on any thread.
PluginFileProbe probePluginFile(const QString& path);

class PluginImportRunner : public QObject {
    Q_OBJECT
public:
    explicit PluginImportRunner(QObject* parent = nullptr);
    ~PluginImportRunner() override;

    bool isBusy() const { return m_busy; }
    // Drops the answer in flight; a copy under way stops at its next file and removes what it made.
    void cancel();

    void probe(const QString& path, std::function<void(const PluginFileProbe&)> done);
    // SettingsPluginImportHelper::prepareImport in two halves: the checks, the copy and the manifest loads on a
    // worker, the staging in the service here. A package copied for an answer that is dropped is cancelled again.
    void prepare(const QString& manifestPath, std::optional<ExtensionCapability> required,
                 ExtensionStateService* service, const QString& installDir, const QString& capabilityLabel,
                 QSettings* settings, std::function<void(const SettingsPluginImportOutcome&)> done);

signals:
    void sigBusyChanged(bool busy);

private:
    struct Flag;
    quint64 begin();
    void end(quint64 generation);

    quint64 m_generation = 0;
    bool m_busy = false;
    std::shared_ptr<Flag> m_cancel;
};
