/*
 * Runs a process plug-in on the previewed file and hosts a second viewer for the file the run
 * produces. loadImpl starts the backend on a fresh request folder; its finished signal leads
 * through onBackendFinished to loadOutput, which picks, creates and attaches the nested viewer. A
 * rejected run or output ends in fail, which sends the reason and then the failed state. Until the
 * nested viewer exists, the preferred size comes from a default and the other viewer calls have
 * nothing to forward to. The free functions for the nested context and folder removal hold no
 * state of the class.
 */
#include "viewers/plugin/processpreviewviewer.h"

#include "framework/viewercontext.h"
#include "framework/viewevent.h"
#include "framework/viewermanager.h"
#include "framework/viewerselector.h"
#include "utilities/errorlog.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitiesprj.h"
#include "viewers/plugin/pluginfailure.h"
#include "viewers/plugin/pluginviewerlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

QString processPreviewRoot()
{
    return QDir(getAutoDelDirPath()).absoluteFilePath(QStringLiteral("process_preview"));
}

QString processPreviewRequestDir(const QUuid& id)
{
    // The id alone names the folder, so it is a direct child of the root, which
    // removeOwnedFolderLater demands before it removes anything.
    return QDir(processPreviewRoot()).absoluteFilePath(id.toString(QUuid::WithoutBraces));
}

ViewerContext* nestedViewerContext(const ViewerContext* host, ViewerBase* nested, const QFileInfo& output,
                                   const QString& type)
{
    ViewerContext* c = ViewerContext::create();
    // Without a host the new context keeps its own theme and pixel ratio; the size and window
    // values further down are still asked of the helpers.
    if (host) {
        c->setTheme(host->theme());
        c->setDevicePixelRatio(host->devicePixelRatio());
    }
    c->setPath(output.absoluteFilePath());
    // Lower case gives one spelling to work with: "OUT.PDF" becomes "pdf".
    c->setSuffix(output.suffix().toLower());
    c->setViewerType(type);
    c->setMaxViewerSize(viewerContextSizeMax(host));
    c->setMinViewerSize(viewerContextSizeMin(host));
    c->setIsMainWnd(viewerContextIsMainWnd(host));
    c->setWndIndex(viewerContextWndIndex(host));
    // These are moved, not copied: setting an invalid QVariant removes the dynamic property from
    // the viewer, so the context alone holds the value afterwards.
    for (const char* name : {"plugin_meta", "plugin_version", "plugin_cmd"}) {
        const QVariant v = nested->property(name);
        if (v.isValid()) {
            c->setProperty(QString::fromLatin1(name), v);
            nested->setProperty(name, QVariant());
        }
    }
    return c;
}

ProcessPreviewViewer::ProcessPreviewViewer(const ExtensionRecord& record, QWidget* parent)
    : ViewerBase(parent), m_record(record), m_backend(this)
{
    setProperty("glim_preserve_preview_policy", true);
    connect(&m_backend, &ProcessBackend::finished, this, &ProcessPreviewViewer::onBackendFinished);
}

ProcessPreviewViewer::~ProcessPreviewViewer()
{
    // The folder goes on the worker pool: a plug-in may have left many files in it. Only this preview's own
    // request folder is removed, through the guard that keeps removals inside the preview root.
    m_backend.cancel(m_requestId, true);
    // The nested viewer goes before the folder removal is queued, so that it no longer has the
    // output open. The QPointer is null if the viewer was already deleted, and deleting null does
    // nothing.
    delete m_nested.data();
    if (!m_requestDir.isEmpty())
        removeOwnedFolderLater(m_requestDir, processPreviewRoot());
}

void removeOwnedFolderLater(const QString& folder, const QString& root)
{
    // Besides the guard, the folder's parent must be the root itself: root/<id> passes, while
    // root/<id>/sub and the root are refused.
    if (!checkRemovalTarget(folder, root) || QFileInfo(folder).absolutePath() != QFileInfo(root).absoluteFilePath())
        return;
    // The lambda holds copies of both paths and nothing of the viewer, since it usually runs when
    // the viewer is gone.
    QThreadPool::globalInstance()->start([folder, root] {
        // A killed plug-in may still hold a file for a moment: a few more tries on the pool.
        removeOwnedDirWithRetry(folder, root, 3, 200);
    });
}

QString ProcessPreviewViewer::getViewerName()
{
    return m_record.name;
}

QSize ProcessPreviewViewer::getPreferredSize()
{
    if (m_nested)
        return m_nested->getPreferredSize();
    // The default size before there is an output, scaled by the pixel ratio: 1.5 gives 1200 x 900.
    return QSize(int(std::lround(800 * m_dpr)), int(std::lround(600 * m_dpr)));
}

void ProcessPreviewViewer::appendProperties()
{
    if (m_nested)
        m_nested->appendProperties();
}

void ProcessPreviewViewer::updateDPR(double ratio)
{
    // Kept even without a nested viewer, because the default preferred size is computed from it.
    m_dpr = ratio;
    if (m_nested)
        m_nested->updateDPR(ratio);
}

void ProcessPreviewViewer::updateTheme(int theme)
{
    if (m_nested)
        m_nested->updateTheme(theme);
}

