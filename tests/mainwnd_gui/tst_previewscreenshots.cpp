// Glim and GlimViewer, as real processes under Xvfb, each show a small text file; the test waits until the window
// shows it and writes a screenshot of the window into build/screenshots.
#include "platform/core/windowregistry.h"
#include "platform/qtmessagewindow.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "support/xwindows.h"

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
    glimtest::TestProgram process;
    Program(const QString& name, const QStringList& args) : process(name, args)
    {
        process.withOwnFolders().setOutput(glimtest::TestProgram::Output::Forward).start();
    }
};

// The message window of the process with that class and title; 0 when none in time.
WindowHandle waitForWindow(const char* cls, qint64 pid, const std::string& title, int timeoutMs = 20000)
{
    return glimtest::waitForWindow(cls, pid, !title.empty(), title, timeoutMs);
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
    QImage best;
    for (const QString& line : glimtest::visibleWindows(pid)) {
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

// The window's picture once it has content and two grabs in a row agree (first paints and fades are over).
QImage settledShot(qint64 pid)
{
    QImage last;
    QImage shot;
    glimtest::waitUntil(
        [&] {
            shot = grabProcessWindow(pid);
            const bool settled = hasContent(shot) && shot == last;
            last = shot;
            return settled;
        },
        20000);
    return shot;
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
        QVERIFY(glim.process.isRunning());
        const WindowHandle h = waitForWindow("GlimWindowClass", glim.process.pid(), {});
        QVERIFY(h);
        // A first start shows its help picture at the end of its start-up; hide it, then ask for the file.
        QTRY_VERIFY_WITH_TIMEOUT(
            glim.process.log().contains("init CL done") && glim.process.log().contains("onLoaded end"), 20000);
        send(h, 5005);
        QTRY_COMPARE_WITH_TIMEOUT(send(h, 5004), qint64(0), 10000);
        QCOMPARE(send(h, 5000, utf16(m_path)), qint64(0));
        QTRY_COMPARE_WITH_TIMEOUT(send(h, 5004), qint64(1), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(glim.process.log().count("onLoaded end"), 2, 10000);
        const QImage shot = settledShot(glim.process.pid());
        saveShot(shot, "mainwnd-glim-text.png");
        QVERIFY(hasContent(shot));
        glim::platform::sendWindowMessage(h, 0x0401, 0, 0, {}, 2000);
    }

    void glimViewerShowsTextFile()
    {
        Program viewer("GlimViewer", {"--", m_path});
        QVERIFY(viewer.process.isRunning());
        QVERIFY(waitForWindow("GlimViewerWindowClass", viewer.process.pid(), "notes.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.process.log().contains("onLoaded end"), 10000);
        const QImage shot = settledShot(viewer.process.pid());
        saveShot(shot, "mainwnd-glimviewer-text.png");
        QVERIFY(hasContent(shot));
    }
};

GLIM_TEST_CLASS(TestPreviewScreenshots)
#include "tst_previewscreenshots.moc"
