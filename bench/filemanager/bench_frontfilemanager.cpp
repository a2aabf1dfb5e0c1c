// How long the selection query takes with a real file manager in front whose folder holds 10,000 files. Run
// without a desktop session, it makes one (a session bus, Xvfb, openbox) and runs itself inside it. "--attach"
// queries the window in front of the current session instead, and prints what it reads.
#include "desktopdriver.h"
#include "platform/frontfilemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace glim::platform;
using namespace glim_bench;

namespace {

// Sets the size of the folder. The file names have five digits, so a count up to 100,000 keeps
// them the same length and in number order.
constexpr int kFiles = 10000;
constexpr int kQueries = 300;

// Blocks until the program exits. QProcess::execute gives a negative value when the program can't
// start or crashes, so both count as false, like a non-zero exit code.
bool run(const QString& program, const QStringList& args)
{
    return QProcess::execute(program, args) == 0;
}

// Takes its own copy of the samples, because the percentiles need them sorted. There must be at
// least one sample: the last index and back() have no meaning for an empty vector.
void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    // Nearest-rank lookup: with 300 samples p50 reads index 150 and p95 index 285. The min keeps a
    // q of 1 on the last sample instead of one past it.
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    std::printf("%-28s n=%zu  p50 %.2f ms  p95 %.2f ms  max %.2f ms\n", what, ms.size(), at(0.5), at(0.95), ms.back());
}

// Expects the file to be selected already and to stay so. Wrong or missing answers are timed too,
// so the result has kQueries samples whatever was read, and the caller learns from *wrong how far
// to trust them.
std::vector<double> measure(const QString& expected, int* wrong)
{
    std::vector<double> ms;
    *wrong = 0;
    for (int i = 0; i < kQueries; ++i) {
        QElapsedTimer t;
        t.start();
        const auto s = frontFileManagerSelection(1000);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        // value(0) gives a null string for an empty item list, so a folder read without a
        // selection counts as wrong as well.
        if (!s || s->items.value(0) != expected) {
            // Counts every mismatch but prints the first three only, so a manager that never
            // answers right doesn't bury the figures.
            if (++*wrong <= 3)
                std::printf("  query %d after %.1f ms gave %s\n", i, ms.back(),
                            s ? qPrintable(s->items.value(0, QStringLiteral("no item"))) : "nothing");
        }
    }
    return ms;
}

// Returns 0 even when nothing was read: this mode is for looking at the output, not for passing or
// failing.
int attach()
{
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const auto s = frontFileManagerSelection(2000);
        const auto st = frontReaderStats();
        std::printf("%.1f ms  walks %d nodes %d cut %d scanned %d\n", double(t.nsecsElapsed()) / 1e6, st.walks,
                    st.walkNodes, int(st.walkCut), st.scanned);
        if (!s) {
            std::printf("  nothing\n");
            continue;
        }
        std::printf("  folder %s editing %d\n", qPrintable(s->folder), int(s->editing));
        for (const QString& item : s->items)
            std::printf("  item %s\n", qPrintable(item));
    }
    return 0;
}

int inside()
{
    // Declared before the processes, so the folder outlives them and is removed last.
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/many");
    QDir().mkpath(folder);
    for (int i = 0; i < kFiles; ++i) {
        // Pads the number to five digits: 42 becomes "file 00042.txt". Sorted by name, "file
        // 00000.txt" is then first, which is the file Home has to reach.
        QFile f(folder + QStringLiteral("/file %1.txt").arg(i, 5, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
    }
    QProcess wm;
    startWindowManager(wm);
    enableDesktopAccessibility();
    startFrontFileManagerReader();

    struct Manager {
        const char* label;
        QString program;
        QStringList args;
        QStringList env;
        QString keys; // typed once the window has the focus, before the file is selected
        QString next; // moves the selection to the next item
    };
    const std::vector<Manager> managers = {
        {"PCManFM, icon view",
         QStringLiteral("pcmanfm"),
         {QStringLiteral("--no-desktop"), folder},
         {QStringLiteral("GTK_MODULES=gail:atk-bridge")},
         {},
         QStringLiteral("Right")},
        {"Thunar, detailed view",
         QStringLiteral("thunar"),
         {folder},
         {},
         QStringLiteral("ctrl+2"),
         QStringLiteral("Down")},
        // Its window starts with the keyboard focus in the path bar.
        {"Nautilus, grid view",
         QStringLiteral("nautilus"),
         {QStringLiteral("--new-window"), folder},
         {},
         QStringLiteral("shift+Tab"),
         QStringLiteral("Right")},
    };
    int failures = 0;
    for (const Manager& m : managers) {
        if (QStandardPaths::findExecutable(m.program).isEmpty()) {
            std::printf("%-28s not installed\n", m.label);
            continue;
        }
        QProcess fm;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Splits at the first "=" only, so a value may hold further ones. The entries are added to
        // the inherited environment, which keeps the session's display and bus.
        for (const QString& kv : m.env)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        fm.setProcessEnvironment(env);
        fm.start(m.program, m.args);
        QString xid;
        waitFor(
            [&] {
                // xdotool prints one window id a line, and the first is taken. While no window is
                // visible the output is empty and the wait goes on.
                xid = output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--pid"), QString::number(fm.processId())})
                          .section(QLatin1Char('\n'), 0, 0);
                return !xid.isEmpty();
            },
            20000);
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), xid});
        if (!m.keys.isEmpty())
            run(QStringLiteral("xdotool"), {QStringLiteral("key"), m.keys});
        // The first file, selected as a user would.
        const QString expected = folder + QStringLiteral("/file 00000.txt");
        // A view without a cursor takes the first key to place one: Home, another key, Home again.
        int press = 0;
        const bool selected = waitFor(
            [&] {
                // Even presses send Home, odd ones the manager's next key, so only a query after
                // Home is expected to match.
                run(QStringLiteral("xdotool"), {QStringLiteral("key"), press++ % 2 ? m.next : QStringLiteral("Home")});
                QThread::msleep(300);
                const auto s = frontFileManagerSelection(2000);
                return s && s->items.value(0) == expected;
            },
            60000);
        if (!selected) {
            const auto s = frontFileManagerSelection(2000);
            std::printf("%-28s the first file could not be selected (read: %s)\n", m.label,
                        s ? qPrintable(s->folder + QStringLiteral(" | ") + s->items.join(QStringLiteral(", ")))
                          : "nothing");
            // Leaving the iteration here destroys fm, which kills the manager, so it isn't in
            // front when the next one starts. A manager that isn't installed is no failure.
            ++failures;
            continue;
        }
        int wrong = 0;
        // measure runs while the arguments are evaluated, so wrong is filled in before the check
        // below.
        report(m.label, measure(expected, &wrong));
        if (wrong) {
            std::printf("  %d of %d queries did not give %s\n", wrong, kQueries, qPrintable(expected));
            ++failures;
        }
        fm.terminate();
        fm.waitForFinished(5000);
    }
    stopFrontFileManagerReader();
    wm.terminate();
    wm.waitForFinished(5000);
    std::printf("load average: %s\n", qPrintable(output(QStringLiteral("cat"), {QStringLiteral("/proc/loadavg")})));
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Line buffering shows each result as it comes, even when the output goes to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--attach")))
        return attach();
    if (args.contains(QStringLiteral("--inside")))
        return inside();
    return runInOwnSession(app.applicationFilePath());
}
