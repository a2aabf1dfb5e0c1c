#pragma once
// Loads preview plug-ins that are Qt plug-in libraries and keeps track of the viewers they made: every live viewer
// with the loader that produced it, and every loader that produced one (its library stays loaded until unloadAll).
// What turns a plug-in's root object into a viewer belongs to the viewer layer, which installs a ViewerMaker; this
// back-end deals in QObjects only. Plug-ins find their own libraries through their RUNPATH ($ORIGIN).

#include "plugins/extensionrecord.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QPluginLoader;

struct DllViewerResult {
    QPointer<QObject> viewer;
    QString error;
    bool isNull() const { return viewer.isNull(); }
};

// Makes the viewer from the plug-in's root object for interface version 3 or 2; null when the object doesn't offer
// the interface of that version or makes no viewer. `parent` is the parent widget, passed on unchanged.
using ViewerMaker = std::function<QObject*(QObject* root, int version, QObject* parent)>;

class DllBackend : public QObject {
    Q_OBJECT
public:
    explicit DllBackend(ViewerMaker maker, QObject* parent = nullptr);
    ~DllBackend() override;

    DllViewerResult createCanonicalViewer(const ExtensionRecord& record, QObject* parent);
    // A legacy plug-in: its library, its declared folder ("path" of sourceMap) and its extensions.
    DllViewerResult loadLegacy(const QString& name, const QString& dllPath, const QStringList& extensions,
                               const QVariantMap& sourceMap, QObject* parent);
    DllViewerResult createViewer(const QString& libraryPath, QObject* parent, int* version = nullptr);

    bool ownsViewer(const QObject* object) const;
    bool hasActiveViewers() const { return !m_viewers.isEmpty(); }
    int loaderCount() const { return int(m_loaders.size()); }
    bool unloadAll(QString* error = nullptr);

private slots:
    void onViewerDestroyed(QObject* viewerObj);

private:
    ViewerMaker m_maker;
    QMap<QObject*, std::shared_ptr<QPluginLoader>> m_viewers;
    QList<std::shared_ptr<QPluginLoader>> m_loaders;
};

// Whether path is root or lies below it; letter case is folded only where paths ignore it.
bool isPathInsideRoot(const QString& path, const QString& root);
// The number after the last '/' of a plug-in IID; -1 when there is none.
int pluginIidVersion(const QString& iid);
