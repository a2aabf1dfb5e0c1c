/*
 * Keeps the registry of viewer names with their descriptors and factories, and answers which
 * viewers take a file, best first. The static functions forward to the current instance and give a
 * fallback answer without one. A rebuild refuses while plug-in viewers live; otherwise it unloads
 * the plug-ins, empties the registry, hands out the syntax roots and registers built-in viewers,
 * the converter, preview adapters and library plug-ins in that order. Registration numbers settle
 * ties of priority, so this order counts. A library plug-in's viewer is loaded through the runtime
 * when it is created, not when it is registered.
 */
#include "framework/viewermanager.h"
#include "framework/corelog.h"

#include "framework/builtinviewers.h"
#include "framework/viewerbase.h"
#include "settings/settingshelper.h"
#include "utilities/utilitiesprj.h"

#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QPluginLoader>

#include <algorithm>

namespace {

// Does not own the manager: the constructor sets it, and the destructor clears it if it still
// points to the object being destroyed.
ViewerManager* g_instance = nullptr;

// getDescriptor returns a reference, so its "not found" answer needs an object that outlives the
// call.
const ViewerDescriptor& emptyDescriptor()
{
    static const ViewerDescriptor empty;
    return empty;
}

struct Ranked {
    int priority;
    quint64 order;
    QString name;
};

QStringList rankNames(std::vector<Ranked>& ranked)
{
    // Higher priority first, then earlier registration: priorities 8000, 10000 and 8000 with order
    // numbers 3, 9 and 1 come out as 9, 1, 3. The order number makes the result independent of how
    // the registry was walked.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return a.order < b.order;
    });
    QStringList names;
    names.reserve(qsizetype(ranked.size()));
    for (const Ranked& r : ranked)
        names << r.name;
    return names;
}

// A priority or order number missing from the descriptor reads as 0.
Ranked rankOf(const ViewerEntry& e)
{
    return {e.descriptor.value(QStringLiteral("__priority")).toInt(),
            e.descriptor.value(QStringLiteral("__registration_order")).toULongLong(),
            e.descriptor.value(QStringLiteral("name")).toString()};
}

// The list in lower case and sorted; one that is both already is kept as it is, without a copy.
QStringList sortedLowerCase(QStringList list)
{
    // Suffixes are mostly ASCII: the Unicode tables are asked only for the other letters.
    const auto isLower = [](const QString& e) {
        for (const QChar c : e) {
            // The first letter outside ASCII hands the whole string to isLower, so the result
            // covers the letters after it as well.
            if (c.unicode() >= 0x80)
                return e.isLower();
            if (c.unicode() >= u'A' && c.unicode() <= u'Z')
                return false;
        }
        return true;
    };
    // The checks use const iterators, because begin() on a shared list would detach it and so make
    // the copy.
    if (!std::all_of(list.cbegin(), list.cend(), isLower)) {
        for (QString& e : list)
            e = e.toLower();
    }
    // Checked after the lowering, which can change the order: "B", "a" is sorted, but "b", "a" is
    // not.
    if (!std::is_sorted(list.cbegin(), list.cend()))
        std::sort(list.begin(), list.end());
    return list;
}

// Searches the object and its whole tree of children, depth first, so a tracked viewer is also
// found inside an untracked container.
bool anyTracked(const ViewerPluginRuntime& runtime, const QObject* object)
{
    if (runtime.tracksViewer(object))
        return true;
    const auto children = object->children();
    return std::any_of(children.begin(), children.end(), [&](const QObject* c) { return anyTracked(runtime, c); });
}

} // namespace

namespace {

// A function-local static is built on first use, so the factory can be set at any point of
// start-up, whatever the order of static initialisation.
std::function<std::unique_ptr<ViewerPluginRuntime>()>& runtimeFactory()
{
    static std::function<std::unique_ptr<ViewerPluginRuntime>()> factory;
    return factory;
}

} // namespace

