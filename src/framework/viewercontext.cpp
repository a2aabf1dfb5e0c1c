/*
 * Stores the load data of a viewer in a private struct and reads it back. Path, suffix, type,
 * theme and pixel ratio have fields of their own; facts about the window go into the property map
 * under fixed names, written by the typed setters and read by the free functions at the end. Those
 * accept a null context and answer as if the property were absent.
 */
#include "framework/viewercontext.h"

// The order of the fields matters: the long constructor fills them by position.
struct ViewerContextPrivate {
    QString path;
    QString suffix;
    QString viewerType;
    int theme = -1;
    double devicePixelRatio = 1.0;
    QVariantMap properties;
};

ViewerContext* ViewerContext::create()
{
    return new ViewerContext;
}

ViewerContext::ViewerContext() : d(std::make_unique<ViewerContextPrivate>()) {}

ViewerContext::ViewerContext(const QString& path, const QString& suffix, const QString& viewerType, int theme,
                             double devicePixelRatio, const QVariantMap& properties)
    : d(new ViewerContextPrivate{path, suffix, viewerType, theme, devicePixelRatio, properties})
{
}

// Defined here because unique_ptr needs the complete private struct to delete it.
ViewerContext::~ViewerContext() = default;

QString ViewerContext::path() const
{
    return d->path;
}

void ViewerContext::setPath(const QString& path)
{
    d->path = path;
}

QString ViewerContext::suffix() const
{
    return d->suffix;
}

void ViewerContext::setSuffix(const QString& suffix)
{
    d->suffix = suffix;
}

QString ViewerContext::viewerType() const
{
    return d->viewerType;
}

void ViewerContext::setViewerType(const QString& viewerType)
{
    d->viewerType = viewerType;
}

int ViewerContext::theme() const
{
    return d->theme;
}

void ViewerContext::setTheme(int theme)
{
    d->theme = theme;
}

double ViewerContext::devicePixelRatio() const
{
    return d->devicePixelRatio;
}

void ViewerContext::setDevicePixelRatio(double ratio)
{
    d->devicePixelRatio = ratio;
}

void ViewerContext::setProperty(const QString& key, const QVariant& value)
{
    d->properties.insert(key, value);
}

QVariant ViewerContext::property(const QString& key, const QVariant& defaultValue) const
{
    // The default is returned for an absent key only; a key stored with an invalid QVariant gives
    // back that invalid value.
    return d->properties.value(key, defaultValue);
}

QVariantMap ViewerContext::properties() const
{
    return d->properties;
}

void ViewerContext::setIsMainWnd(bool on)
{
    // The key must stay the same as in viewerContextIsMainWnd; a mismatch would show up only as
    // false there.
    setProperty(QStringLiteral("is_main_wnd"), on);
}

void ViewerContext::setIsReceiverWnd(bool on)
{
    setProperty(QStringLiteral("is_receiver_wnd"), on);
}

void ViewerContext::setMaxViewerSize(const QSize& size)
{
    setProperty(QStringLiteral("size_max_viewer"), size);
}

void ViewerContext::setMinViewerSize(const QSize& size)
{
    setProperty(QStringLiteral("size_min_viewer"), size);
}

void ViewerContext::setWndIndex(int index)
{
    setProperty(QStringLiteral("wnd_index"), index);
}

namespace {
QVariant lookup(const ViewerContext* context, const char* key)
{
    return context ? context->property(QLatin1String(key), QVariant()) : QVariant();
}
} // namespace

bool viewerContextIsMainWnd(const ViewerContext* context)
{
    return lookup(context, "is_main_wnd").toBool();
}

int viewerContextWndIndex(const ViewerContext* context)
{
    // A missing index reads as 0, just like a stored index of 0.
    return lookup(context, "wnd_index").toInt();
}

QSize viewerContextSizeMax(const ViewerContext* context)
{
    // Without the property this is a default QSize, -1 by -1, for which isValid() is false; it is
    // not 0 by 0.
    return lookup(context, "size_max_viewer").toSize();
}

QSize viewerContextSizeMin(const ViewerContext* context)
{
    return lookup(context, "size_min_viewer").toSize();
}
