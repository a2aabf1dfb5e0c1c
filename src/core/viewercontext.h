#pragma once
// The load context of one viewer: what the host window hands a viewer when it attaches it. The host builds it from
// its window options, owns it and deletes it when the viewer is destroyed; viewers only read it.

#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

struct ViewerContextPrivate;

class ViewerContext {
public:
    ViewerContext(const QString& path, const QString& suffix, const QString& viewerType, int theme,
                  double devicePixelRatio, const QVariantMap& properties);
    ~ViewerContext();
    ViewerContext(const ViewerContext&) = delete;
    ViewerContext& operator=(const ViewerContext&) = delete;

    QString path() const;
    QString suffix() const;
    QString viewerType() const;
    int theme() const;
    double devicePixelRatio() const;
    QVariant property(const QString& key, const QVariant& defaultValue = {}) const;

private:
    std::unique_ptr<ViewerContextPrivate> d;
};

bool viewerContextIsMainWnd(const ViewerContext* context);
int viewerContextWndIndex(const ViewerContext* context);
QSize viewerContextSizeMax(const ViewerContext* context);
QSize viewerContextSizeMin(const ViewerContext* context);