// Affects runtimes made from now on; a manager that exists already keeps its own.
void setPluginRuntimeFactory(std::function<std::unique_ptr<ViewerPluginRuntime>()> factory)
{
    runtimeFactory() = std::move(factory);
}

std::unique_ptr<ViewerPluginRuntime> makePluginRuntime()
{
    // Calling an empty std::function throws, hence the test first. An unset factory and one that
    // returns null both end in NoPluginRuntime, so the manager can use m_runtime without null
    // checks.
    std::unique_ptr<ViewerPluginRuntime> runtime = runtimeFactory() ? runtimeFactory()() : nullptr;
    return runtime ? std::move(runtime) : std::make_unique<NoPluginRuntime>();
}

ViewerManager::ViewerManager(QObject* parent) : QObject(parent), m_runtime(makePluginRuntime())
{
    qCDebug(lcPlugin) << "[plugin]" << this;
    // A newer manager takes the static functions over from an older one.
    g_instance = this;
}

ViewerManager::~ViewerManager()
{
    qCDebug(lcPlugin) << "[plugin]"
                      << "~" << this;
    // An older manager that is destroyed after a newer one took over must leave the pointer alone.
    if (g_instance == this)
        g_instance = nullptr;
    // The factories made in loadDllPlugins reach m_runtime through the manager, so none of them
    // may be called from here on.
    m_runtime.reset();
    m_registry.clear();
}

ViewerManager* ViewerManager::instance()
{
    return g_instance;
}

bool ViewerEntry::takesSuffix(const QString& lowerSuffix) const
{
    // The search relies on the list that registerViewer lowered and sorted, and it compares
    // exactly, so the suffix must already be in lower case: "PNG" would not find "png".
    return std::binary_search(lowerExtensions.cbegin(), lowerExtensions.cend(), lowerSuffix);
}

// ---- Static front --------------------------------------------------------------------------------------------------

bool ViewerManager::hasViewer(const QString& name)
{
    return g_instance ? g_instance->hasViewerImpl(name) : false;
}

QString ViewerManager::getPreferredViewer(const QFileInfo& file)
{
    return g_instance ? g_instance->getPreferredViewerImpl(file) : QString();
}

QString ViewerManager::getDisplayName(const QString& name, const QFileInfo& file)
{
    // Without a manager the type name itself is the answer, as it is for a viewer with no display
    // name.
    return g_instance ? g_instance->getDisplayNameImpl(name, file) : name;
}

QStringList ViewerManager::getViewersForFile(const QFileInfo& file)
{
    return g_instance ? g_instance->getViewersForFileImpl(file) : QStringList();
}

QStringList ViewerManager::getViewersForExt(const QString& suffix)
{
    return g_instance ? g_instance->getViewersForExtImpl(suffix) : QStringList();
}

QList<ViewerDescriptor> ViewerManager::getAllDescriptors()
{
    return g_instance ? g_instance->getAllDescriptorsImpl() : QList<ViewerDescriptor>();
}

// The reference can point into the registry, so copy the descriptor if it has to survive a
// registration, a removal or a rebuild.
const ViewerDescriptor& ViewerManager::getDescriptor(const QString& name)
{
    return g_instance ? g_instance->getDescriptorImpl(name) : emptyDescriptor();
}

QStringList ViewerManager::getExtensions(const QString& name)
{
    return g_instance ? g_instance->getExtensionsImpl(name) : QStringList();
}

int ViewerManager::getPriority(const QString& name)
{
    // -1 means no manager or no such viewer; a registered viewer without a priority gives 0.
    return g_instance ? g_instance->getPriorityImpl(name) : -1;
}

ViewerBase* ViewerManager::createInstanceByName(const QString& name, QWidget* parent)
{
    return g_instance ? g_instance->createInstance(name, parent) : nullptr;
}

bool ViewerManager::registerViewerStatic(const ViewerDescriptor& descriptor, ViewerFactory factory)
{
    // Without a manager nothing is stored for later: the caller gets false and has to register
    // again once one exists.
    return g_instance ? g_instance->registerViewer(descriptor, std::move(factory)) : false;
}

