/*
 * Shows a file by letting an older converter plug-in turn it into another file and nesting a
 * viewer for that output. loadImpl only keeps the layouts; the work starts with the CT_HashReady
 * event, whose digest and path go through ready2Convert to runConverter. A cached output goes from
 * there straight to onPluginConverted; otherwise the backend runs in a staging folder and
 * onConverterDone moves the output into the cache first. onPluginConverted then creates and
 * attaches the nested viewer. The source path is compared with the context's before the run and
 * again before the output is shown, so a result for another file is refused.
 */
#include "viewers/plugin/viewerplugin4convert.h"

#include "framework/viewercontext.h"
#include "framework/viewermanager.h"
#include "framework/viewerselector.h"
#include "framework/viewevent.h"
#include "platform/core/locations.h"
#include "plugins/extensionregistry.h"
#include "plugins/legacyconverters.h"
#include "services/placeholders.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitiesprj.h"
#include "viewers/plugin/pluginfailure.h"
#include "viewers/plugin/pluginviewerlog.h"
#include "viewers/plugin/previewcapabilitybridge.h"
#include "viewers/plugin/processpreviewviewer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QUuid>

#include <cmath>

namespace {

// Staging folders lie in the auto-delete folder, apart from the cache that cacheFolder places
// below the temp folder for later previews to reuse.
QString runRoot()
{
    return QDir(getAutoDelDirPath()).absoluteFilePath(QStringLiteral("convert_run"));
}

bool startsWithPath(const QString& path, const QString& prefix)
{
    // The comparison follows the platform's rule for paths: where case doesn't matter,
    // "C:/Temp/a.pdf" starts with "c:/temp". It compares plain text, so both sides need the same
    // separators.
    const Qt::CaseSensitivity cs = glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return path.startsWith(prefix, cs);
}

} // namespace

ViewerPlugin4Convert::ViewerPlugin4Convert(QWidget* parent, const ExtensionRegistry* registry)
    : ViewerBase(parent), m_registry(registry), m_backend(this)
{
    setProperty("glim_preserve_preview_policy", true);
    connect(&m_backend, &ProcessBackend::finished, this, &ViewerPlugin4Convert::onConverterDone);
    qCDebug(lcConvert) << "[convert]" << this;
}

ViewerPlugin4Convert::~ViewerPlugin4Convert()
{
    qCDebug(lcConvert) << "[convert]"
                       << "~" << this;
    // The backend is reset first, before the nested viewer goes and the folder it writes to is
    // queued for removal.
    m_backend.reset(true);
    delete nested();
    if (!m_runDir.isEmpty())
        removeOwnedFolderLater(m_runDir, runRoot());
}

// The key is the extension id or, without one, the path and entry: "/p/conv" and "run" give
// "/p/conv/run". Its MD5 serves as a folder name of 32 hex digits, free of separators. A converter
// with a changed key gets a new, empty cache folder.
QString ViewerPlugin4Convert::cacheFolder(const QVariantMap& plugin)
{
    QString key = plugin.value(QStringLiteral("extension_id")).toString();
    if (key.isEmpty())
        key = plugin.value(QStringLiteral("path")).toString() + QLatin1Char('/') +
              plugin.value(QStringLiteral("entry")).toString();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
    return QDir(getTempDirPath()).absoluteFilePath(QStringLiteral("convert/") + hash);
}

ViewerBase* ViewerPlugin4Convert::nested() const
{
    // No pointer to the nested viewer is kept: it is whichever ViewerBase is a direct child. The
    // result is null before a conversion has succeeded, so callers check it, and a viewer placed
    // under another parent would not be found.
    return findChild<ViewerBase*>(QString(), Qt::FindDirectChildrenOnly);
}

QString ViewerPlugin4Convert::getViewerName()
{
    return QStringLiteral("Plugin_Convert");
}

QSize ViewerPlugin4Convert::getPreferredSize()
{
    const QSize custom = property("custom_size").toSize();
    // The property is set by runConverter from the converter's ratio argument and takes precedence
    // over the nested viewer's own wish. When it is unset, toSize gives -1 x -1, which is not
    // used.
    if (property("custom_size").isValid() && custom.width() >= 0 && custom.height() >= 0)
        return custom;
    if (ViewerBase* n = nested())
        return n->getPreferredSize();
    // Used until an output is shown; a pixel ratio of 2 gives 1600 x 1200.
    return QSize(int(std::lround(800 * m_dpr)), int(std::lround(600 * m_dpr)));
}

void ViewerPlugin4Convert::appendProperties()
{
    if (ViewerBase* n = nested())
        n->appendProperties();
}

