// A plug-in whose IID names an interface version the host doesn't know.
#include "sdk/previewplugin.h"

class WrongIidPlugin : public QObject, public PreviewPluginInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "glim.plugin.interface.preview/4")
    Q_INTERFACES(PreviewPluginInterface)
public:
    ViewerBase* create(QWidget*) override { return nullptr; }
};

#include "wrongiidplugin.moc"
