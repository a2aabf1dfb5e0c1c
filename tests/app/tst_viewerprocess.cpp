// The real GlimViewer from build/bin: what it leaves behind once it has ended.
#include "framework/resolvers/archivepaths.h"
#include "platform/core/processes.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <csignal>
#include <memory>
#include <utility>
#include <unistd.h>

namespace {

// Every file of that name below `dir`.
QStringList filesNamed(const QString& dir, const QString& name)
{
    QStringList out;
    QDirIterator it(dir, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// The processes whose environment holds `entry` ("NAME=value"), other than `except`.
QList<qint64> processesWithEnvironment(const QByteArray& entry, qint64 except)
{
    QList<qint64> out;
    for (const auto& p : glim::platform::listProcesses()) {
        if (p.pid == except)
            continue;
        // The viewer's own helpers (the hash helper starts after the first paint) are not what is looked for.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(p.pid))
                .symLinkTarget()
                .startsWith(QStringLiteral(GLIM_BIN_DIR "/")))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(p.pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry))
            out << p.pid;
    }
    return out;
}

// An X server of the test's own, so that no bus another program started for a shared display can be found.
class PrivateXServer {
public:
    bool start()
    {
        m_server = std::make_unique<glimtest::TestProgram>(
            QStringLiteral("Xvfb"), QStringList{"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        m_server->setOutput(glimtest::TestProgram::Output::CaptureStdout);
        if (!m_server->start())
            return false;
        const QString number = m_server->readLine(20000).trimmed();
        bool ok = false;
        number.toInt(&ok);
        if (ok)
            m_display = QLatin1Char(':') + number;
        return ok;
    }
    QString display() const { return m_display; }

private:
    std::unique_ptr<glimtest::TestProgram> m_server;
    QString m_display;
};

// A second of silence as 16-bit mono PCM at 8 kHz.
QByteArray silentWav()
{
    const quint32 bytes = 16000;
    QByteArray out;
    auto u32 = [&out](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&out](quint16 v) {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    };
    out.append("RIFF");
    u32(36 + bytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);     // PCM
    u16(1);     // mono
    u32(8000);  // samples per second
    u32(16000); // bytes per second
    u16(2);     // bytes per frame
    u16(16);    // bits per sample
    out.append("data");
    u32(bytes);
    out.append(QByteArray(int(bytes), '\0'));
    return out;
}

// The live processes that `parent` started whose program is `name`.
QList<qint64> childrenNamed(qint64 parent, const std::string& name)
{
    QList<qint64> out;
    for (const auto& p : glim::platform::listProcesses()) {
        if (p.parentPid == parent && p.name == name)
            out << p.pid;
    }
    return out;
}

// A gzip-compressed tar of one file of 7 GiB of zeros, made in moments: gzip's members may follow one another, so
// one compressed piece of zeros is written again and again after the tar header. Unpacking it takes half a minute.
bool makeHugeTarGz(const QString& folder, QString* path)
{
    *path = QDir(folder).filePath(QStringLiteral("huge.tar.gz"));
    const QString script =
        QStringLiteral(
            "set -e; cd '%1'; truncate -s 7G zeros.bin; { tar -cf - zeros.bin || true; } | head -c 512 | gzip -c > "
            "huge.tar.gz; head -c 64M /dev/zero | gzip -9 -c > piece.gz; i=0; while [ $i -lt 112 ]; do cat piece.gz; "
            "i=$((i+1)); done >> huge.tar.gz; head -c 1024 /dev/zero | gzip -c >> huge.tar.gz; rm zeros.bin piece.gz")
            .arg(folder);
    return glimtest::runProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, nullptr, 120000) == 0;
}

} // namespace

class TstViewerProcess : public QObject {
    Q_OBJECT
private slots:
    // An archive entry extracted for the preview goes with the viewer, even when a signal ends it.
    void extractedEntryGoesOnTermination()
    {
        QTemporaryDir files;
        QFile text(files.filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("an entry of the archive\n");
        text.close();
        const QString archive = files.filePath("box.zip");
        QByteArray out;
        QCOMPARE(glimtest::runProgram(QStringLiteral("7zz"), {"a", "-bso0", archive, text.fileName()}, &out), 0);
        QVERIFY(text.remove());

        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {buildArchiveEntryRequest(archive, "notes.txt")});
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::Forward);
        QVERIFY(viewer.start());
        const QString temp = viewer.root() + "/tmp";
        QStringList extracted;
        QVERIFY(glimtest::waitUntil([&] { return !(extracted = filesNamed(temp, "notes.txt")).isEmpty(); }, 30000));
        QVERIFY2(extracted.first().contains("/autodel/"), qPrintable(extracted.first()));
        QVERIFY(glimtest::waitForWindow("GlimViewerWindowClass", viewer.pid(), true) != 0);

        QVERIFY(viewer.stop(10000)); // SIGTERM
        QCOMPARE(viewer.exitCode(), 128 + SIGTERM);
        QCOMPARE(filesNamed(temp, "notes.txt"), QStringList());
    }

