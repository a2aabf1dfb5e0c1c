#pragma once
// Makes a version 2 plug-in viewer (built on the SDK's ViewerBaseV2) stand where the host expects a ViewerBase:
// forwards the viewer operations, gives the widget its options from the adapter's context before it loads (and a
// box layout when it set none), and passes its commands on as the adapter's own. A viewer that can't be loaded ends
// on the failure page with the reason, never on the loading page.

#include "framework/viewerbase.h"
#include "sdk/viewerbasev2.h"

#include <QPointer>

class ViewerV2Adapter : public ViewerBase {
    Q_OBJECT
public:
    // Takes ownership of the widget.
    ViewerV2Adapter(ViewerBaseV2* widget, QWidget* parent);
    ~ViewerV2Adapter() override;

    QString getViewerName() override;
    QSize getPreferredSize() override;
    void appendProperties() override;
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

    ViewerBaseV2* widget() const { return m_widget; }

private:
    // Reports why the viewer can't load, with the reason the window shows, once the load has returned.
    void failLater(const QString& reason);

    QPointer<ViewerBaseV2> m_widget;
};

// An adapter for the object a version 2 plug-in made; null when the object is null or not built on ViewerBaseV2
// (the caller then still owns it).
ViewerV2Adapter* createViewerV2Adapter(QObject* object, QWidget* parent);