void ViewerPlugin4Convert::updateDPR(double ratio)
{
    m_dpr = ratio;
    if (ViewerBase* n = nested())
        n->updateDPR(ratio);
}

void ViewerPlugin4Convert::updateTheme(int theme)
{
    if (ViewerBase* n = nested())
        n->updateTheme(theme);
}

// Nothing is loaded yet, as the conversion needs the digest. The layouts wait here for
// onPluginConverted.
void ViewerPlugin4Convert::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    m_content = content;
    m_controlBar = controlBar;
}

QVariantMap ViewerPlugin4Convert::pluginForFile(const QFileInfo& file, bool includeDisabled)
{
    // Without a registry the map is empty, which ready2Convert takes as no converter for the file.
    return m_registry ? legacyPluginsForFile(file, includeDisabled, m_registry) : QVariantMap();
}

// Called without a reason, it sends only the failed state and shows no message.
void ViewerPlugin4Convert::fail(const QString& reason)
{
    // The reason goes first: the window may delete this viewer at the failure.
    QPointer<ViewerPlugin4Convert> self(this);
    if (!reason.isEmpty())
        emit sigCommand(VCT_ShowToastMsg, reason);
    if (self)
        emit sigCommand(VCT_StateChange, int(VCV_LoadFailed));
}

void ViewerPlugin4Convert::customEvent(QEvent* event)
{
    if (event->type() == ViewEvent::kType) {
        auto* e = static_cast<ViewEvent*>(event);
        if (e->kind() == ViewEvent::CT_HashReady) {
            // The event carries the digest and then the path; with fewer than two strings it is
            // ignored.
            const QStringList data = e->data().toStringList();
            if (data.size() >= 2)
                ready2Convert(data.at(0), data.at(1));
            return; // a failure may have let the host delete this viewer
        }
        if (e->kind() == ViewEvent::CT_PostLoaded) {
            if (ViewerBase* n = nested())
                QCoreApplication::postEvent(n, new ViewEvent(ViewEvent::CT_PostLoaded, QVariant()));
        }
    }
    ViewerBase::customEvent(event);
}

void ViewerPlugin4Convert::ready2Convert(const QString& md5, const QString& path)
{
    const QString contextPath = context() ? context()->path() : QString();
    // A digest that belongs to another file than the context's must not start a run: the output
    // would be stored and shown under the wrong source.
    if (contextPath != path) {
        GLIM_ERROR(lcConvert) << contextPath << path;
        fail();
        return;
    }
    if (QFileInfo(path).isDir()) {
        GLIM_ERROR(lcConvert) << "onFileHashReady: dir" << path;
        fail();
        return;
    }
    // Disabled converters are left out, so a file that only they take ends as a failure.
    const QVariantMap plugin = pluginForFile(QFileInfo(path), false);
    if (plugin.isEmpty()) {
        GLIM_ERROR(lcConvert) << "no plugin" << path;
        fail();
        return;
    }
    runConverter(md5, path, plugin);
}

