/*
 * Keeps the values given at construction in a private struct and hands them out through const
 * getters, so a context does not change once built. Window-specific settings travel in the
 * property map, and the free functions at the end read them by fixed keys and convert them to
 * typed values.
 */
#include "core/viewercontext.h"

struct ViewerContextPrivate {
    QString path;
    QString suffix;
    QString viewerType;
    int theme = -1;
    double devicePixelRatio = 1.0;
    QVariantMap properties;
};

// The braces fill the struct by position, so their order must follow its field order; swapping two
// of the strings would still compile.
ViewerContext::ViewerContext(const QString& path, const QString& suffix, const QString& viewerType, int theme,
                             double devicePixelRatio, const QVariantMap& properties)
    : d(new ViewerContextPrivate{path, suffix, viewerType, theme, devicePixelRatio, properties})
{
}

// Defined here because unique_ptr needs the complete ViewerContextPrivate to delete it, and the
// header only declares that type.
ViewerContext::~ViewerContext() = default;

QString ViewerContext::path() const
{
    return d->path;
}

QString ViewerContext::suffix() const
{
    return d->suffix;
}

QString ViewerContext::viewerType() const
{
    return d->viewerType;
}

int ViewerContext::theme() const
{
    return d->theme;
}

double ViewerContext::devicePixelRatio() const
{
    return d->devicePixelRatio;
}

QVariant ViewerContext::property(const QString& key, const QVariant& defaultValue) const
{
    return d->properties.value(key, defaultValue);
}

namespace {
// A null context and a missing key both give an invalid QVariant, which the callers below convert
// to false, 0 or an invalid QSize.
QVariant lookup(const ViewerContext* context, const char* key)
{
    return context ? context->property(QLatin1String(key), QVariant()) : QVariant();
}
} // namespace

bool viewerContextIsMainWnd(const ViewerContext* context)
{
    return lookup(context, "is_main_wnd").toBool();
}

// A result of 0 can mean either a stored index of 0 or no index at all.
int viewerContextWndIndex(const ViewerContext* context)
{
    return lookup(context, "wnd_index").toInt();
}

// With no stored limit the size is (-1, -1), so check isValid() before using it.
QSize viewerContextSizeMax(const ViewerContext* context)
{
    return lookup(context, "size_max_viewer").toSize();
}

QSize viewerContextSizeMin(const ViewerContext* context)
{
    return lookup(context, "size_min_viewer").toSize();
}
