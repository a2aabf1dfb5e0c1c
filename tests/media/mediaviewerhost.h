/*
 * Builds a plain widget with a content area and a control bar, puts a MediaViewer in it and
 * attaches a ViewerContext made from the given path and properties. Commands the viewer signals
 * are collected by a spy, which hasCommand and toasts search afterwards.
 */
#pragma once
// Hosts one MediaViewer in a window as a preview window does, with a settings store of its own, and records what the
// viewer tells its host.

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "viewers/media/mediaviewer.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace mediatest {

inline SettingsHelper* settings()
{
    // Set up once per process, so hosts created later share the store and see values changed by
    // earlier ones. The folder is emptied first to keep out settings of a previous run.
    static SettingsHelper* s = [] {
        SettingsHelper* h = SettingsHelper::init(false, 0);
        const QString dir = glimtest::privateRoot() + QStringLiteral("/media-settings");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        h->loadStoresFrom(dir + QStringLiteral("/user.ini"),
                          {MainStoreChoice::Kind::Ini, dir + QStringLiteral("/config.ini")});
        return h;
    }();
    return s;
}

struct Host {
    std::unique_ptr<ViewerContext> ctx;
    std::unique_ptr<QWidget> window;
    MediaViewer* viewer = nullptr;
    std::unique_ptr<QSignalSpy> commands;

    explicit Host(const QString& path, QVariantMap props = {}, int theme = 0, QSize size = QSize(640, 420),
                  bool show = true)
    {
        settings();
        // The caller's own is_main_wnd is kept, whereas the two size limits below replace whatever
        // was passed.
        if (!props.contains(QStringLiteral("is_main_wnd")))
            props.insert(QStringLiteral("is_main_wnd"), true);
        props.insert(QStringLiteral("size_min_viewer"), QSize(320, 240));
        props.insert(QStringLiteral("size_max_viewer"), QSize(1600, 1000));
        ctx =
            std::make_unique<ViewerContext>(path, QFileInfo(path).suffix(), QStringLiteral("Media"), theme, 1.0, props);
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        auto* content = new QVBoxLayout();
        auto* controlBar = new QHBoxLayout();
        viewer = new MediaViewer(window.get());
        content->addWidget(viewer, 1);
        outer->addLayout(content, 1);
        outer->addLayout(controlBar);
        // The spy is connected before the context is attached, so commands sent while attaching
        // are recorded too.
        commands = std::make_unique<QSignalSpy>(viewer, &ViewerBase::sigCommand);
        // Tests on the fake kit may keep the window hidden.
        if (show)
            window->show();
        attachViewerContext(viewer, controlBar, ctx.get());
    }
    // Deletes the viewer along with its parent window while the context and the spy still exist;
    // member order alone would destroy the spy first.
    ~Host() { window.reset(); }

    bool hasCommand(int type, const QVariant& data = QVariant()) const
    {
        // Without data, a command of that type matches whatever it carries.
        for (const QList<QVariant>& c : *commands)
            if (c.at(0).toInt() == type && (!data.isValid() || c.at(1) == data))
                return true;
        return false;
    }
    QStringList toasts() const
    {
        QStringList out;
        for (const QList<QVariant>& c : *commands)
            if (c.at(0).toInt() == VCT_ShowToastMsg)
                out << c.at(1).toString();
        return out;
    }
};

} // namespace mediatest
