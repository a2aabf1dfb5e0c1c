#pragma once
// Shared pieces of the picture viewer tests: the settings as Glim loads them, a viewer context, and a preview-window
// stand-in that hosts a viewer above its control bar.

#include "framework/viewerbase.h"
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "uikit/themes/apptheme.h"
#include "viewers/picture/svg/picworkersvg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace picgui {

inline SettingsHelper* settings()
{
    static SettingsHelper* s = [] {
        SettingsHelper* h = SettingsHelper::init(false, 0);
        const QString dir = glimtest::privateRoot() + QStringLiteral("/picture-settings");
        QDir().mkpath(dir);
        h->loadStoresFrom(dir + QStringLiteral("/user.ini"),
                          {MainStoreChoice::Kind::Ini, dir + QStringLiteral("/config.ini")});
        return h;
    }();
    return s;
}

inline std::unique_ptr<ViewerContext> context(const QString& path, int theme = 0, double dpr = 1.0,
                                              const QSize& maxViewer = QSize(900, 600), bool mainWnd = true)
{
    QVariantMap props;
    props.insert(QStringLiteral("is_main_wnd"), mainWnd);
    auto ctx =
        std::make_unique<ViewerContext>(path, QFileInfo(path).suffix(), QStringLiteral("Image"), theme, dpr, props);
    ctx->setMaxViewerSize(maxViewer);
    ctx->setMinViewerSize(QSize(200, 150));
    return ctx;
}

inline QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString dir = glimtest::privateRoot() + QStringLiteral("/picture-files");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}

// What the SVG worker hands the view for these bytes (parsed and first rendered by the render helper).
inline QVariant svgSource(const QByteArray& svg)
{
    PicWorkerSvg worker;
    worker.setPath(writeFile(QStringLiteral("drawing.svg"), svg));
    PicLoadResult result;
    worker.loadSvg(result);
    return result.source;
}

// The preview window's layout: the viewer above the control bar, in the control bar's colours.
struct Host {
    std::unique_ptr<ViewerContext> ctx; // outlives the viewer, as the host window's does
    QWidget window;
    QHBoxLayout* controlBar = nullptr;
    std::unique_ptr<QSignalSpy> commands;

    template <typename Viewer> Viewer* open(const QString& path, int theme, const QSize& size, double dpr = 1.0)
    {
        window.resize(size);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto* viewer = new Viewer(&window);
        outer->addWidget(viewer, 1);
        auto* bar = new QWidget(&window);
        QPalette barPalette = bar->palette();
        barPalette.setColor(QPalette::Window, app_theme::getColorForTheme(59, theme));
        barPalette.setColor(QPalette::WindowText, app_theme::getColorForTheme(26, theme));
        bar->setPalette(barPalette);
        bar->setAutoFillBackground(true);
        controlBar = new QHBoxLayout(bar);
        controlBar->setContentsMargins(12, 4, 12, 4);
        outer->addWidget(bar);
        ctx = context(path, theme, dpr);
        commands = std::make_unique<QSignalSpy>(viewer, &ViewerBase::sigCommand);
        window.show();
        attachViewerContext(viewer, controlBar, ctx.get());
        return viewer;
    }

    // The last state change the viewer reported (0 while it has not reported loaded or failed).
    int lastState() const
    {
        int state = 0;
        for (const QList<QVariant>& c : *commands) {
            if (c.at(0).toInt() == VCT_StateChange && c.at(1).toInt() != 0)
                state = c.at(1).toInt();
        }
        return state;
    }
    int stateCount(int state) const
    {
        int n = 0;
        for (const QList<QVariant>& c : *commands)
            n += c.at(0).toInt() == VCT_StateChange && c.at(1).toInt() == state;
        return n;
    }
};

} // namespace picgui
