#pragma once
// The plug-in SDK, version 2: viewers built on ViewerBaseV2, made by a root object that implements
// PreviewPluginInterfaceV2 (IID PreviewPluginInterfaceV2_iid). The host wraps such a viewer in an adapter, hands it
// its options through setViewOptions() before every load and passes its commands on. The host recognises the base
// by its meta-object, not by its name: a class must derive from this one. Build and packaging: docs/plugins.md.
//
// A load, as the host runs it: viewOptions()->d->path is the file to show; then loadImpl(content, controlBar), where
// content is the viewer's own box layout. A viewer that set none in its constructor is given a QVBoxLayout without
// margins, so its widgets simply go into `content`; a layout of its own that is no box layout can't be loaded into
// (the preview fails with the reason). The viewer then reports sigCommand(0, 1) ("loaded") once its content is in
// place, or sigCommand(7, reason) and sigCommand(0, 2) ("failed", the last thing it does: the host deletes it).
// Until it reports, the host shows its loading page.

#include <QBoxLayout>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <QtPlugin>

#include <memory>

namespace v2sdk {

struct ViewOptionsData {
    QString viewerType;
    QString path;
    QString suffix;
    QSize maxViewerSize;
    QSize minViewerSize;
    qint32 theme = -1;
    double devicePixelRatio = 1.0;
    bool isMainWnd = true;
    quint16 wndIndex = 0;
};

class ViewOptions {
public:
    ViewOptions() : d(std::make_unique<ViewOptionsData>()) {}
    virtual ~ViewOptions() = default;
    std::unique_ptr<ViewOptionsData> d;
};

} // namespace v2sdk

class ViewerBaseV2 : public QWidget {
    Q_OBJECT
public:
    // Inline, so that a plug-in needs of the host only what the meta-object brings (its vtable lives there too).
    explicit ViewerBaseV2(QWidget* parent = nullptr) : QWidget(parent) {}
    ~ViewerBaseV2() override = default;

    virtual QString getViewerName() = 0;
    virtual QSize getPreferredSize() = 0;
    virtual void appendProperties() {}
    virtual void onCopyTriggered() {}
    virtual void updateDPR(double) {}
    virtual void updateTheme(int) {}
    virtual void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) = 0;

    // Null until the host's first load; replaced at every load (don't keep the pointer).
    const v2sdk::ViewOptions* viewOptions() const { return m_options.get(); }
    void setViewOptions(std::unique_ptr<v2sdk::ViewOptions> options) { m_options = std::move(options); }

signals:
    void sigCommand(int view_command_type, QVariant data = QVariant());

private:
    std::unique_ptr<v2sdk::ViewOptions> m_options;
};

#define PreviewPluginInterfaceV2_iid "glim.plugin.interface.preview/2"

class PreviewPluginInterfaceV2 {
public:
    virtual ~PreviewPluginInterfaceV2() = default;
    virtual QWidget* create(QWidget* parent) = 0;
};
Q_DECLARE_INTERFACE(PreviewPluginInterfaceV2, PreviewPluginInterfaceV2_iid)
