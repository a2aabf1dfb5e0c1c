#pragma once
// Hosts one HtmlViewer in a window as the preview window does, and runs scripts in its page.

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "utilities/utilitiesprj.h"
#include "viewers/text/highlighting/highlightingrepository.h"
#include "viewers/web/htmlviewer.h"
#include "viewers/web/previewscheme.h"
#include "viewers/web/webpage.h"
#include "viewers/web/webresources.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

namespace webtest {

// The engine wants the shared context before the application object exists.
inline const bool kShareContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    glim_web::registerPreviewScheme();
    return true;
}();

inline SettingsHelper* settings()
{
    static SettingsHelper* s = [] {
        SettingsHelper* h = SettingsHelper::init(false, 0);
        const QString dir = glimtest::privateRoot() + QStringLiteral("/web-settings");
        QDir(dir).removeRecursively(); // every run starts from the defaults
        QDir().mkpath(dir);
        h->loadStoresFrom(dir + QStringLiteral("/user.ini"),
                          {MainStoreChoice::Kind::Ini, dir + QStringLiteral("/config.ini")});
        return h;
    }();
    return s;
}

inline void setUp()
{
    // As the programs do at start: their folders are read from the environment before any worker runs. The web
    // engine sets variables when it starts, and a Markdown worker reading TMPDIR meanwhile crashed in getenv.
    getTempDirPath();
    getAutoDelDirPath();
    settings();
    static auto repository =
        glim_text::highlighting::makeRepositoryHolder(glimtest::privateRoot() + QStringLiteral("/"));
    glim_web::registerPageResources();
}

// A small picture of one colour, as PNG bytes.
inline QByteArray pngBytes(QColor colour)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

inline QString writeFile(const QString& relative, const QByteArray& bytes)
{
    const QString path = glimtest::privateRoot() + QStringLiteral("/web/") + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

struct Host {
    std::unique_ptr<ViewerContext> ctx;
    std::unique_ptr<QWidget> window;
    HtmlViewer* viewer = nullptr;
    std::unique_ptr<QSignalSpy> commands;

    Host(const QString& path, int theme = 0, const QString& suffix = QString())
    {
        QVariantMap props;
        props.insert(QStringLiteral("is_main_wnd"), true);
        ctx = std::make_unique<ViewerContext>(path, suffix.isEmpty() ? QFileInfo(path).suffix() : suffix,
                                              QStringLiteral("HTML"), theme, 1.0, props);
        window = std::make_unique<QWidget>();
        window->resize(1000, 760);
        auto* outer = new QVBoxLayout(window.get());
        auto* content = new QVBoxLayout();
        auto* controlBar = new QHBoxLayout();
        viewer = new HtmlViewer(window.get());
        content->addWidget(viewer, 1);
        outer->addLayout(content, 1);
        outer->addLayout(controlBar);
        commands = std::make_unique<QSignalSpy>(viewer, &ViewerBase::sigCommand);
        window->show();
        attachViewerContext(viewer, controlBar, ctx.get());
    }
    ~Host()
    {
        window.reset(); // the viewer goes with its window, before the context it reads
    }

    bool hasCommand(int type, const QVariant& data = QVariant()) const
    {
        for (const QList<QVariant>& c : *commands)
            if (c.at(0).toInt() == type && (!data.isValid() || c.at(1) == data))
                return true;
        return false;
    }

    // Waits for the first finished load of the page.
    bool waitLoaded(int timeoutMs = 60000)
    {
        return QTest::qWaitFor([&] { return viewer->isWebLoaded(); }, timeoutMs);
    }

    // Runs a script and waits for its result.
    QVariant js(const QString& script, quint32 world = QWebEngineScript::MainWorld, int timeoutMs = 30000)
    {
        bool done = false;
        QVariant result;
        viewer->page()->runJavaScript(script, world, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
            return QStringLiteral("<timeout>");
        return result;
    }

    // Waits until a script's result is true.
    bool waitJs(const QString& condition, int timeoutMs = 60000, quint32 world = QWebEngineScript::MainWorld)
    {
        return QTest::qWaitFor([&] { return js(condition, world).toBool(); }, timeoutMs);
    }
};

// Waits until the view shows more than a plain background, for pictures taken to be looked at.
inline bool waitPainted(QWidget* view, int timeoutMs = 15000)
{
    return QTest::qWaitFor(
        [&] {
            const QImage img = view->grab().toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < img.height(); y += 7)
                for (int x = 0; x < img.width(); x += 7)
                    colours.insert(img.pixel(x, y));
            return colours.size() > 8;
        },
        timeoutMs);
}

inline QString screenshotDir()
{
    const QString dir = glimtest::testsDir() + QStringLiteral("/web_gui");
    QDir().mkpath(dir);
    return dir;
}

} // namespace webtest
