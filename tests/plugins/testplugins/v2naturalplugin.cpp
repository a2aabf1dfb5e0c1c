// A version 2 preview plug-in written the way a version 3 one is: it sets no layout of its own and adds its label
// to the layout it is given. With GLIMTEST_V2_LAYOUT=grid it has a grid layout of its own instead, which the host
// can't load into.
#include "sdk/viewerbasev2.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

class V2NaturalViewer : public ViewerBaseV2 {
    Q_OBJECT
public:
    explicit V2NaturalViewer(QWidget* parent, bool grid) : ViewerBaseV2(parent)
    {
        if (grid)
            new QGridLayout(this);
    }
    QString getViewerName() override { return QStringLiteral("V2Natural"); }
    QSize getPreferredSize() override { return {300, 100}; }
    void loadImpl(QBoxLayout* content, QHBoxLayout*) override
    {
        auto* label = new QLabel(QFileInfo(viewOptions()->d->path).fileName(), this);
        label->setObjectName(QStringLiteral("v2natural_label"));
        content->addWidget(label);
        emit sigCommand(0 /* state change */, 1 /* loaded */);
    }
};

class V2NaturalPlugin : public QObject, public PreviewPluginInterfaceV2 {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PreviewPluginInterfaceV2_iid)
    Q_INTERFACES(PreviewPluginInterfaceV2)
public:
    QWidget* create(QWidget* parent) override
    {
        return new V2NaturalViewer(parent, qEnvironmentVariable("GLIMTEST_V2_LAYOUT") == QLatin1String("grid"));
    }
};

#include "v2naturalplugin.moc"