void ViewerPlugin4Convert::runConverter(const QString& md5, const QString& path, const QVariantMap& plugin)
{
    m_pluginName = plugin.value(QStringLiteral("name")).toString();
    // The digest names the output and is the key of the cache lookup, so without one the outputs
    // of different files could not be told apart.
    if (md5.isEmpty()) {
        GLIM_ERROR(lcConvert) << "empty md5";
        fail();
        return;
    }
    QStringList args = plugin.value(QStringLiteral("args")).toStringList();
    // A converter opts out of the cache through its "no_cache" value or through either marker
    // among its arguments. The markers are meant for this viewer and are removed before the
    // program sees them.
    const bool noCache = plugin.value(QStringLiteral("no_cache")).toBool() ||
                         args.contains(QStringLiteral("${no_cache}")) ||
                         args.contains(QStringLiteral("*GLIM_NO_CACHE*"));
    args.removeAll(QStringLiteral("${no_cache}"));
    args.removeAll(QStringLiteral("*GLIM_NO_CACHE*"));
    const QString ratioKey = QStringLiteral("--glim_viewer_ratio=");
    for (const QString& a : std::as_const(args)) {
        if (!a.contains(ratioKey, Qt::CaseInsensitive))
            continue;
        QString rest = a;
        rest.remove(ratioKey, Qt::CaseInsensitive);
        bool ok = false;
        // The number is a percentage of the screen's available size: "--glim_viewer_ratio=60" on
        // 1920 x 1040 gives 1152 x 624. Text that is not a number sets no size, but the argument
        // is removed all the same.
        const float ratio = rest.toFloat(&ok);
        if (ok && screen()) {
            const QSize avail = screen()->availableSize();
            setProperty("custom_size", QSize(int(std::lround(avail.width() * ratio / 100.0)),
                                             int(std::lround(avail.height() * ratio / 100.0))));
            qCDebug(lcConvert) << "[convert]"
                               << "found custom size" << ratio;
        }
        // removeAll gets a copy because the reference points into the list being changed, and the
        // loop must end here as its iterators are no longer valid. Only the first ratio argument
        // is therefore read.
        args.removeAll(QString(a));
        break;
    }

    // An empty folder name stands for no cache, here and later in onConverterDone.
    m_cacheDir = noCache ? QString() : cacheFolder(plugin);
    if (!m_cacheDir.isEmpty()) {
        if (QFileInfo(m_cacheDir).isDir()) {
            // The lookup goes by the source's digest, so an edited file misses its old output,
            // while a renamed or copied one still finds it.
            const QStringList cached = outputFiles(m_cacheDir, md5);
            qCDebug(lcConvert) << "[convert]"
                               << "looking for converted, matching file name count:" << cached.size();
            if (!cached.isEmpty()) {
                qCDebug(lcConvert) << "[convert]"
                                   << "found converted file";
                // A hit skips the run, so the path is handed over directly; m_lastSource is set
                // only for a real run.
                onPluginConverted(path, QFileInfo(cached.first()));
                return;
            }
        }
        QDir().mkpath(m_cacheDir);
    }
    qCDebug(lcConvert) << "[convert]"
                       << "run converter";
    // A second conversion in the same viewer gives up the folder of the first one, as the
    // destructor knows only the latest.
    if (!m_runDir.isEmpty())
        removeOwnedFolderLater(m_runDir, runRoot());
    // A folder of its own for each run keeps two viewers that convert the same file from writing
    // over each other.
    m_runDir = QDir(runRoot()).absoluteFilePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(m_runDir);
    // Kept for onConverterDone, which passes it on to be compared with the context's path once
    // more.
    m_lastSource = path;
    // The stem is the digest inside the run folder, so an output such as <digest>.pdf keeps a name
    // that the cache lookup finds after the move.
    const QString stem = QDir(m_runDir).absoluteFilePath(md5);
    // "${output_file}" in the same pass: an input file whose name holds it stays as it is.
    args = expandArguments(args, {QDir::toNativeSeparators(path), QString(), stem, std::nullopt},
                           PlaceholderForm::Command);
    // Removes arguments that consist of this marker alone, in any letter case; one that merely
    // contains it stays.
    args.removeIf([](const QString& a) {
        return a.compare(placeholderText(Placeholder::UseBackslash), Qt::CaseInsensitive) == 0;
    });
    const QDir folder(plugin.value(QStringLiteral("path")).toString());
    ProcessRunRequest request;
    // The entry is taken relative to the plug-in's folder, which is also the working directory; an
    // absolute entry would be used as it is.
    request.program = folder.absoluteFilePath(plugin.value(QStringLiteral("entry")).toString());
    request.arguments = args;
    request.workingDirectory = folder.absolutePath();
    request.environment = QProcessEnvironment::systemEnvironment();
    request.outputDirectory = m_runDir;
    request.ownedRoot = runRoot();
    request.outputStem = stem;
    // Only exit code 0 is listed as success, and onConverterDone lets no result with an error into
    // the cache.
    request.successExitCodes = {0};
    request.timeoutMs = -1;
    request.clearOutputDirectory = true; // a killed or failed run leaves nothing behind
    request.useCmdWrapper = false;
    qCDebug(lcConvert) << "[convert]"
                       << "invoke:" << request.workingDirectory << request.program << args;
    // A refused request is reported as a result first, whose failure may have let the host delete this viewer.
    const QPointer<ViewerPlugin4Convert> self(this);
    // The order in the condition matters: the guard is read after runRequest returns, because the
    // viewer may be deleted during that call. Nothing of this viewer may be used when the guard is
    // null.
    if (!m_backend.runRequest(request) && self) {
        GLIM_ERROR(lcConvert) << "invoke err";
        BackendResult refused;
        refused.error = QStringLiteral("its program could not be started");
        fail(pluginRunFailureText(m_pluginName, refused));
    }
}

