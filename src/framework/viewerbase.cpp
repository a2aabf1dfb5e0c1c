/*
 * Holds the part that viewers share: the content layout, the context pointer and the timing of a
 * load. attachViewerContext drives a load: it emits the loading state, stores the start time and
 * the context and calls loadImpl; the viewer reports its result later through sigCommand. A
 * handler connected in the constructor sees the "loaded" report and logs the elapsed time.
 */
#include "framework/viewerbase.h"
#include "framework/corelog.h"

#include "framework/viewercontext.h"

#include <QDebug>
#include <QVBoxLayout>

#include <chrono>

struct ViewerBasePrivate {
    ViewerContext* context = nullptr; // owned by the host
    std::chrono::steady_clock::time_point startTime{};
    QVBoxLayout* contentLayout = nullptr;

    // Deleting the layout also detaches it from the widget; the widgets it arranged are children
    // of the viewer and stay until QWidget deletes them.
    ~ViewerBasePrivate() { delete contentLayout; }
};

namespace {
// Kept so that toStateChangeValue can recognise a payload that holds the enumeration itself.
const int kStateChangeTypeId = qRegisterMetaType<ViewCommandValue_StateChange>("ViewCommandValue_StateChange");
}

QString viewCommandName(int value)
{
    switch (value) {
    case VCT_StateChange:
        return QStringLiteral("VCT_StateChange");
    case VCT_OpenByDefaultSoftware:
        return QStringLiteral("VCT_OpenByDefaultSoftware");
    case VCT_RevealInExplorer:
        return QStringLiteral("VCT_RevealInExplorer");
    case VCT_AppendProperty:
        return QStringLiteral("VCT_AppendProperty");
    case VCT_WiggleWindow:
        return QStringLiteral("VCT_WiggleWindow");
    case VCT_ResizeWindow:
        return QStringLiteral("VCT_ResizeWindow");
    case VCT_HideWindow:
        return QStringLiteral("VCT_HideWindow");
    case VCT_ShowToastMsg:
        return QStringLiteral("VCT_ShowToastMsg");
    case VCT_HideToastMsg:
        return QStringLiteral("VCT_HideToastMsg");
    case VCT_LoadViewerWithNewPath:
        return QStringLiteral("VCT_LoadViewerWithNewPath");
    case VCT_LoadWindowWithNewPath:
        return QStringLiteral("VCT_LoadWindowWithNewPath");
    case VCT_LoadViewerWithNewType:
        return QStringLiteral("VCT_LoadViewerWithNewType");
    case VCT_LoadSeparated:
        return QStringLiteral("VCT_LoadSeparated");
    case VCT_LoadViewerWithContext:
        return QStringLiteral("VCT_LoadViewerWithContext");
    case VCT_Reserved_Max:
        return QStringLiteral("VCT_Reserved_Max");
    default:
        return QStringLiteral("Unknown");
    }
}

ViewCommandValue_StateChange toStateChangeValue(const QVariant& payload)
{
    if (payload.metaType().id() == kStateChangeTypeId)
        return payload.value<ViewCommandValue_StateChange>();
    bool ok = false;
    const uint v = payload.toUInt(&ok);
    // The enumeration is one byte wide: 2 gives VCV_LoadFailed, while 300 or text that is not a
    // number gives VCV_Loading. A value such as 7 passes through and equals none of the named
    // states.
    if (!ok || v > 0xFF)
        return VCV_Loading;
    return static_cast<ViewCommandValue_StateChange>(v);
}

ViewerBase::ViewerBase(QWidget* parent) : QWidget(parent), d(new ViewerBasePrivate)
{
    d->contentLayout = new QVBoxLayout;
    setLayout(d->contentLayout);
    d->contentLayout->setSpacing(0);
    d->contentLayout->setContentsMargins(0, 0, 0, 0);

    // Connected before the host's own handler, so the elapsed line comes before the host reacts to "loaded".
    connect(this, &ViewerBase::sigCommand, this, [this](int type, const QVariant& data) {
        if (type != VCT_StateChange || toStateChangeValue(data) != VCV_Loaded)
            return;
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - d->startTime)
                .count();
        // Whole milliseconds, rounded down: 1999999 ns is logged as 1 ms.
        qCDebug(lcWnd) << "[wnd] [timer] elapsed:" << this << ns / 1000000 << "ms";
    });
}

ViewerBase::~ViewerBase()
{
    // The layout goes while the widget still exists; QWidget would otherwise delete it later itself.
    delete d;
}

// This and the next three operations are optional for a viewer and do nothing unless overridden.
void ViewerBase::appendProperties() {}

void ViewerBase::onCopyTriggered() {}

void ViewerBase::updateDPR(double) {}

void ViewerBase::updateTheme(int) {}

ViewerContext* ViewerBase::context() const
{
    return d->context;
}

void attachViewerContext(ViewerBase* viewer, QHBoxLayout* controlBar, ViewerContext* context)
{
    if (!viewer)
        return;
    emit viewer->sigCommand(VCT_StateChange, QVariant(int(VCV_Loading)));
    // The clock starts after the loading report, so work done by directly connected handlers is
    // not counted.
    viewer->d->startTime = std::chrono::steady_clock::now();
    viewer->d->context = context;
    qCDebug(lcWnd) << "[wnd] [timer] started:" << viewer << (context ? context->theme() : -1)
                   << (context ? context->devicePixelRatio() : 1.0);
    // Must come last: loadImpl may read context() and may report "loaded" at once, and the elapsed
    // line then needs the start time.
    viewer->loadImpl(viewer->d->contentLayout, controlBar);
}

void markRefusedForSize(ViewerBase* viewer)
{
    if (viewer)
        viewer->setProperty("glim_refused_for_size", true);
}

bool isRefusedForSize(const ViewerBase* viewer)
{
    // An unset property reads as an invalid QVariant, whose toBool is false, so an unmarked viewer
    // counts as not refused, as does a null one.
    return viewer && viewer->property("glim_refused_for_size").toBool();
}
