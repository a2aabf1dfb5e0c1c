// The real Glim previews drawings that take a renderer down (and an animation of 20,000 one-pixel frames), one after
// another through its command protocol, then a text file: it survives each, its memory stays under 1 GB, its window
// answers within a second, a rendering it no longer needs is killed when the preview moves on, and no render helper
// (the spare one included) outlives it. Drawings whose check would take gigabytes or billions of comparisons are
// checked by the helpers alone: Glim's memory stays under 300 MB.

#include "support/testsupport.h"
#include "picture/hostilesvg.h"
#include "picture/picturefixtures.h"
#include "platform/core/processes.h"
#include "platform/memoryfigures.h"
#include "trigger/glimrun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Glim's render helpers now.
QList<pid_t> helperPidsOf(qint64 pid)
{
    QList<pid_t> out;
    for (const glim::platform::ProcessInfo& p : glim::platform::listProcesses()) {
        if (p.parentPid == pid && p.name == "glimsvghelper")
            out << p.pid;
    }
    return out;
}

int helpersOf(qint64 pid)
{
    return int(helperPidsOf(pid).size());
}

// A helper of Glim's that has used half a second of processor time: rendering, not the spare waiting with its
// set-up of a few milliseconds; 0 for none.
pid_t busyHelperOf(qint64 pid)
{
    const long ticks = ::sysconf(_SC_CLK_TCK);
    for (const pid_t helper : helperPidsOf(pid)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(helper));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // After the command name in parentheses: state is field 3, utime 14 and stime 15.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12 && (fields[11].toLongLong() + fields[12].toLongLong()) * 2 >= ticks)
            return helper;
    }
    return 0;
}

// The processor time the process has used, in seconds; -1 when it can't be read.
double processorSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() <= 12)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Peak resident memory of the process, in MiB; -1 when it can't be read.
double peakMiB(qint64 pid)
{
    QHash<QByteArray, double> kib;
    if (!glim::platform::readProcessMemoryFigures(pid, &kib) || !kib.contains("VmHWM"))
        return -1;
    return kib.value("VmHWM") / 1024;
}

// 20,000 one-pixel frames of 10 ms on a 4096 x 4096 canvas (460 KB), each handed on costing the whole canvas.
QByteArray onePixelFrames()
{
    QList<picfix::GifFrameSpec> frames;
    for (int i = 0; i < 20000; ++i) {
        picfix::GifFrameSpec f;
        f.rect = QRect((i * 37) % 4096, (i * 91) % 4096, 1, 1);
        f.pixels = {1};
        f.delayCs = 1;
        frames.append(f);
    }
    return picfix::makeGif(4096, 4096, frames, 0);
}

bool show(GlimRun& glim, const QString& path)
{
    const QByteArray payload(reinterpret_cast<const char*>(path.utf16()), path.size() * 2);
    return glim::platform::sendWindowMessage(glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5000, payload,
                                             5000)
        .ok();
}

// The window's answer to "is the preview visible", within a second.
bool answersWithinASecond(GlimRun& glim)
{
    const auto r =
        glim::platform::sendWindowMessage(glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5004, {}, 1000);
    return r.ok() && r.result == 1;
}

} // namespace

class HostileDrawingsInGlimTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        return glimtest::writeTestFile(m_dir.filePath(name), bytes);
    }