    // A name with a backslash is the file of that name, not a file in a folder: "a\b.txt" beside a folder "a" holding
    // "b.txt" (of other lines) shows its own three lines, however its name is given.
    void backslashNameShowsItsOwnFile_data()
    {
        QTest::addColumn<bool>("asUrl");
        QTest::newRow("path") << false;
        QTest::newRow("file url") << true;
    }
    void backslashNameShowsItsOwnFile()
    {
        QFETCH(bool, asUrl);
        QTemporaryDir files;
        QVERIFY(QDir(files.path()).mkdir("a"));
        const QString own = files.filePath("a\\b.txt");
        for (const auto& [path, text] : {std::pair{own, QByteArray("own\n").repeated(3)},
                                         std::pair{files.filePath("a/b.txt"), QByteArray("other\n").repeated(8)}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"),
                                     {asUrl ? QUrl::fromLocalFile(own).toString() : own});
        viewer.withOwnFolders()
            .setOutput(glimtest::TestProgram::Output::Discard)
            .setEnv("QT_QPA_PLATFORM", "offscreen");
        QVERIFY(viewer.start());
        // The shown file's lines counted: four starts of lines for three lines, ten for the other file's eight.
        const QString counted = QStringLiteral("line count 4 ");
        QVERIFY2(glimtest::waitUntil([&] { return viewer.log().contains(counted) || !viewer.isRunning(); }, 30000),
                 qPrintable(viewer.log().right(2000)));
        const QString log = viewer.log();
        QVERIFY2(log.contains(QStringLiteral("[load] --- begin is_new_display true \"%1\"")
                                  .arg(QString(own).replace(QLatin1String("\\"), QLatin1String("\\\\")))),
                 qPrintable(log.right(2000)));
        QVERIFY(!log.contains(QStringLiteral("line count 10 ")));
        QVERIFY(viewer.stop(10000));
    }

    // Nothing the viewer starts on a file runs on once it is gone, however it ends: not 7-Zip and its feeding run,
    // listing a compressed tar whose unpacking takes half a minute, nor the drawing helper kept for the next drawing.
    void childrenGoWithTheViewer_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("child");
        QTest::addColumn<int>("count");
        QTest::newRow("7-Zip, viewer killed") << int(SIGKILL) << "huge.tar.gz"
                                              << "7zz" << 2;
        QTest::newRow("7-Zip, viewer crashed") << int(SIGSEGV) << "huge.tar.gz"
                                               << "7zz" << 2;
        QTest::newRow("drawing helper, viewer killed") << int(SIGKILL) << "box.svg"
                                                       << "glimsvghelper" << 1;
    }
    void childrenGoWithTheViewer()
    {
        QFETCH(int, signal);
        QFETCH(QString, file);
        QFETCH(QString, child);
        QFETCH(int, count);
        QTemporaryDir files;
        QString path = files.filePath(file);
        if (file.endsWith(QLatin1String(".tar.gz"))) {
            QVERIFY(makeHugeTarGz(files.path(), &path));
        } else {
            QFile svg(path);
            QVERIFY(svg.open(QIODevice::WriteOnly));
            svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
                      "<rect width='64' height='32' fill='teal'/></svg>");
        }
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {path});
        viewer.withOwnFolders()
            .setOutput(glimtest::TestProgram::Output::Discard)
            .setEnv("QT_QPA_PLATFORM", "offscreen");
        QVERIFY(viewer.start());
        QList<qint64> children;
        QVERIFY2(
            glimtest::waitUntil(
                [&] { return (children = childrenNamed(viewer.pid(), child.toStdString())).size() >= count; }, 60000),
            qPrintable(viewer.log().right(2000)));
        // Whatever outlives a failed check here is ended, so that no other test meets it: each held once found.
        std::vector<glim::platform::HeldProcess> held;
        for (const qint64 pid : children)
            held.push_back(glimtest::holdFound(pid, child));
        const auto endLeftovers = qScopeGuard([&] {
            for (const glim::platform::HeldProcess& h : held)
                h.signal(SIGKILL);
        });
        QVERIFY(::kill(pid_t(viewer.pid()), signal) == 0);
        QVERIFY(viewer.waitForExit(10000));
        QVERIFY(!viewer.exitedNormally());
        const auto anyLeft = [&] {
            for (const qint64 pid : children) {
                if (glim::platform::isOwnProcess(pid_t(pid)))
                    return true;
            }
            return false;
        };
        QVERIFY2(glimtest::waitUntil([&] { return !anyLeft(); }, 10000), "a child of the viewer runs on");
    }

    // The web engine starts in a process whose platform draws without OpenGL (offscreen, as in CI): the page loads
    // and the viewer lives on (it used to end on a null shared context). As root with the engine's sandbox on, the
    // engine would end the process at its first view: the viewer says why and the file is shown as text instead.
    void markdownPageOffscreen_data()
    {
        QTest::addColumn<bool>("sandboxOff");
        QTest::addColumn<QString>("reached");
        QTest::addColumn<QString>("logged");
        QTest::newRow("sandbox off") << true << "markdown loadFinished"
                                     << "markdown loadFinished";
        QTest::newRow("root, sandbox on") << false << "first text painted"
                                          << "web engine not started: Pages can't be shown as root";
    }
    void markdownPageOffscreen()
    {
        QFETCH(bool, sandboxOff);
        QFETCH(QString, reached);
        QFETCH(QString, logged);
        if (!sandboxOff && ::getuid() != 0 && ::geteuid() != 0)
            QSKIP("the engine refuses only root");
        QTemporaryDir files;
        QFile md(files.filePath("notes.md"));
        QVERIFY(md.open(QIODevice::WriteOnly));
        md.write("# Notes\n\nSome **bold** words.\n");
        md.close();
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {md.fileName()});
        viewer.withOwnFolders()
            .setOutput(glimtest::TestProgram::Output::Forward)
            .setEnv("QT_QPA_PLATFORM", "offscreen")
            .unsetEnv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (sandboxOff)
            viewer.setEnv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        else
            viewer.unsetEnv("QTWEBENGINE_DISABLE_SANDBOX");
        QVERIFY(viewer.start());
        QVERIFY(glimtest::waitUntil([&] { return viewer.log().contains(reached) || !viewer.isRunning(); }, 60000));
        QVERIFY2(viewer.isRunning(), "the viewer ended");
        QVERIFY(viewer.log().contains(logged));
        QVERIFY(viewer.stop(10000));
    }

    // Under X without a session bus, no bus is started for the viewer (libdbus would autolaunch one and leave it).
    void noSessionBusIsStarted()
    {
        PrivateXServer x;
        QVERIFY(x.start());
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QTemporaryDir files;
        QFile text(files.filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("shown under X\n");
        text.close();

        // What the viewer starts inherits its environment: a mark of this run finds them.
        const QByteArray mark = "GLIM_TEST_RUN_MARK=" + QUuid::createUuid().toByteArray(QUuid::Id128);
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {text.fileName()});
        viewer.withOwnFolders()
            .setOutput(glimtest::TestProgram::Output::Forward)
            .setEnv("DISPLAY", x.display())
            .setEnv("QT_QPA_PLATFORM", "xcb")
            .setEnv("XDG_RUNTIME_DIR", runtime.path())
            .unsetEnv("DBUS_SESSION_BUS_ADDRESS")
            .unsetEnv("WAYLAND_DISPLAY")
            .setEnv(QString::fromLatin1(mark.split('=').first()), QString::fromLatin1(mark.split('=').last()));
        QVERIFY(viewer.start());
        QVERIFY(glimtest::waitForWindow("GlimViewerWindowClass", viewer.pid(), true) != 0);
        QVERIFY(glimtest::waitUntil([&] { return viewer.log().contains("first frame"); }));
        QCOMPARE(processesWithEnvironment(mark, viewer.pid()), QList<qint64>());
        QVERIFY(viewer.stop(10000));
        QCOMPARE(processesWithEnvironment(mark, viewer.pid()), QList<qint64>());
    }

    // Nothing is added to the environment once the process runs threads: a library reading the environment at that
    // moment would read freed memory (the start without a session bus crashed so, now and then, in the font
    // configuration's read-ahead). A preloaded guard ends the viewer on such an addition.
    void environmentGrowsOnlyBeforeThreads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reached");
        QTest::newRow("text, no session bus") << "notes.txt" << QByteArray("some words\n") << "first text painted";
        QTest::newRow("media viewer") << "silence.wav" << silentWav() << "init enter";
        QTest::newRow("web engine") << "notes.md" << QByteArray("# Notes\n\nSome **bold** words.\n")
                                    << "markdown loadFinished";
    }
    void environmentGrowsOnlyBeforeThreads()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reached);
        QTemporaryDir files;
        QFile file(files.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QTemporaryDir runtime; // no bus socket in it
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {file.fileName()});
        viewer.withOwnFolders()
            .setOutput(glimtest::TestProgram::Output::Capture)
            .setEnv("QT_QPA_PLATFORM", "offscreen")
            .setEnv("XDG_RUNTIME_DIR", runtime.path())
            .unsetEnv("DBUS_SESSION_BUS_ADDRESS")
            .setEnv("QTWEBENGINE_DISABLE_SANDBOX", "1")
            .setEnv("LD_PRELOAD", QStringLiteral(GLIM_ENVGUARD));
        QVERIFY(viewer.start());
        QVERIFY(glimtest::waitUntil([&] { return viewer.log().contains(reached) || !viewer.isRunning(); }, 60000));
        const QByteArray output = viewer.output();
        QVERIFY2(!output.contains("envguard:"), output.constData());
        QVERIFY2(viewer.isRunning(), output.constData());
        QVERIFY(viewer.log().contains(reached));
        QVERIFY(viewer.stop(10000));
    }
};

GLIM_TEST_CLASS(TstViewerProcess)
#include "tst_viewerprocess.moc"
