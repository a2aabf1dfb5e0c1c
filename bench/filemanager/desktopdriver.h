#pragma once
// What the file-manager benchmarks do to the desktop session they run in: make the session, start its window
// manager, run a tool for its output, send a key (through xdotool or XTest), poll for a condition, ask Glim's preview window whether it is shown
// (and hide it), find a program's window.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace glim_bench {

// Runs `program --inside args...` in a desktop session of its own (a session bus, Xvfb with a 1600x1000 screen) with
// a private home, XDG folders, runtime folder and emulation root; its exit code. GLIM_KEEP_SESSION=1 keeps the
// private folders (Glim's log lies under tmp/) and prints where they are.
int runInOwnSession(const QString& program, const QStringList& args = {});
// A benchmark's main: run without --inside, makes the session and runs itself there (its arguments passed on); inside
// it, runs `inside` with the arguments. Standard output is line-buffered.
int benchMain(int argc, char** argv, const std::function<int(const QStringList&)>& inside);
// Starts openbox in `wm` and waits until it manages the screen.
void startWindowManager(QProcess& wm);

// The program's standard output, trimmed (it may run up to 10 s).
QString output(const QString& program, const QStringList& args);
// One key through xdotool, to the window that has the focus.
void key(const QString& k);
// One key (an X keysym name) pressed and released through XTest from this process, both events in the X server when
// it returns: no program start in between. False when the display or the key is unknown.
bool keyDirect(const QString& k);
// One half of such a key: down or up, in the X server when it returns.
bool keyDirectHalf(const QString& k, bool down);
// Polls until the condition holds or the time is up (a benchmark, not a test: it may pause); the last answer.
bool waitFor(const std::function<bool()>& ready, int ms, int stepMs = 50);
// Glim's preview window: 1 shown, 0 hidden, -1 no answer.
int previewVisible();
void hidePreview();
// Asks Glim to quit the way the installer does (WM_USER + 1) and reaps it; killed when it does not end in 10 s.
void quitGlim(QProcess& glim);
// The first visible window of the process, as xdotool names it; empty after 30 s without one.
QString windowOf(qint64 pid);

// Types `key` (an X keysym name) through XTest and waits until the server delivered its press to `window` on
// `display` (core key events, or XInput 2 ones from selectKeyPresses); the delay in ms, or -1 after `limitMs`. Events
// waiting there before the key are dropped. `holdMs` > 0: the key is held that long, as a person holds it, and comes
// up then whether or not its press has arrived.
double typeAndTime(struct _XDisplay* display, unsigned long window, const QString& key, double limitMs = 1000,
                   int holdMs = 0);
// XInput 2 key presses of another program's window, for typeAndTime: a program that reads XInput 2 gets its keys so.
void selectKeyPresses(struct _XDisplay* display, unsigned long window);
// A benchmark's integer option ("--keys 25"), or the fallback.
int intOption(const QStringList& args, const QString& name, int fallback);
// Starts the built Glim with its output dropped, waits until its preview window answers and puts the first start's
// help picture away.
void startGlimQuietly(QProcess& glim);
// Starts Thunar on `folder` with its output dropped; its window, 0 without one.
unsigned long startThunar(QProcess& thunar, const QString& folder);

} // namespace glim_bench