private slots:
    void glimOutlivesEveryDrawing()
    {
        GlimRun glim;
        QVERIFY2(glim.start(), qPrintable(glim.log().right(3000)));
        struct Drawing {
            QString name;
            QByteArray bytes;
            bool refused; // ends on the property page; otherwise it shows within the helper's limits
        };
        const QList<Drawing> drawings = {
            {"matrix-50.svg", hostilesvg::convolve(50), true},
            {"matrix-200.svg", hostilesvg::convolve(200), true},
            {"text-1m.svg", hostilesvg::longText(1000000), false},
            {"text-200k.svg", hostilesvg::longText(200000), true},
            {"turbulence.svg", hostilesvg::turbulence(), true},
            {"pixels.gif", onePixelFrames(), false},
        };
        const QString note = write("note.txt", "after the drawings\n");
        for (const auto& [name, bytes, refused] : drawings) {
            const QString path = write(name, bytes);
            const qsizetype mark = glim.logSize();
            QVERIFY(show(glim, path));
            QTRY_COMPARE_WITH_TIMEOUT(shownPath(glim.previewWindow()), path, 15000);
            // The property page with the reason; Glim lives on and answers.
            if (refused)
                QVERIFY2(glim.waitForLog("The drawing could not be rendered: ", 30000, mark),
                         qPrintable(name + "\n" + glim.logSince(mark).right(3000)));
            else
                QVERIFY2(glim.waitForLog("[img] CT_PostLoaded", 30000, mark), qPrintable(name));
            QVERIFY2(glim.isRunning(), qPrintable(name));
            QVERIFY2(answersWithinASecond(glim), qPrintable(name));
            // What is left is the spare waiting for the next drawing.
            QVERIFY2(glimtest::waitUntil([&] { return helpersOf(glim.pid()) <= 1; }, 15000), qPrintable(name));
        }
        // A rendering that would run for its whole processor time is killed as soon as the preview moves on.
        const QString turbulence = m_dir.filePath("turbulence.svg");
        QVERIFY(show(glim, note));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(glim.previewWindow()), note, 15000);
        QVERIFY(show(glim, turbulence));
        pid_t busy = 0;
        QVERIFY(glimtest::waitUntil([&] { return (busy = busyHelperOf(glim.pid())) != 0; }, 15000));
        QVERIFY(show(glim, note));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(glim.previewWindow()), note, 15000);
        QVERIFY(glimtest::waitUntil([&] { return !glim::platform::isOwnProcess(busy); }, 3000));
        QVERIFY(glimtest::waitUntil([&] { return helpersOf(glim.pid()) <= 1; }, 3000));
        QVERIFY(answersWithinASecond(glim));
        const double peak = peakMiB(glim.pid());
        QVERIFY(peak > 0);
        QVERIFY2(peak < 1024, qPrintable(QString::number(peak)));
        // The spare ends with Glim.
        QVERIFY(glimtest::waitUntil([&] { return helpersOf(glim.pid()) == 1; }, 15000));
        const QList<pid_t> left = helperPidsOf(glim.pid());
        QVERIFY(glim.quit());
        for (const pid_t helper : left)
            QVERIFY(glimtest::waitUntil([helper] { return !glim::platform::isOwnProcess(helper); }, 3000));
    }

    void drawingsThatWouldHoldGlim()
    {
        // Four compressed drawings of half a gigabyte of comments, two files of 200 MiB, then eight drawings of a
        // style rule of 80,000 classes on elements of 80,000, one after another: each is read, inflated and checked
        // in a helper, which refuses it with the reason; Glim itself only opens the file, its memory and processor
        // time stay small, and when the preview moves on no helper but the spare is left.
        GlimRun glim;
        QVERIFY2(glim.start(), qPrintable(glim.log().right(3000)));
        const QString note = write("note.txt", "after the drawings\n");
        QVERIFY(show(glim, note));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(glim.previewWindow()), note, 15000);
        const double cpuBefore = processorSeconds(glim.pid());
        QVERIFY(cpuBefore >= 0);
        const QByteArray comments = hostilesvg::compressedComments();
        const QByteArray classes = hostilesvg::classesOnClasses();
        QStringList paths;
        for (int i = 0; i < 4; ++i)
            paths << write(QStringLiteral("comments-%1.svgz").arg(i), comments);
        // 200 MiB for whoever reads them, a few megabytes on disk.
        const QByteArray rectangles = hostilesvg::rectangles(100001);
        for (int i = 0; i < 2; ++i) {
            paths << write(QStringLiteral("large-%1.svg").arg(i), rectangles);
            QVERIFY(QFile::resize(paths.last(), qint64(200) << 20));
        }
        for (int i = 0; i < 8; ++i)
            paths << write(QStringLiteral("classes-%1.svg").arg(i), classes);
        for (const QString& path : paths) {
            QVERIFY(show(glim, path));
            QTRY_COMPARE_WITH_TIMEOUT(shownPath(glim.previewWindow()), path, 15000);
        }
        // The last one's reason reaches its property page.
        QVERIFY2(glim.waitForLog("take too much work to follow", 30000), qPrintable(glim.log().right(3000)));
        QVERIFY(show(glim, note));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(glim.previewWindow()), note, 15000);
        QVERIFY(
            glimtest::waitUntil([&] { return helpersOf(glim.pid()) <= 1 && busyHelperOf(glim.pid()) == 0; }, 15000));
        QVERIFY(answersWithinASecond(glim));
        const double cpu = processorSeconds(glim.pid()) - cpuBefore;
        QVERIFY2(cpu < 10, qPrintable(QString("Glim used %1 s of processor time").arg(cpu)));
        const double peak = peakMiB(glim.pid());
        QVERIFY(peak > 0);
        QVERIFY2(peak < 300, qPrintable(QString("Glim's peak memory %1 MiB").arg(peak)));
        QVERIFY(glim.quit());
    }

    void terminationEndsARenderingInProgress()
    {
        // SIGTERM while a drawing renders: Glim and GlimViewer end at once, and their render helpers with them.
        GlimRun glim;
        QVERIFY2(glim.start(), qPrintable(glim.log().right(3000)));
        const QString path = write("turbulence.svg", hostilesvg::turbulence());
        QVERIFY(show(glim, path));
        QVERIFY(glimtest::waitUntil([&] { return helpersOf(glim.pid()) > 0; }, 15000));
        QList<pid_t> helpers;
        for (const glim::platform::ProcessInfo& p : glim::platform::listProcesses()) {
            if (p.parentPid == glim.pid() && p.name == "glimsvghelper")
                helpers << p.pid;
        }
        QVERIFY(glim::platform::terminateProcess(pid_t(glim.pid())));
        QVERIFY(glim.waitForExit(15000));
        for (pid_t helper : helpers)
            QVERIFY(glimtest::waitUntil([helper] { return !glim::platform::isOwnProcess(helper); }, 3000));

        // GlimViewer the same.
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {path});
        viewer.setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());
        QVERIFY(glimtest::waitUntil([&] { return helpersOf(viewer.pid()) > 0; }, 15000));
        QVERIFY(glim::platform::terminateProcess(pid_t(viewer.pid())));
        QVERIFY(viewer.waitForExit(15000));
    }
};

GLIM_TEST_CLASS(HostileDrawingsInGlimTest)
#include "tst_hostiledrawingsinglim.moc"
