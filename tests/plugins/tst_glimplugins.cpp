// The real Glim under the test's X display, over one settings folder whose install root holds a process plug-in
// package for ".xyz" files with a Preview, a Property and a Control invocation: Glim shows the plug-in's output in
// its window (screenshot), the property rows reach its property window (opened with its key, screenshot), and a
// click on the plug-in's button in the control bar starts the action with the expected argv. The action outlives
// the Glim that started it. A second package's preview fails: the window says which plug-in and why (screenshot).
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "support/xwindows.h"

#include "extensionstatekit.h"
#include "pluginfakes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The colour of the plug-in's icon: the test finds its button on the screen by it.
constexpr QRgb kIconColour = qRgb(255, 0, 255);

QStringList linesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The centre of the pixels of that colour; a null point when there are none.
QPoint centreOf(const QImage& image, QRgb colour)
{
    qint64 sx = 0, sy = 0, n = 0;
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((line[x] & 0xffffff) == (colour & 0xffffff)) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    }
    return n ? QPoint(int(sx / n), int(sy / n)) : QPoint();
}

bool xdotool(const QStringList& args)
{
    return glimtest::runProgram(QStringLiteral("xdotool"), args, nullptr, 10000) == 0;
}

} // namespace

class TestGlimPlugins : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_root;
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();
    QString m_package;
    QString m_file;
    QString m_shots;

    QString path(const QString& name) const { return m_root.filePath(name); }

    QString logs() const
    {
        QString all;
        QDirIterator it(path("tmp"), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    // The largest visible window of Glim: its preview window.
    QString previewWindow(qint64 pid) const
    {
        QString best;
        int area = 0;
        for (const QString& xid : glimtest::visibleWindows(pid)) {
            const QRect r = glimtest::windowGeometry(xid);
            if (r.width() * r.height() > area) {
                area = r.width() * r.height();
                best = xid;
            }
        }
        return best;
    }

    // Grabs of the window until two in a row agree: its first paints are over.
    QImage settledGrab(const QRect& area, const QString& name) const
    {
        QImage last;
        QImage now;
        glimtest::waitUntil(
            [&] {
                now = glimtest::grabScreenArea(area, m_shots + "/" + name);
                const bool same = !now.isNull() && now == last;
                last = now;
                return same;
            },
            30000);
        return now;
    }

private slots:
    void initTestCase()
    {
        using namespace statekit;
        for (const char* d : {"tmp", "data", "run", "files", "plugins"})
            QVERIFY(QDir(m_root.path()).mkpath(d));
        m_env.insert("TMPDIR", path("tmp"));
        m_env.insert("XDG_DATA_HOME", path("data"));
        m_env.insert("GLIM_RUNTIME_DIR", path("run"));
        m_shots = glimtest::buildDir() + "/screenshots";
        QDir().mkpath(m_shots);

        const QString installRoot = path("plugins");
        m_package = installRoot + "/acme-view";
        const QJsonObject invocations{
            {"preview",
             QJsonObject{{"arguments", QJsonArray{"--write", "${output_file}.txt",
                                                  "Rendered by the acme.view plug-in\nfor ${input_file}\n"}}}},
            {"property",
             QJsonObject{{"result_schema", 1},
                         {"arguments", QJsonArray{"--write", "${output_file}.json",
                                                  R"({"result_schema":1,"data":{"Pages":3,"Author":"Plug-in"}})"}}}},
            // The action records its argv and pid, then waits to be released before it leaves its last marker.
            {"control",
             QJsonObject{{"arguments", QJsonArray{"--argv-out", path("argv.txt"), "--pid-out", path("action.pid"),
                                                  "--wait-for", path("release"), "--write", path("action-done"), "done",
                                                  "--file=${input_file}", "${input_file}"}}}}};
        QVERIFY(writePackage(m_package, "acme.view",
                             {{"capabilities", QJsonArray{"preview", "property", "control"}},
                              {"extensions", QJsonArray{"xyz"}},
                              {"icon_path", "icon.png"},
                              {"close_after_success", false},
                              {"invocations", invocations}}));
        // The package's program hands over to the fake plug-in program of the build.
        QVERIFY(writeFile(m_package + "/run.sh", "#!/bin/sh\nexec '" GLIM_TESTS_DIR "/glimfake_plugin' \"$@\"\n"));
        QVERIFY(QFile::setPermissions(m_package + "/run.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QImage icon(48, 48, QImage::Format_RGB32);
        icon.fill(kIconColour);
        QVERIFY(icon.save(m_package + "/icon.png"));

        const QString dataDir = path("data/Tovak/Glim");
        QVERIFY(QDir().mkpath(dataDir));
        QSettings ini(dataDir + "/config.ini", QSettings::IniFormat);
        ini.setValue("Others/version", "4.8.0");
        ini.setValue("Plugins/schema", 3);
        ini.setValue("Plugins/install_dir", installRoot);
        // A second package whose preview fails: exit code 3 and a reason on standard error.
        const QString broken = installRoot + "/acme-broken";
        QVERIFY(writePackage(broken, "acme.broken",
                             {{"name", "Broken renderer"},
                              {"capabilities", QJsonArray{"preview"}},
                              {"extensions", QJsonArray{"bad"}},
                              {"invocations", QJsonValue()},
                              {"arguments", QJsonArray{"--stderr", "licence file missing", "--stderr", "see the manual",
                                                       "--exit", "3"}}}));
        QVERIFY(writeFile(broken + "/run.sh", "#!/bin/sh\nexec '" GLIM_TESTS_DIR "/glimfake_plugin' \"$@\"\n"));
        ini.setValue("Plugins/registry",
                     QVariantList{canonicalItem("acme.view", m_package), canonicalItem("acme.broken", broken)});
        ini.sync();
        QCOMPARE(ini.status(), QSettings::NoError);

        m_file = path("files/sample one.xyz");
        QVERIFY(writeFile(m_file, "sample"));
        QVERIFY(writeFile(path("files/report.bad"), "sample"));
    }

    // The page that replaces a failed plug-in preview says which plug-in failed and why (screenshot).
    void failedPreviewSaysWhy()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display");
        glimtest::TestProgram glim(glimtest::binDir() + "/Glim", QStringList{path("files/report.bad")});
        glim.setEnvironment(m_env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(glim.start());
        const QString reason = "The plug-in \"Broken renderer\" failed with exit code 3.\nlicence file missing";
        QVERIFY2(glimtest::waitUntil([&] { return logs().contains("process preview failed: " + reason); }, 30000),
                 qPrintable(logs().right(3000)));
        QString xid;
        QVERIFY(glimtest::waitUntil([&] { return !(xid = previewWindow(glim.pid())).isEmpty(); }, 20000));
        const QRect area = glimtest::windowGeometry(xid);
        const QImage shown = settledGrab(area, "plugins-glim-failed-preview.png");
        QVERIFY(!shown.isNull());
        // The page's "Viewer" section, below the file's own, keeps the reason in its "Not shown" row (the wheel
        // turns over the rows below the notice).
        QVERIFY(xdotool({"mousemove", QString::number(area.center().x()), QString::number(area.bottom() - 90), "click",
                         "--repeat", "15", "--delay", "30", "5"}));
        const QImage page = settledGrab(area, "plugins-glim-failed-preview-page.png");
        QVERIFY(page != shown);
        // Once the notice has gone, the row itself shows (the picture kept is the last one).
        glimtest::waitUntil(
            [&] { return glimtest::grabScreenArea(area, m_shots + "/plugins-glim-failed-preview-page.png") != page; },
            15000);
        QVERIFY(!settledGrab(area, "plugins-glim-failed-preview-page.png").isNull());
        glim.stop();
    }

    void previewPropertiesAndControlAction()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display");
        auto glim = std::make_unique<glimtest::TestProgram>(glimtest::binDir() + "/Glim", QStringList{m_file});
        glim->setEnvironment(m_env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(glim->start());
        QVERIFY2(glimtest::waitUntil([&] { return logs().contains("elapsed: ProcessPreviewViewer"); }, 30000),
                 qPrintable(logs().right(3000)));
        QVERIFY(logs().contains("final viewer: \"acme.view\""));

        // The window, as a person sees it: the plug-in's text in the nested text viewer, its button in the bar.
        QString xid;
        QVERIFY(glimtest::waitUntil([&] { return !(xid = previewWindow(glim->pid())).isEmpty(); }, 20000));
        const QRect area = glimtest::windowGeometry(xid);
        QVERIFY2(area.width() > 200 && area.height() > 150, qPrintable(xid));
        const QImage preview = settledGrab(area, "plugins-glim-preview.png");
        QVERIFY(!preview.isNull());

        // The property rows of the plug-in reach the inspector, and its window shows them.
        QVERIFY2(glimtest::waitUntil([&] { return logs().contains("extension rows \"acme.view\" 2"); }, 30000),
                 qPrintable(logs().right(3000)));
        QVERIFY(xdotool({"windowfocus", "--sync", xid}));
        QVERIFY(xdotool({"key", "ctrl+i"}));
        const QImage inspector = settledGrab(area, "plugins-glim-properties.png");
        QVERIFY(!inspector.isNull());
        QVERIFY(inspector != preview);
        // The plug-in's section lies below the file's own: the wheel brings it into view.
        QVERIFY(xdotool({"mousemove", QString::number(area.center().x()), QString::number(area.center().y()), "click",
                         "--repeat", "15", "--delay", "30", "5"}));
        QVERIFY(settledGrab(area, "plugins-glim-properties-plugin.png") != inspector);
        QVERIFY(xdotool({"key", "ctrl+i"}));

        // A click on the plug-in's button starts the action with the file, as separate arguments.
        const QImage bar = settledGrab(area, "plugins-glim-controlbar.png");
        const QPoint button = centreOf(bar, kIconColour);
        QVERIFY2(!button.isNull(), "the plug-in's button is not on the screen");
        QVERIFY(xdotool({"mousemove", QString::number(area.x() + button.x()), QString::number(area.y() + button.y()),
                         "click", "1"}));
        QVERIFY2(glimtest::waitUntil([&] { return QFile::exists(path("action.pid")); }, 20000),
                 qPrintable(logs().right(3000)));
        const QStringList argv = linesOf(path("argv.txt"));
        QCOMPARE(argv.mid(1),
                 (QStringList{"--argv-out", path("argv.txt"), "--pid-out", path("action.pid"), "--wait-for",
                              path("release"), "--write", path("action-done"), "done", "--file=" + m_file, m_file}));
        const qint64 action = linesOf(path("action.pid")).value(0).toLongLong();
        QVERIFY(action > 0);

        // Glim quits; the action it started runs on and finishes its work afterwards.
        glim->stop();
        glim.reset();
        QVERIFY(glim::platform::isOwnProcess(pid_t(action)));
        QVERIFY(!QFile::exists(path("action-done")));
        QVERIFY(statekit::writeFile(path("release"), "go"));
        QVERIFY(glimtest::waitUntil([&] { return QFile::exists(path("action-done")); }, 20000));
    }
};

GLIM_TEST_CLASS(TestGlimPlugins)
#include "tst_glimplugins.moc"
