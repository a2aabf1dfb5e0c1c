/*
 * Measures when a region of the screen changes, by grabbing it over and over and comparing pixels.
 * A caller stores a baseline image first; watch() then compares each grab with the last differing
 * one, starting from that baseline, and records when changes began and when they stopped.
 * runOnScreen() supplies the X11 display for this, starting the program again inside a virtual one
 * where the environment has none.
 */
#include "screenwatch.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace glim_bench {

QString loadAverage()
{
    // The first three fields are the load averages: "0.52 0.58 0.59 1/389 1234" gives "0.52 0.58
    // 0.59".
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

ScreenWatch::ScreenWatch(QRect region) : m_region(region) {}

QImage ScreenWatch::grab() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // An empty region stands for the whole primary screen.
    const QRect r = m_region.isEmpty() ? screen->geometry() : m_region;
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

void ScreenWatch::takeBaseline()
{
    m_baseline = grab();
}

bool ScreenWatch::waitForBaseline(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (difference(grab(), m_baseline).isEmpty())
            return true;
        QThread::msleep(10);
    }
    return false;
}

QRect ScreenWatch::difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return QRect(QPoint(0, 0), a.size().expandedTo(b.size()));
    // Only the pixels' own bytes are compared, as a scan line may end in padding with arbitrary
    // content. The depth has to be a whole number of bytes.
    const int bytes = a.width() * a.depth() / 8;
    int top = -1, bottom = -1, left = a.width(), right = -1;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* la = a.constScanLine(y);
        const uchar* lb = b.constScanLine(y);
        if (std::memcmp(la, lb, size_t(bytes)) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        const int px = a.depth() / 8;
        for (int x = 0; x < a.width(); ++x) {
            if (std::memcmp(la + x * px, lb + x * px, size_t(px)) != 0) {
                left = std::min(left, x);
                break;
            }
        }
        for (int x = a.width() - 1; x >= 0; --x) {
            if (std::memcmp(la + x * px, lb + x * px, size_t(px)) != 0) {
                right = std::max(right, x);
                break;
            }
        }
    }
    if (top < 0)
        return {};
    // Both corners are inclusive, so a single differing pixel at (5, 7) gives a 1x1 rectangle.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

ScreenTimes ScreenWatch::watch(const QElapsedTimer& clock, int settleMs, int minMs, int timeoutMs,
                               const std::function<void(double)>& tick)
{
    ScreenTimes times;
    QImage last = m_baseline;
    double lastChange = -1;
    double grabTotal = 0;
    int grabs = 0;
    for (;;) {
        // Taken before the grab, so a change carries the time its grab began. The timeout too
        // counts from the caller's start of the clock, not from this call.
        const double at = double(clock.nsecsElapsed()) / 1e6;
        if (at > timeoutMs)
            break;
        QImage now = grab();
        const double took = double(clock.nsecsElapsed()) / 1e6 - at;
        grabTotal += took;
        ++grabs;
        const QRect diff = difference(now, last);
        if (!diff.isEmpty()) {
            ++times.changes;
            times.changed |= diff;
            // The frame has to be stored before `now` is moved into `last` below.
            times.trace.push_back({at, diff, m_keepFrames ? now : QImage()});
            if (times.firstMs < 0)
                times.firstMs = at;
            lastChange = at;
            last = std::move(now);
        }
        if (tick)
            tick(at);
        // With settleMs 500, minMs 1000 and a last change at 300, the watch runs on to 1000 but
        // reports 300. Without a change it lasts until the timeout.
        if (lastChange >= 0 && at - lastChange >= settleMs && at >= minMs) {
            times.settledMs = lastChange;
            break;
        }
        // A rest as long as the grab, so the X server that the watched program talks to spends at most half its
        // time on the grabs.
        QThread::usleep((unsigned long)(std::max(0.5, took) * 1000));
    }
    times.grabMs = grabs ? grabTotal / grabs : 0;
    return times;
}

int runOnScreen(int argc, char** argv, const char* screen, const std::function<int(const QStringList&)>& inside)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // The flag stops the restarted program from opening yet another session.
    if (args.contains(QStringLiteral("--inside")) || !qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Qt picks its platform when the application object is constructed, so this must come
        // first.
        qputenv("QT_QPA_PLATFORM", "xcb");
        QGuiApplication app(argc, argv);
        return inside(args);
    }
    // A session of our own: its bus and its display.
    QCoreApplication app(argc, argv);
    QProcess session;
    session.setProcessChannelMode(QProcess::ForwardedChannels);
    session.start(QStringLiteral("dbus-run-session"),
                  QStringList{QStringLiteral("--"), QStringLiteral("xvfb-run"), QStringLiteral("-a"),
                              QStringLiteral("-s"),
                              QStringLiteral("-screen 0 %1 -nolisten tcp").arg(QLatin1String(screen)),
                              app.applicationFilePath(), QStringLiteral("--inside")} +
                      args);
    session.waitForFinished(-1);
    return session.exitCode();
}

} // namespace glim_bench