void ViewerManager::unregisterViewer(const QString& name)
{
    if (g_instance)
        g_instance->unregisterViewerImpl(name);
}

void ViewerManager::clearViewers()
{
    if (g_instance)
        g_instance->clearViewersImpl();
}

// ---- Registry ------------------------------------------------------------------------------------------------------

bool ViewerManager::registerViewer(const ViewerDescriptor& descriptor, ViewerFactory factory)
{
    const QString name = descriptor.value(QStringLiteral("name")).toString();
    // A duplicate is only logged here; the insert below then replaces the old entry, so the last
    // registration of a name wins.
    if (m_registry.contains(name))
        qCDebug(lcPlugin) << "+++++++++++++++++++++++"
                          << "replacing duplicated viewer" << name;
    ViewerEntry entry;
    entry.descriptor = descriptor;
    // A descriptor that brings its own order number keeps it. Otherwise the counter gives the next
    // one, so a viewer registered again under the same name falls behind the others of its
    // priority.
    if (!entry.descriptor.contains(QStringLiteral("__registration_order")))
        entry.descriptor.insert(QStringLiteral("__registration_order"), qulonglong(m_registrationCounter++));
    entry.factory = std::move(factory);
    // Prepared once, so that each lookup is a binary search; the descriptor keeps the list as it
    // was given.
    entry.lowerExtensions = sortedLowerCase(entry.descriptor.value(QStringLiteral("extensions")).toStringList());
    m_registry.insert(name, std::move(entry));
    return true;
}

void ViewerManager::clearViewersImpl()
{
    m_registry.clear();
    // Starting from 0 again gives the same registrations the same order numbers after every
    // rebuild.
    m_registrationCounter = 0;
}

void ViewerManager::unregisterViewerImpl(const QString& name)
{
    m_registry.remove(name);
}

bool ViewerManager::hasViewerImpl(const QString& name) const
{
    return m_registry.contains(name);
}

QString ViewerManager::getPreferredViewerImpl(const QFileInfo& file) const
{
    const QStringList names = getViewersForFileImpl(file);
    return names.isEmpty() ? QString() : names.first();
}

QString ViewerManager::getDisplayNameImpl(const QString& name, const QFileInfo& file) const
{
    // The name comes from the descriptor's own display name, then, for Plugin_Convert, from the
    // converter that the runtime names for this file, and last from the type name. Blank names are
    // skipped, since both are trimmed first.
    const auto it = m_registry.constFind(name);
    if (it != m_registry.constEnd()) {
        const QString display = it->descriptor.value(QStringLiteral("__display_name")).toString().trimmed();
        if (!display.isEmpty())
            return display;
    }
    if (SettingsHelper::instance()->mainStore() && name == QLatin1String("Plugin_Convert") && m_extensionRegistry) {
        const QString converter = m_runtime->legacyConverterName(file, m_extensionRegistry).trimmed();
        if (!converter.isEmpty())
            return converter;
    }
    return name;
}

QStringList ViewerManager::getViewersForFileImpl(const QFileInfo& file) const
{
    // suffix() gives the part after the last dot, so "a.tar.gz" is looked up as "gz"; a type that
    // needs the longer ending has to bring a match function.
    const QString suffix = file.suffix().toLower();
    std::vector<Ranked> ranked;
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        const ViewerEntry& e = it.value();
        bool takes = false;
        // A match function replaces the suffix test instead of adding to it, and it gets the
        // extensions as registered, not the lowered copy.
        if (e.factory.match)
            takes = e.factory.match(file, e.descriptor.value(QStringLiteral("extensions")).toStringList());
        else
            takes = e.takesSuffix(suffix);
        if (takes)
            ranked.push_back(rankOf(e));
    }
    return rankNames(ranked);
}

