#pragma once
// The viewer of the older converter plug-ins ("Plugin_Convert"): when the host has the file's digest, the first
// enabled converter that takes the suffix turns the file into another one, which the viewer the framework picks
// for it then shows. Outputs are kept per converter and digest, and only after an accepted exit, so a run that was
// killed or failed never leaves an output that a later preview would show.

#include "framework/viewerbase.h"
#include "plugins/legacyconverters.h"
#include "plugins/processbackend.h"

#include <QFileInfo>
#include <QVariantMap>

class ExtensionRegistry;

class ViewerPlugin4Convert : public ViewerBase {
    Q_OBJECT
public:
    ViewerPlugin4Convert(QWidget* parent, const ExtensionRegistry* registry);
    ~ViewerPlugin4Convert() override;

    QString getViewerName() override;
    QSize getPreferredSize() override;
    void appendProperties() override;
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;
    virtual QVariantMap pluginForFile(const QFileInfo& file, bool includeDisabled);

    void ready2Convert(const QString& md5, const QString& path);
    // Where a converter's accepted outputs are kept.
    static QString cacheFolder(const QVariantMap& plugin);

protected:
    void customEvent(QEvent* event) override;

private:
    void runConverter(const QString& md5, const QString& path, const QVariantMap& plugin);
    void onConverterDone(const BackendResult& result);
    void onPluginConverted(const QString& sourcePath, const QFileInfo& output);
    ViewerBase* nested() const;
    void fail(const QString& reason = {});

    const ExtensionRegistry* m_registry;
    QBoxLayout* m_content = nullptr;
    QHBoxLayout* m_controlBar = nullptr;
    double m_dpr = 1.0;
    ProcessBackend m_backend;
    QString m_lastSource;
    QString m_pluginName;
    QString m_runDir;    // this viewer's staging folder of the current run
    QString m_cacheDir;  // the converter's cache folder; empty for a no-cache converter
};