// An empty reason skips the log line and the message and sends only the failed state.
void ProcessPreviewViewer::fail(const QString& reason)
{
    // The window shows the reason on the page that replaces this viewer, which it may delete at the failure: the
    // reason goes first, and nothing of this viewer is touched after the failure.
    QPointer<ProcessPreviewViewer> self(this);
    if (!reason.isEmpty()) {
        GLIM_ERROR(lcPluginViewer) << glim_log::noquote << "process preview failed:" << reason;
        emit sigCommand(VCT_ShowToastMsg, reason);
    }
    if (self)
        emit sigCommand(VCT_StateChange, int(VCV_LoadFailed));
}

void ProcessPreviewViewer::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    m_content = content;
    m_controlBar = controlBar;
    const QFileInfo file(context() ? context()->path() : QString());
    // A new id for each load keeps the outputs of two runs apart. It names both the request and
    // its folder, and the destructor cancels by it.
    m_requestId = QUuid::createUuid();
    m_requestDir = processPreviewRequestDir(m_requestId);
    BackendRequest request;
    request.id = m_requestId;
    request.capability = ExtensionCapability::Preview;
    request.inputFile = file.absoluteFilePath();
    request.outputDirectory = m_requestDir;
    request.ownedRoot = processPreviewRoot();
    QDir().mkpath(m_requestDir);
    // Loading is announced before the backend starts, so a failure reported during execute still
    // comes after it.
    emit sigCommand(VCT_StateChange, int(VCV_Loading));
    // The change below is for this run only, so it is made on a copy. The contains check keeps the
    // subscript from adding an invocation the record doesn't have.
    ExtensionRecord copy = m_record;
    if (copy.invocations.contains(ExtensionCapability::Preview))
        copy.invocations[ExtensionCapability::Preview].noCache = false; // the output goes with the request folder
    m_backend.execute(copy, request);
}

void ProcessPreviewViewer::onBackendFinished(const BackendResult& result)
{
    // A run without an error but also without an output file counts as failed too.
    if (!result.error.isEmpty() || result.outputFile.isEmpty()) {
        qCDebug(lcPluginViewer) << "process preview failed:" << result.error;
        fail(pluginRunFailureText(m_record.name, result));
        return;
    }
    loadOutput(result.outputFile);
}

void ProcessPreviewViewer::loadOutput(const QString& outputPath)
{
    const QFileInfo output(outputPath);
    const QString cannotShow = pluginOutputFailureText(m_record.name, output.fileName());
    if (!output.exists()) {
        fail(pluginRunFailureText(m_record.name, {}));
        return;
    }
    if (ViewerSelector::isTypeDisabled(output.suffix())) {
        qCDebug(lcPluginViewer) << "disabled => property only";
        fail(cannotShow);
        return;
    }
    QStringList names = ViewerManager::getViewersForFile(output);
    // Drops the converter viewer by name and others by the "type" in their plug-in data, in any
    // letter case, so an output is not sent through another conversion. A viewer without such data
    // has an empty type and stays.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& name) {
                                   if (name == QLatin1String("Plugin_Convert"))
                                       return true;
                                   const QVariantMap meta = ViewerManager::getDescriptor(name)
                                                                .value(QStringLiteral("__plugin_meta"))
                                                                .toMap();
                                   return meta.value(QStringLiteral("type"))
                                              .toString()
                                              .compare(QLatin1String("convert"), Qt::CaseInsensitive) == 0;
                               }),
                names.end());
    if (names.isEmpty()) {
        qCDebug(lcPluginViewer) << "no matching viewer" << output;
        fail(cannotShow);
        return;
    }
    const QString name = names.first();
    // The first remaining name wins, and "Unknown" as the first is treated like no match.
    if (name == QLatin1String("Unknown")) {
        qCDebug(lcPluginViewer) << "matching viewer with" << name << output;
        fail(cannotShow);
        return;
    }
    ViewerBase* nested = ViewerManager::createInstanceByName(name, nullptr);
    if (!nested) {
        qCDebug(lcPluginViewer) << "createInstanceByName" << name;
        fail(cannotShow);
        return;
    }
    m_nested = nested;
    // Adding to the layout gives the viewer its parent widget; without a layout this viewer
    // becomes the parent.
    if (m_content)
        m_content->addWidget(nested);
    else
        nested->setParent(this);
    connect(nested, &ViewerBase::sigCommand, this,
            [this](int command, const QVariant& data) { emit sigCommand(command, data); });
    ViewerContext* c = nestedViewerContext(context(), nested, output, name);
    // The context has no other owner. The destroyed signal comes after the destructors of the
    // viewer's own classes, so these can still read the context.
    connect(nested, &QObject::destroyed, nested, [c] { delete c; });
    // Attaching comes last: the viewer has its parent and its commands are relayed before it can
    // emit any while loading.
    attachViewerContext(nested, m_controlBar, c);
}

void ProcessPreviewViewer::customEvent(QEvent* event)
{
    if (event->type() == ViewEvent::kType && static_cast<ViewEvent*>(event)->kind() == ViewEvent::CT_PostLoaded) {
        QObject* receiver = m_nested ? static_cast<QObject*>(m_nested.data())
                                     : findChild<ViewerBase*>(QString(), Qt::FindDirectChildrenOnly);
        // A new event is posted because Qt deletes the delivered one after this handler. Without a
        // receiver only the base class sees the event.
        if (receiver)
            QCoreApplication::postEvent(receiver, new ViewEvent(ViewEvent::CT_PostLoaded, QVariant()));
    }
    ViewerBase::customEvent(event);
}
