#pragma once
// The real Glim under the test's display, watched through its log and asked through its preview window.

#include "platform/core/messagewindow.h"
#include "platform/core/sharedmapping.h"
#include "platform/core/windowregistry.h"
#include "platform/qtmessagewindow.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <algorithm>

#include <functional>

inline bool typeKey(const QString& key)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}) == 0;
}

// The path the preview window shows (5006 through a mapping this side owns); empty when hidden or unreadable.
inline QString shownPath(glim::platform::WindowHandle h)
{
    static int serial = 0;
    const QString name = QStringLiteral("GlimCurFile_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    auto mapping = glim::platform::SharedMapping::create(name.toStdString(), 4096);
    if (!mapping)
        return {};
    QByteArray payload(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    payload.append(QByteArray(4096 - payload.size(), '\0'));
    const auto r = glim::platform::sendWindowMessage(h, glim::platform::WM_COPYDATA, 0, 5006, payload, 5000);
    if (!r.ok() || r.result != 1)
        return {};
    return QString::fromUtf16(static_cast<const char16_t*>(mapping->data()));
}

class GlimRun {
public:
    // keepHelp: a first run's help picture is left showing.
    bool start(bool keepHelp = false)
    {
        // A run started again appends to the same log.
        const qsizetype mark = logSize();
        if (!m_program.start())
            return false;
        // Ready once its own command line has been read at the end of the deferred start-up.
        if (!waitForLog(QStringLiteral("init CL done"), 20000, mark))
            return false;
        if (keepHelp)
            return true;
        // The first run shows the help picture; put it away so that each test starts with no preview.
        glim::platform::sendMessage(previewWindow(), glim::platform::WM_COPYDATA, 0, 5005, {}, 2000);
        return waitVisible(false, 10000);
    }
    // Asks Glim to quit the way the installer does (WM_USER + 1); true when it ended by itself.
    bool quit()
    {
        if (!m_program.isRunning())
            return true;
        glim::platform::sendMessage(previewWindow(), 0x0401, 0, 0, {}, 2000);
        return m_program.waitForExit(10000);
    }
    void stop() { m_program.stop(); }
    // Before start(): a variable of Glim's environment (a session bus of the test's own, say).
    GlimRun& setEnv(const QString& name, const QString& value)
    {
        m_program.setEnv(name, value);
        return *this;
    }
    bool isRunning() const { return m_program.isRunning(); }
    // Waits for Glim to end by itself (a restart ends the first process).
    bool waitForExit(int ms) { return m_program.waitForExit(ms); }
    qint64 pid() const { return m_program.pid(); }

    glim::platform::WindowHandle previewWindow() const { return glim::platform::findWindow("GlimWindowClass"); }

    // The preview window's answer to "is the preview visible" (5004); -1 when it can't be asked.
    int isPreviewVisible() const
    {
        const auto r = glim::platform::sendMessage(previewWindow(), glim::platform::WM_COPYDATA, 0, 5004, {}, 2000);
        return r.ok() ? int(r.result) : -1;
    }
    bool waitVisible(bool visible, int ms) const
    {
        return glimtest::waitUntil([&] { return isPreviewVisible() == int(visible); }, ms);
    }

    QString output() { return QString::fromUtf8(m_program.output()); }
    QString log() const { return m_program.log(); }
    // Log text after a mark taken with logSize().
    qsizetype logSize() const { return log().size(); }
    QString logSince(qsizetype mark) const { return log().mid(mark); }
    bool waitForLog(const QString& text, int ms, qsizetype from = 0) const
    {
        return glimtest::waitUntil([&] { return log().indexOf(text, from) >= 0; }, ms);
    }

    // What a press does that the file manager in front did not answer in time ("did not answer within" in the log):
    // the preview the user asked for did not come. Where the test controls the file manager, that is the failure
    // itself; a real program on a loaded machine may be typed at again. Either way it is counted.
    enum class LateAnswer { Fails, TypeAgain };

    // Types the trigger key and waits until `done` holds. A press that Glim refuses as too soon after the last one it
    // took ("triggered too fast") is typed again; one whose file manager answered too late, as `late` says.
    bool typeTrigger(const std::function<bool()>& done, int ms = 20000, const QString& key = QStringLiteral("space"),
                     LateAnswer late = LateAnswer::Fails)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const qsizetype mark = logSize();
            if (!typeKey(key))
                return false;
            // Only the key's own time passes the debounce.
            const auto tooFast = [&] { return log().indexOf(QStringLiteral("triggered too fast"), mark) >= 0; };
            const auto answeredLate = [&] { return log().indexOf(QStringLiteral("did not answer within"), mark) >= 0; };
            glimtest::waitUntil([&] { return done() || tooFast() || answeredLate(); },
                                int(qMax<qint64>(1, ms - t.elapsed())));
            if (done())
                return true;
            if (answeredLate()) {
                ++m_lateAnswers;
                if (late == LateAnswer::Fails)
                    return false;
                // Typed again once the late reading has ended, as a person presses again after seeing nothing: a
                // press made while it runs only queues another reading behind it.
                const qsizetype lateAt = log().indexOf(QStringLiteral("did not answer within"), mark);
                glimtest::waitUntil(
                    [&] { return log().indexOf(QStringLiteral("file manager in front read in"), lateAt) >= 0; },
                    int(std::clamp<qint64>(qint64(ms) - t.elapsed(), 1, 5000)));
            } else if (!tooFast()) {
                return false;
            }
        }
        return false;
    }
    // The presses so far that the file manager in front did not answer in time.
    int lateAnswers() const { return m_lateAnswers; }
    bool typeTriggerUntilVisible(bool visible, int ms = 20000)
    {
        return typeTrigger([&] { return isPreviewVisible() == int(visible); }, ms);
    }

private:
    glimtest::TestProgram m_program{QStringLiteral("Glim")};
    int m_lateAnswers = 0;
};

// Waits until X gives the input focus to a window of process `pid` (asked of a fake with its "focus" command).
inline bool waitForFocus(qint64 pid, int ms = 10000)
{
    return glimtest::waitUntil(
        [pid] {
            QByteArray out;
            glimtest::runProgram(QStringLiteral("xdotool"),
                                 {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowpid")}, &out, 5000);
            return out.trimmed().toLongLong() == pid;
        },
        ms);
}
