// What reaches the screen, watched with Qt alone: a QGuiApplication on the xcb platform grabs the screen (or a part of
// it) over and over and notes when the pixels change. The first change from the baseline is the first frame; the
// last change before the pixels stayed the same for the settle period is the settled frame. Between grabs it rests as
// long as a grab took, so the X server spends at most half its time on them; a figure is good to two grab times.
#pragma once

#include "benchstats.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace glim_bench {

// The load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
QString loadAverage();

// A benchmark's main: with a DISPLAY (or once inside), `inside` runs with a QGuiApplication on the xcb platform and
// gets the arguments; without one the program runs itself again in a session of its own (dbus-run-session, then
// xvfb-run with a screen of `screen`, "1280x1024x24" say) and returns what that run returned.
int runOnScreen(int argc, char** argv, const char* screen, const std::function<int(const QStringList&)>& inside);

struct ScreenTimes {
    double firstMs = -1;   // the first grab that differed from the baseline, ms on the caller's clock
    double settledMs = -1; // the grab that showed the last change before the quiet period
    int changes = 0;       // grabs that differed from the one before
    double grabMs = 0;     // mean time one grab took: the resolution of the figures
    QRect changed;         // the union of the changed pixels over the watch
    struct Change {
        double ms;
        QRect rect;
        QImage frame; // the whole grab, when frames are kept
    };
    std::vector<Change> trace; // every change: when, and where
};

class ScreenWatch {
public:
    // An empty region watches the whole primary screen.
    explicit ScreenWatch(QRect region = {});

    void setRegion(QRect region) { m_region = region; }
    // Keeps every changed grab in the trace (to look at what moved).
    void setKeepFrames(bool keep) { m_keepFrames = keep; }
    QRect region() const { return m_region; }

    QImage grab() const;
    // Grabs the baseline the next watch compares with.
    void takeBaseline();
    // Waits (up to timeoutMs) until the screen equals the baseline again, e.g. once the last window has gone.
    bool waitForBaseline(int timeoutMs);

    // Polls from now until a first frame came and the pixels then stayed unchanged for settleMs, no earlier than minMs
    // on `clock`, or until timeoutMs. `tick` runs between grabs with the time on `clock` (to read logs, say).
    ScreenTimes watch(const QElapsedTimer& clock, int settleMs, int minMs, int timeoutMs,
                      const std::function<void(double)>& tick = {});

    // The smallest rectangle holding every pixel where the two images differ (empty when they're equal).
    static QRect difference(const QImage& a, const QImage& b);

private:
    QRect m_region;
    QImage m_baseline;
    bool m_keepFrames = false;
};

} // namespace glim_bench
