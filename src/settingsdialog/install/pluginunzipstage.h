#pragma once
// The unzip stage of a PluginInstallerTask: the package is inspected and extracted through the ZIP reader into a
// staging folder of its own under the task's staging root. It reports through its task and moves it on to adding.

#include "plugins/pluginzipreader.h"

#include <QObject>
#include <QPointer>
#include <QString>

class PluginInstallArtifacts;
class PluginInstallerTask;
struct PluginInstallRequest;

class PluginUnzipStage : public QObject {
    Q_OBJECT
public:
    explicit PluginUnzipStage(PluginInstallerTask& task);

    void start();
    // True when the reader runs: its cancelled signal completes the cancel.
    bool cancel();
    // The task is going: the reader is stopped without reaching any handler.
    void abandon();

private:
    void onInspected(const glim_plugin::ZipInventory& inventory);
    void onExtracted();
    void onUnzipFailed(const QString& error);
    void onUnzipCancelled();

    PluginInstallerTask& m_task;
    const PluginInstallRequest& m_request;
    PluginInstallArtifacts& m_artifacts;
    QPointer<glim_plugin::PluginZipReader> m_zipReader;
};