QStringList ViewerManager::getViewersForExtImpl(const QString& suffix) const
{
    const QString lower = suffix.toLower();
    std::vector<Ranked> ranked;
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        // There is no file to show to a match function, so only suffixes count here: a type with a
        // match function and no extensions can appear in getViewersForFileImpl but not in this
        // list.
        if (it->takesSuffix(lower))
            ranked.push_back(rankOf(it.value()));
    }
    return rankNames(ranked);
}

QList<ViewerDescriptor> ViewerManager::getAllDescriptorsImpl() const
{
    QList<ViewerDescriptor> all;
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it)
        all << it->descriptor;
    return all;
}

const ViewerDescriptor& ViewerManager::getDescriptorImpl(const QString& name) const
{
    const auto it = m_registry.constFind(name);
    return it == m_registry.constEnd() ? emptyDescriptor() : it->descriptor;
}

QStringList ViewerManager::getExtensionsImpl(const QString& name) const
{
    return getDescriptorImpl(name).value(QStringLiteral("extensions")).toStringList();
}

int ViewerManager::getPriorityImpl(const QString& name) const
{
    const auto it = m_registry.constFind(name);
    return it == m_registry.constEnd() ? -1 : it->descriptor.value(QStringLiteral("__priority")).toInt();
}

ViewerBase* ViewerManager::createInstance(const QString& name, QWidget* parent) const
{
    const auto it = m_registry.constFind(name);
    // A viewer may be registered without a create function, and calling an empty std::function
    // would throw. Callers must expect null, which a failed plug-in load returns too.
    if (it == m_registry.constEnd() || !it->factory.create)
        return nullptr;
    return it->factory.create(parent);
}

// ---- Loading -------------------------------------------------------------------------------------------------------

void ViewerManager::setPluginRuntime(std::unique_ptr<ViewerPluginRuntime> runtime)
{
    // Null becomes NoPluginRuntime, which keeps m_runtime usable without checks. The registry is
    // not touched: its entries stay until the next rebuild.
    m_runtime = runtime ? std::move(runtime) : std::make_unique<NoPluginRuntime>();
}

bool ViewerManager::load()
{
    qCDebug(lcPlugin) << "[plugin]"
                      << "load";
    // Uses the extension registry already stored, while loadBuiltInOnly and reload bring their
    // own.
    return rebuild(m_extensionRegistry, true);
}

bool ViewerManager::loadBuiltInOnly(const ExtensionRegistry* registry)
{
    qCDebug(lcPlugin) << "[plugin]"
                      << "load built-in only";
    // The registry is stored even though no plug-ins are registered from it: the syntax roots are
    // still read from it, and a later load() uses it.
    return rebuild(registry, false);
}

bool ViewerManager::reload(const ExtensionRegistry* registry)
{
    qCDebug(lcPlugin) << "[plugin]"
                      << "reload";
    return rebuild(registry, true);
}

ViewerManager::SyntaxRootsHandler& ViewerManager::syntaxRootsSink()
{
    // One sink for all managers, unlike m_syntaxRootsHandler, which is a member; rebuild calls
    // both with the same roots.
    static SyntaxRootsHandler sink;
    return sink;
}

void ViewerManager::setSyntaxRootsSink(SyntaxRootsHandler sink)
{
    syntaxRootsSink() = std::move(sink);
}

