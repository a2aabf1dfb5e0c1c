// A version 2 preview plug-in: reads its options when the host loads it and reports them back as a command.
#include "sdk/viewerbasev2.h"

#include <QVBoxLayout>

class V2TestViewer : public ViewerBaseV2 {
    Q_OBJECT
public:
    explicit V2TestViewer(QWidget* parent) : ViewerBaseV2(parent) { new QVBoxLayout(this); }
    QString getViewerName() override { return QStringLiteral("V2Test"); }
    QSize getPreferredSize() override { return {300, 100}; }
    void updateTheme(int theme) override { setProperty("seen_theme", theme); }
    void loadImpl(QBoxLayout*, QHBoxLayout*) override
    {
        const v2sdk::ViewOptionsData& d = *viewOptions()->d;
        emit sigCommand(7 /* show a toast */, QStringList{d.path, d.suffix, d.viewerType, QString::number(d.wndIndex),
                                                      d.isMainWnd ? "main" : "other"});
    }
};

class V2TestPlugin : public QObject, public PreviewPluginInterfaceV2 {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PreviewPluginInterfaceV2_iid)
    Q_INTERFACES(PreviewPluginInterfaceV2)
public:
    QWidget* create(QWidget* parent) override { return new V2TestViewer(parent); }
};

#include "v2plugin.moc"
