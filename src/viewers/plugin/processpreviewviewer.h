#pragma once
// The viewer of a process plug-in's Preview capability: runs the plug-in on the file into a request folder of its
// own and shows the output with the viewer the framework picks for it (never another process preview or converter),
// passing that viewer's commands on as its own. Closing it kills the plug-in's process tree and removes the folder.

#include "framework/viewerbase.h"
#include "plugins/extensionrecord.h"
#include "plugins/processbackend.h"

#include <QPointer>
#include <QUuid>

class ProcessPreviewViewer : public ViewerBase {
    Q_OBJECT
public:
    ProcessPreviewViewer(const ExtensionRecord& record, QWidget* parent = nullptr);
    ~ProcessPreviewViewer() override;

    QString getViewerName() override;
    QSize getPreferredSize() override;
    void appendProperties() override;
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

    ViewerBase* nestedViewer() const { return m_nested; }
    QString requestFolder() const { return m_requestDir; }
    // The plug-in process of the run; 0 when none runs.
    qint64 pluginPid() const { return m_backend.currentPid(); }

protected:
    void customEvent(QEvent* event) override;

private:
    void onBackendFinished(const BackendResult& result);
    void loadOutput(const QString& outputPath);
    void fail(const QString& reason);

    ExtensionRecord m_record;
    ProcessBackend m_backend;
    QUuid m_requestId;
    QString m_requestDir;
    QBoxLayout* m_content = nullptr;
    QHBoxLayout* m_controlBar = nullptr;
    QPointer<ViewerBase> m_nested;
    double m_dpr = 1.0;
};

// Every process preview's output lies below this folder, inside this process's private auto-delete folder.
QString processPreviewRoot();
QString processPreviewRequestDir(const QUuid& id);
// Removes a run's folder on the worker pool; only a direct child of the root, through the removal guard.
void removeOwnedFolderLater(const QString& folder, const QString& root);

// Builds the nested viewer for an output file (shared with the converter viewer): the context that the nested
// viewer gets from its host's, with the plug-in properties moved over from the viewer. The caller owns it.
class ViewerContext;
ViewerContext* nestedViewerContext(const ViewerContext* host, ViewerBase* nested, const QFileInfo& output,
                                   const QString& type);
