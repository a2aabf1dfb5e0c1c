#pragma once
// The load context of one viewer: what the host window hands a viewer when it attaches it. The host builds it from
// its window options (or a plug-in adapter builds it for a nested viewer), owns it and deletes it when the viewer is
// destroyed; viewers only read it.

#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

struct ViewerContextPrivate;

class ViewerContext {
public:
    // A new context with the initial values: empty strings, theme -1, ratio 1.0, no properties. The caller owns it.
    static ViewerContext* create();

    ViewerContext();
    ViewerContext(const QString& path, const QString& suffix, const QString& viewerType, int theme,
                  double devicePixelRatio, const QVariantMap& properties);
    ~ViewerContext();
    ViewerContext(const ViewerContext&) = delete;
    ViewerContext& operator=(const ViewerContext&) = delete;

    QString path() const;
    void setPath(const QString& path);
    QString suffix() const;
    void setSuffix(const QString& suffix);
    QString viewerType() const;
    void setViewerType(const QString& viewerType);
    int theme() const;
    void setTheme(int theme);
    double devicePixelRatio() const;
    void setDevicePixelRatio(double ratio);

    // Inserts or replaces a named property.
    void setProperty(const QString& key, const QVariant& value);
    QVariant property(const QString& key, const QVariant& defaultValue = {}) const;
    QVariantMap properties() const;

    // Typed stores under "is_main_wnd", "is_receiver_wnd", "size_max_viewer", "size_min_viewer" and "wnd_index".
    void setIsMainWnd(bool on);
    void setIsReceiverWnd(bool on);
    void setMaxViewerSize(const QSize& size);
    void setMinViewerSize(const QSize& size);
    void setWndIndex(int index);

private:
    std::unique_ptr<ViewerContextPrivate> d;
};

bool viewerContextIsMainWnd(const ViewerContext* context);
int viewerContextWndIndex(const ViewerContext* context);
QSize viewerContextSizeMax(const ViewerContext* context);
QSize viewerContextSizeMin(const ViewerContext* context);
