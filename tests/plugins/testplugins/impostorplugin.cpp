// A version 2 plug-in whose widget only calls itself "ViewerBase": a class of that name of its own, not built on the
// SDK's base (built with hidden symbols, so the name is all it shares with the host). A host that trusted the name
// would write its options into this widget's memory.
#include "sdk/viewerbasev2.h"

class ViewerBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    int payload[4] = {1, 2, 3, 4};
};

class ImpostorPlugin : public QObject, public PreviewPluginInterfaceV2 {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PreviewPluginInterfaceV2_iid)
    Q_INTERFACES(PreviewPluginInterfaceV2)
public:
    QWidget* create(QWidget* parent) override { return new ViewerBase(parent); }
};

#include "impostorplugin.moc"
