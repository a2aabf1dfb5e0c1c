// A version 3 preview plug-in: a viewer that shows a label with the file's name.
#include "sdk/previewplugin.h"

#include "framework/viewercontext.h"

#include <QFileInfo>
#include <QLabel>

// Gives the host a minimal working viewer: the plug-in object's create() makes one under the given
// parent, and its load fills the content layout before it reports the loaded state through
// sigCommand.
class V3TestViewer : public ViewerBase {
    Q_OBJECT
public:
    using ViewerBase::ViewerBase;
    QString getViewerName() override { return QStringLiteral("V3Test"); }
    QSize getPreferredSize() override { return {320, 200}; }
    void loadImpl(QBoxLayout* content, QHBoxLayout*) override
    {
        // Without a context the path is empty, so the label is still added, with no text.
        content->addWidget(new QLabel(QFileInfo(context() ? context()->path() : QString()).fileName(), this));
        emit sigCommand(VCT_StateChange, int(VCV_Loaded));
    }
};

class V3TestPlugin : public QObject, public PreviewPluginInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PreviewPluginInterface_iid)
    Q_INTERFACES(PreviewPluginInterface)
public:
    ViewerBase* create(QWidget* parent) override { return new V3TestViewer(parent); }
};

#include "v3plugin.moc"
