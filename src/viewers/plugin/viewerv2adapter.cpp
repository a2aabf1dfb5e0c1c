#include "viewers/plugin/viewerv2adapter.h"

#include "framework/viewercontext.h"
#include "viewers/plugin/pluginviewerlog.h"

#include <QTimer>
#include <QVBoxLayout>

ViewerV2Adapter* createViewerV2Adapter(QObject* object, QWidget* parent)
{
    if (!object)
        return nullptr;
    // By meta-object identity, never by class name: a class that merely calls itself a viewer base would be
    // written to as one.
    auto* widget = qobject_cast<ViewerBaseV2*>(object);
    if (!widget) {
        qCWarning(lcPluginViewer) << "createViewerV2Adapter: widget is not a ViewerBase derivative"
                                  << object->metaObject()->className();
        return nullptr;
    }
    return new ViewerV2Adapter(widget, parent);
}

ViewerV2Adapter::ViewerV2Adapter(ViewerBaseV2* widget, QWidget* parent) : ViewerBase(parent), m_widget(widget)
{
    if (m_widget)
        connect(m_widget, &ViewerBaseV2::sigCommand, this, &ViewerBase::sigCommand);
}

ViewerV2Adapter::~ViewerV2Adapter()
{
    delete m_widget.data();
}

QString ViewerV2Adapter::getViewerName()
{
    return m_widget ? m_widget->getViewerName() : QString();
}

QSize ViewerV2Adapter::getPreferredSize()
{
    return m_widget ? m_widget->getPreferredSize() : QSize();
}

void ViewerV2Adapter::appendProperties()
{
    if (!m_widget)
        return;
    if (const ViewerContext* c = context()) {
        m_widget->updateDPR(c->devicePixelRatio());
        m_widget->updateTheme(c->theme());
    }
    m_widget->appendProperties();
}

void ViewerV2Adapter::updateDPR(double ratio)
{
    if (m_widget)
        m_widget->updateDPR(ratio);
}

void ViewerV2Adapter::updateTheme(int theme)
{
    if (m_widget)
        m_widget->updateTheme(theme);
}

void ViewerV2Adapter::failLater(const QString& reason)
{
    // Not from inside the load: the window may delete this viewer when it hears of the failure.
    QTimer::singleShot(0, this, [this, reason] {
        const QPointer<ViewerV2Adapter> self(this);
        emit sigCommand(VCT_ShowToastMsg, reason);
        if (self)
            emit sigCommand(VCT_StateChange, int(VCV_LoadFailed));
    });
}

void ViewerV2Adapter::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    if (!m_widget || !content)
        return;
    const ViewerContext* c = context();
    if (!c) {
        qCWarning(lcPluginViewer) << "ViewerV2Adapter: options() returned nullptr";
        failLater(tr("The plug-in viewer got no file to show."));
        return;
    }
    auto options = std::make_unique<v2sdk::ViewOptions>();
    v2sdk::ViewOptionsData& d = *options->d;
    d.viewerType = c->viewerType();
    d.path = c->path();
    d.suffix = c->suffix();
    d.maxViewerSize = viewerContextSizeMax(c);
    d.minViewerSize = viewerContextSizeMin(c);
    d.theme = c->theme();
    d.devicePixelRatio = c->devicePixelRatio();
    d.isMainWnd = viewerContextIsMainWnd(c);
    d.wndIndex = quint16(viewerContextWndIndex(c) & 0xFFFF);
    m_widget->setViewOptions(std::move(options));
    m_widget->setParent(this);
    content->addWidget(m_widget);
    // A viewer written the way a version 3 one is (its widgets added to the layout it is given) sets no layout of
    // its own: it gets one, as a version 3 viewer does from its base.
    if (!m_widget->layout()) {
        auto* own = new QVBoxLayout(m_widget);
        own->setContentsMargins(0, 0, 0, 0);
        own->setSpacing(0);
    }
    if (auto* own = qobject_cast<QBoxLayout*>(m_widget->layout())) {
        m_widget->loadImpl(own, controlBar);
        return;
    }
    qCWarning(lcPluginViewer) << "ViewerV2Adapter: v2 viewer has no content layout"
                              << m_widget->metaObject()->className();
    failLater(tr("The plug-in viewer \"%1\" can't be shown: its own layout is not a box layout.")
                  .arg(m_widget->getViewerName()));
}