bool ViewerManager::rebuild(const ExtensionRegistry* registry, bool withPlugins)
{
    // A live viewer still runs code from its library, which must not be unloaded under it. The
    // check comes before any change, so a refused rebuild leaves the registry as it was.
    if (hasActiveDllViewers()) {
        GLIM_ERROR(lcPlugin) << "viewer rebuild refused: active dll viewers; close them first";
        return false;
    }
    QString error;
    // A failed unload also returns before the registry is cleared, so the old entries remain
    // registered.
    if (!m_runtime->unloadAll(&error)) {
        GLIM_ERROR(lcPlugin) << "viewer rebuild aborted:" << error;
        return false;
    }
    m_extensionRegistry = registry;
    // The old entries go before anything is registered, so a viewer whose plug-in has disappeared
    // does not stay behind.
    clearViewersImpl();

    m_syntaxRoots = m_runtime->retainedDllPackages(registry);
    if (m_syntaxRootsHandler)
        m_syntaxRootsHandler(m_syntaxRoots, getDataDirPath());
    // The text family's syntax repository rebuilds lazily from these roots; its registration below asks it first.
    if (syntaxRootsSink())
        syntaxRootsSink()(m_syntaxRoots, getDataDirPath());

    loadInternal(withPlugins);
    // Library plug-ins come last, so one that has the name of a built-in viewer replaces it. A
    // plug-in that is rejected is logged and does not change the result of the rebuild.
    if (withPlugins)
        loadDllPlugins();
    return true;
}

void ViewerManager::loadInternal(bool withPlugins)
{
    for (const BuiltInViewerRow& row : builtInViewerRows()) {
        const QStringList list = row.suffixes();
        const bool ok = registerInternalViewer(row.name, list, row.priority, row.match, row.create, row.standIn);
        qCDebug(lcPlugin) << "[plugin]"
                          << "register" << row.name << ok << list.size();
    }
    if (!withPlugins)
        return;
    if (!m_extensionRegistry) {
        qCDebug(lcPlugin) << "[plugin]"
                          << "register"
                          << "Plugin_Convert"
                          << "pass (no registry)";
    } else {
        const QStringList formats = m_runtime->legacyPluginFormats(false, m_extensionRegistry);
        if (formats.isEmpty()) {
            qCDebug(lcPlugin) << "[plugin]"
                              << "register"
                              << "Plugin_Convert"
                              << "pass";
        } else {
            // The lambda captures the pointer, not the registry, so the registry must live as long
            // as this entry can create viewers.
            const ExtensionRegistry* registry = m_extensionRegistry;
            // 8000 ranks the converter below the library plug-ins, which get 10000: for a suffix
            // that both take, the library viewer is offered first. The empty match leaves the
            // decision to the suffix list.
            const bool ok =
                registerInternalViewer(QStringLiteral("Plugin_Convert"), formats, 8000, {},
                                       [registry](QWidget* parent) { return createConverterViewer(parent, registry); });
            qCDebug(lcPlugin) << "[plugin]"
                              << "register"
                              << "Plugin_Convert" << ok << formats.size();
        }
    }
    loadPluginAdaptersOnly();
}

void ViewerManager::loadPluginAdaptersOnly()
{
    if (!m_extensionRegistry) {
        qCDebug(lcPlugin) << "[plugin]"
                          << "no extension registry, skip adapters";
        return;
    }
    const auto registrations = m_runtime->canonicalPreviewRegistrations(*m_extensionRegistry);
    for (const CanonicalPreviewRegistration& registration : registrations) {
        QString error;
        // An adapter registers itself with this manager; a rejected one is logged and the loop
        // goes on with the next.
        if (!registration(*this, &error))
            GLIM_ERROR(lcPlugin) << "preview adapter rejected:" << error;
    }
}