void ViewerPlugin4Convert::onConverterDone(const BackendResult& result)
{
    if (!result.error.isEmpty() || result.outputFile.isEmpty()) {
        GLIM_ERROR(lcConvert) << "converter error:" << result.error;
        fail(pluginRunFailureText(m_pluginName, result));
        return;
    }
    QString output = result.outputFile;
    // The backend named an output, but the file is not there; the failure text is built from an
    // empty result.
    if (!QFile::exists(output)) {
        fail(pluginRunFailureText(m_pluginName, {}));
        return;
    }
    if (!m_cacheDir.isEmpty()) {
        // Only an accepted run's output joins the cache, under the converter's own key.
        const QString target = QDir(m_cacheDir).absoluteFilePath(QFileInfo(output).fileName());
        // QFile::rename doesn't replace an existing file, so an older output of the same name is
        // removed first. If the move fails, the output is shown from the run folder, which stays
        // until the next run or the destructor, and is just not cached.
        QFile::remove(target);
        if (QFile::rename(output, target))
            output = target;
    }
    onPluginConverted(m_lastSource, QFileInfo(output));
}

// Both a cached and a fresh output arrive here and pass the same checks in order: source,
// location, existence, type and matching viewer.
void ViewerPlugin4Convert::onPluginConverted(const QString& sourcePath, const QFileInfo& outputInfo)
{
    const QString output = outputInfo.absoluteFilePath();
    const QString cannotShow = pluginOutputFailureText(m_pluginName, outputInfo.fileName());
    const QString contextPath = context() ? context()->path() : QString();
    if (contextPath != sourcePath) {
        GLIM_ERROR(lcConvert) << sourcePath << output;
        fail(cannotShow);
        return;
    }
    qCDebug(lcConvert) << "[convert]"
                       << "onPluginConverted" << sourcePath << output;
    // An output outside the temp folder is refused before its existence or type is looked at.
    if (!startsWithPath(output, getTempDirPath())) {
        GLIM_ERROR(lcConvert);
        fail(cannotShow);
        return;
    }
    if (!outputInfo.exists()) {
        GLIM_ERROR(lcConvert) << "not exist" << output;
        fail(cannotShow);
        return;
    }
    if (ViewerSelector::isTypeDisabled(outputInfo.suffix())) {
        GLIM_ERROR(lcConvert) << "disabled => property only";
        fail(cannotShow);
        return;
    }
    QStringList names = ViewerManager::getViewersForFile(outputInfo);
    // Without this, an output whose suffix a converter also takes could be given to this viewer
    // again and be converted over and over.
    names.removeAll(getViewerName());
    if (names.isEmpty()) {
        GLIM_ERROR(lcConvert) << "no matching viewer" << outputInfo;
        fail(cannotShow);
        return;
    }
    const QString name = names.first();
    if (name == QLatin1String("Unknown")) {
        GLIM_ERROR(lcConvert) << "matching viewer with" << name << outputInfo;
        fail(cannotShow);
        return;
    }
    ViewerBase* viewer = ViewerManager::createInstanceByName(name, nullptr);
    if (!viewer) {
        GLIM_ERROR(lcConvert) << "createInstanceByName" << name;
        fail(cannotShow);
        return;
    }
    // The address is taken now, in the form the window's log gives its viewers: the object is gone when it prints.
    const QString pointer = QStringLiteral("0x%1").arg(quintptr(viewer), 0, 16);
    connect(viewer, &QObject::destroyed, viewer,
            [pointer] { qCDebug(lcConvert) << "[convert]" << pointer << "destroyed"; });
    // The layout moves the viewer under the widget it belongs to; without a layout it becomes a
    // child here. nested() relies on this parent to find it.
    if (m_content)
        m_content->addWidget(viewer);
    else
        viewer->setParent(this);
    // The switch only logs the nested viewer's progress. All commands are passed on, state changes
    // included, so its loaded or failed state becomes this viewer's own.
    connect(viewer, &ViewerBase::sigCommand, this, [this](int command, const QVariant& data) {
        if (command == VCT_StateChange) {
            switch (toStateChangeValue(data)) {
            case VCV_Loading:
                qCDebug(lcConvert) << "[convert]"
                                   << "sub viewer: loading ";
                break;
            case VCV_Loaded:
                qCDebug(lcConvert) << "[convert]"
                                   << "sub viewer: loaded";
                break;
            case VCV_LoadFailed:
                qCDebug(lcConvert) << "[convert]"
                                   << "sub viewer: load err";
                break;
            }
        }
        // This stays the last step: a relayed failure may let the window delete this viewer, so
        // nothing of it is used afterwards.
        emit sigCommand(command, data);
    });
    ViewerContext* c = nestedViewerContext(context(), viewer, outputInfo, name);
    qCDebug(lcConvert) << "[convert]"
                       << "loading with nested viewer";
    // Ties the context's life to the viewer's: it is freed on the destroyed signal, after the
    // destructors of the viewer's own classes have run.
    connect(viewer, &QObject::destroyed, viewer, [c] { delete c; });
    // The relay and the cleanup are connected before this call, so commands sent while the viewer
    // loads already reach the host.
    attachViewerContext(viewer, m_controlBar, c);
}
