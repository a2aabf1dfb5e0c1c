/*
 * Runs the unzip stage as a chain of reader signals: start() makes the folder and asks for the
 * inventory, its answer starts the extraction, and the end of that moves the task on to the add
 * stage. The stage keeps no result of its own: the archive and folder paths live in the task's
 * artefacts, and the log lines, progress and closing signals go out through the task. Handlers
 * test the task's cancel flag first, apart from the one that completes a cancel.
 */
#include "settingsdialog/install/pluginunzipstage.h"
#include "settingsdialog/install/plugininstallertask.h"

#include "plugins/packagefilemodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

QString trTask(const char* text)
{
    return QCoreApplication::translate("SettingsWndPluginsInstall", text);
}

} // namespace

// Keeps references into the task, so it must not outlive it; being the task's child, it is also on
// the task's thread.
PluginUnzipStage::PluginUnzipStage(PluginInstallerTask& task)
    : QObject(&task), m_task(task), m_request(task.request()), m_artifacts(task.artifacts())
{
}

void PluginUnzipStage::start()
{
    if (m_task.cancelRequested())
        return;
    m_task.line(QString());
    m_task.heading(trTask("📦 Starting to unzip plugin %1...").arg(m_request.name));
    if (m_artifacts.packagePath.isEmpty() || !QFileInfo::exists(m_artifacts.packagePath)) {
        m_task.line(trTask("Plugin package not found: %1").arg(m_artifacts.packagePath));
        m_artifacts.cleanup();
        emit m_task.sigError();
        return;
    }
    const QString root = PluginInstallerTask::stagingRoot();
    QDir().mkpath(root);
    // Stored before the folder exists, so that cleanup() knows the path if makePath() fails.
    m_artifacts.stagingDir = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!glim_plugin::PackageFileModes::makePath(m_artifacts.stagingDir)) {
        m_task.line(trTask("Failed to create staging directory: %1").arg(m_artifacts.stagingDir));
        m_artifacts.cleanup();
        emit m_task.sigError();
        return;
    }
    if (m_zipReader) {
        m_zipReader->disconnect(this);
        delete m_zipReader.data();
    }
    m_zipReader = new glim_plugin::PluginZipReader(this);
    m_zipReader->setSevenZipProgram(m_task.sevenZipProgram());
    connect(m_zipReader, &glim_plugin::PluginZipReader::inspected, this, &PluginUnzipStage::onInspected);
    connect(m_zipReader, &glim_plugin::PluginZipReader::extracted, this, &PluginUnzipStage::onExtracted);
    connect(m_zipReader, &glim_plugin::PluginZipReader::failed, this, &PluginUnzipStage::onUnzipFailed);
    connect(m_zipReader, &glim_plugin::PluginZipReader::cancelled, this, &PluginUnzipStage::onUnzipCancelled);
    emit m_task.sigProgress(plugin_install::Unzip, 10);
    m_zipReader->readInventory(m_artifacts.packagePath);
}

// False means that no reader signal will follow, so the caller has to complete the cancel itself.
bool PluginUnzipStage::cancel()
{
    if (!m_zipReader)
        return false;
    m_zipReader->cancel();
    return true;
}

// Disconnects before cancelling: otherwise the reader's cancelled signal would run a handler that
// emits through a task being destroyed. The delete is immediate, as no later event loop pass can
// be counted on.
void PluginUnzipStage::abandon()
{
    if (m_zipReader) {
        m_zipReader->disconnect(this);
        m_zipReader->cancel();
        delete m_zipReader.data();
    }
}

void PluginUnzipStage::onInspected(const glim_plugin::ZipInventory& inventory)
{
    if (m_task.cancelRequested() || !m_zipReader)
        return;
    emit m_task.sigProgress(plugin_install::Unzip, 30);
    m_task.line(trTask("Archive inspected. Extracting entries..."));
    m_zipReader->extract(
        m_artifacts.packagePath, inventory,
        glim_plugin::PackagePath::withFields(PluginInstallerTask::stagingRoot(), m_artifacts.stagingDir));
}

void PluginUnzipStage::onExtracted()
{
    if (m_task.cancelRequested())
        return;
    // Called from the reader's own signal, so the reader may only be deleted later; clearing the
    // pointer makes cancel() answer false from here on.
    if (m_zipReader) {
        m_zipReader->deleteLater();
        m_zipReader = nullptr;
    }
    emit m_task.sigProgress(plugin_install::Unzip, 100);
    m_task.line(trTask("Unzip complete for %1.").arg(m_request.name));
    m_task.proceedTo(plugin_install::Add);
}

void PluginUnzipStage::onUnzipFailed(const QString& error)
{
    if (m_task.cancelRequested())
        return;
    m_task.line(trTask("Unzip failed for %1: %2.").arg(m_request.name, error));
    m_artifacts.cleanup();
    emit m_task.sigError();
}

void PluginUnzipStage::onUnzipCancelled()
{
    m_artifacts.cleanup();
    emit m_task.sigCancelled();
}