void ViewerManager::loadDllPlugins()
{
    if (!m_extensionRegistry) {
        qCDebug(lcPlugin) << "[plugin]"
                          << "no dll plugin found (no registry)";
        return;
    }
    const QList<QVariantMap> maps = m_runtime->collectLegacyViewers(false, m_extensionRegistry);
    if (maps.isEmpty()) {
        qCDebug(lcPlugin) << "[plugin]"
                          << "no dll plugin found";
        return;
    }
    for (const QVariantMap& map : maps) {
        QString name = map.value(QStringLiteral("name")).toString().trimmed();
        // A relative entry is resolved against the plug-in's folder: path "/plugins/foo" and entry
        // "foo.dll" give "/plugins/foo/foo.dll". An absolute entry is kept as it is.
        const QString libraryPath =
            QDir(map.value(QStringLiteral("path")).toString()).absoluteFilePath(map.value("entry").toString());
        if (!QFileInfo::exists(libraryPath)) {
            GLIM_ERROR(lcPlugin) << libraryPath << "not found from" << name;
            continue;
        }
        // The name is the registry key, so a plug-in cannot do without one. If its description has
        // none, the class name from the metadata embedded in the library is used; QPluginLoader
        // reads that without loading the library.
        if (name.isEmpty()) {
            GLIM_ERROR(lcPlugin) << "reading from dll metadata, not json";
            const QJsonObject meta = QPluginLoader(libraryPath).metaData();
            if (!meta.isEmpty())
                name = meta.value(QStringLiteral("className")).toString().trimmed();
        }
        if (name.isEmpty()) {
            GLIM_ERROR(lcPlugin) << "meta data error : name missing in" << libraryPath;
            continue;
        }
        const LegacyDllDescriptor descriptor = m_runtime->registerLegacyViewers(map, name);
        // The runtime reports a rejection through the error text, so an empty text is what lets
        // the plug-in through.
        if (!descriptor.error.isEmpty()) {
            GLIM_ERROR(lcPlugin) << "legacy descriptor rejected:" << descriptor.error;
            continue;
        }
        ViewerDescriptor d;
        d.insert(QStringLiteral("name"), name);
        d.insert(QStringLiteral("extensions"), descriptor.extensions);
        d.insert(QStringLiteral("__internal"), false);
        d.insert(QStringLiteral("__priority"), 10000);
        d.insert(QStringLiteral("__plugin_meta"), map);
        ViewerFactory factory;
        // The descriptor is captured by value because the factory outlives this loop. The manager
        // is captured by pointer, so a copy of the factory must not be called after the manager is
        // gone.
        factory.create = [this, descriptor](QWidget* parent) -> ViewerBase* {
            const LoadedPluginViewer loaded = m_runtime->loadLegacyDescriptor(descriptor, parent);
            if (loaded.viewer) {
                qCDebug(lcPlugin) << "[plugin]"
                                  << "legacy viewer created from plugin :" << loaded.viewer.data();
                return loaded.viewer.data();
            }
            GLIM_ERROR(lcPlugin) << "legacy dll preview load failed:" << loaded.error;
            return nullptr;
        };
        const bool ok = registerViewer(d, std::move(factory));
        qCDebug(lcPlugin) << "[plugin]"
                          << "registerViewer(deferred)" << name << ok;
    }
}

bool ViewerManager::hasActiveDllViewers() const
{
    return m_runtime->hasLiveViewers();
}

bool ViewerManager::isDllViewer(QObject* root) const
{
    // A null root is answered here, because anyTracked uses the object's children without a check.
    if (!root)
        return false;
    return anyTracked(*m_runtime, root);
}

void ViewerManager::clearSystemViewerCache()
{
    // Entries already registered keep their suffix lists; the next rebuild asks the built-in rows
    // for theirs again.
    clearSystemViewerExtCache();
}

bool registerInternalViewer(const QString& name, const QStringList& suffixes, int priority, ViewerFactory::Match match,
                            ViewerFactory::Create create, bool standIn)
{
    ViewerDescriptor descriptor;
    descriptor.insert(QStringLiteral("name"), name);
    descriptor.insert(QStringLiteral("extensions"), suffixes);
    descriptor.insert(QStringLiteral("__internal"), true);
    descriptor.insert(QStringLiteral("__priority"), priority);
    // Real viewers have no such key at all, so contains() tells the two kinds apart as well as the
    // value does.
    if (standIn)
        descriptor.insert(QStringLiteral("__stand_in"), true);
    ViewerFactory factory;
    factory.create = std::move(create);
    factory.match = std::move(match);
    // The entry goes to the current instance, so a manager must be the current one while it
    // rebuilds for the built-in viewers to land in its own registry.
    return ViewerManager::registerViewerStatic(descriptor, std::move(factory));
}
