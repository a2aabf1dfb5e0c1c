// Glim and GlimViewer, as real processes under Xvfb, each show a small text file; the test waits until the window
// shows it and writes a screenshot of the window into build/screenshots.
#include "platform/core/windowregistry.h"
#include "platform/qtmessagewindow.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using glim::platform::WindowHandle;

struct Program {
    QTemporaryDir root;
    QProcess process;
    Program(const QString& name, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* sub : {"home", "tmp", "data", "config", "cache"})
            QDir(root.path()).mkpath(sub);
        env.insert("HOME", root.path() + "/home");
        env.insert("TMPDIR", root.path() + "/tmp");
        env.insert("XDG_DATA_HOME", root.path() + "/data");
        env.insert("XDG_CONFIG_HOME", root.path() + "/config");
        env.insert("XDG_CACHE_HOME", root.path() + "/cache");
        env.insert("GLIM_TEST_INSTANCE", "mainwnd-gui-" + name);
        process.setProcessEnvironment(env);
        process.setProgram(glimtest::binDir() + "/" + name);
        process.setArguments(args);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// The message window of the process with that class and title; 0 when none in time.
WindowHandle waitForWindow(const char* cls, qint64 pid, const std::string& title, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        for (const auto& w : glim::platform::enumWindows(cls))
            if (w.pid == pid && (title.empty() || (w.visible && w.title == title)))
                return w.handle;
        QTest::qWait(100);
    }
    return 0;
}

qint64 send(WindowHandle h, quint64 id, const QByteArray& data = {})
{
    const auto r = glim::platform::sendWindowMessage(h, glim::platform::WM_COPYDATA, 0, id, data, 5000);
    return r.ok() ? r.result : -1;
}

QByteArray utf16(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// The largest visible X window of the process, grabbed from the screen.
QImage grabProcessWindow(qint64 pid)
{
    QProcess x;
    x.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    x.waitForFinished(5000);
    QImage best;
    for (const QByteArray& line : x.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const WId id = line.trimmed().toULongLong(&ok);
        if (!ok)
            continue;
        const QImage img = QGuiApplication::primaryScreen()->grabWindow(id).toImage();
        if (img.width() * img.height() > best.width() * best.height())
            best = img;
    }
    return best;
}

void saveShot(const QImage& image, const QString& name)
{
    const QString dir = glimtest::buildDir() + "/screenshots";
    QDir().mkpath(dir);
    QVERIFY2(!image.isNull(), qPrintable(name));
    QVERIFY(image.width() > 200 && image.height() > 150);
    QVERIFY2(image.save(dir + "/" + name), qPrintable(dir + "/" + name));
}

// Something besides one flat colour: the window drew its content.
bool hasContent(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

class TestPreviewScreenshots : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_files;
    QString m_path;

private slots:
    void initTestCase()
    {
        m_path = m_files.path() + "/notes.txt";
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Glim preview test\nline two\nline three\n");
    }

    void glimShowsTextFile()
    {
        Program glim("Glim", {});
        QVERIFY(glim.process.waitForStarted());
        const WindowHandle h = waitForWindow("GlimWindowClass", glim.process.processId(), {});
        QVERIFY(h);
        // A first start shows its help picture; hide it, then ask for the file.
        QElapsedTimer t;
        t.start();
        while (send(h, 5004) != 0 && t.elapsed() < 10000) {
            send(h, 5005);
            QTest::qWait(300);
        }
        QTest::qWait(500);
        send(h, 5005);
        QCOMPARE(send(h, 5000, utf16(m_path)), qint64(0));
        t.restart();
        while (send(h, 5004) != 1 && t.elapsed() < 10000)
            QTest::qWait(100);
        QCOMPARE(send(h, 5004), qint64(1));
        QTest::qWait(1500);
        const QImage shot = grabProcessWindow(glim.process.processId());
        saveShot(shot, "mainwnd-glim-text.png");
        QVERIFY(hasContent(shot));
        glim::platform::sendWindowMessage(h, 0x0401, 0, 0, {}, 2000);
    }

    void glimViewerShowsTextFile()
    {
        Program viewer("GlimViewer", {"--", m_path});
        QVERIFY(viewer.process.waitForStarted());
        QVERIFY(waitForWindow("GlimViewerWindowClass", viewer.process.processId(), "notes.txt"));
        QTest::qWait(1500);
        const QImage shot = grabProcessWindow(viewer.process.processId());
        saveShot(shot, "mainwnd-glimviewer-text.png");
        QVERIFY(hasContent(shot));
    }
};

GLIM_TEST_CLASS(TestPreviewScreenshots)
#include "tst_previewscreenshots.moc"
