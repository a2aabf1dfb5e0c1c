// A version 3 plug-in that makes no viewer.
#include "sdk/previewplugin.h"

class NullViewerPlugin : public QObject, public PreviewPluginInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PreviewPluginInterface_iid)
    Q_INTERFACES(PreviewPluginInterface)
public:
    ViewerBase* create(QWidget*) override { return nullptr; }
};

#include "nullviewerplugin.moc"
