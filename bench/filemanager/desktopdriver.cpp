/*
 * Drives a benchmark's desktop by running small X tools, sending messages to Glim's window and
 * injecting keys with XTest. A benchmark passes through benchMain twice: the outer process builds
 * a private session and starts the same program again with --inside, and the inner one does the
 * measuring. Readiness is polled through waitFor. Injected keys go out on one X connection kept
 * for the whole process, while typeAndTime listens on the connection its caller passes in.
 */
#include "desktopdriver.h"

#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

namespace glim_bench {

// Blocks until the session command ends. The temporary folder belongs to this call, so it outlasts
// that command and is removed on return.
int runInOwnSession(const QString& program, const QStringList& args)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* dir : {"home", "config", "data", "cache", "runtime", "tmp", "emu", "glimrun"})
        QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(dir));
    // The XDG rules want a runtime folder that its owner alone can enter; mkpath leaves the mode
    // to the umask.
    for (const char* dir : {"runtime", "glimrun"})
        QFile::setPermissions(home.path() + QLatin1Char('/') + QLatin1String(dir),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("HOME"), home.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), home.path() + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("GLIM_EMU_ROOT"), home.path() + QStringLiteral("/emu"));
    env.insert(QStringLiteral("GLIM_RUNTIME_DIR"), home.path() + QStringLiteral("/glimrun"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Addresses inherited from the caller's desktop would lead programs to its buses;
    // dbus-run-session sets the address of the new one.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    if (qEnvironmentVariableIntValue("GLIM_KEEP_SESSION")) {
        home.setAutoRemove(false);
        std::printf("session folders: %s\n", qPrintable(home.path()));
    }
    QProcess session;
    session.setProcessEnvironment(env);
    session.setProcessChannelMode(QProcess::ForwardedChannels);
    // From the outside in: dbus-run-session starts the bus, xvfb-run the X server, and that the
    // program. -a looks for a free display number, so runs can overlap. --inside keeps the second
    // start from making a session again.
    session.start(QStringLiteral("dbus-run-session"),
                  QStringList{QStringLiteral("--"), QStringLiteral("xvfb-run"), QStringLiteral("-a"),
                              QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24 -nolisten tcp"), program,
                              QStringLiteral("--inside")} +
                      args);
    session.waitForFinished(-1);
    return session.exitCode();
}

int benchMain(int argc, char** argv, const std::function<int(const QStringList&)>& inside)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--inside")))
        return inside(args);
    // The program name goes, as the path is handed over separately; `inside` above gets the list
    // with the name and --inside still in it.
    args.removeFirst();
    return runInOwnSession(app.applicationFilePath(), args);
}

void startWindowManager(QProcess& wm)
{
    wm.start(QStringLiteral("openbox"), {});
    // A window manager that follows EWMH puts this property on the root window; xprop says "not
    // found" until then.
    waitFor(
        [] {
            return !output(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                        .contains(QStringLiteral("not found"));
        },
        10000);
}

QString output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void key(const QString& k)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), k});
}

namespace {

// The key's code on the one connection of the whole run, opened on first use; 0 when the display or the key is
// unknown.
KeyCode keyCode(Display** display, const QString& k)
{
    static Display* const connection = XOpenDisplay(nullptr);
    *display = connection;
    if (!connection)
        return 0;
    const KeySym sym = XStringToKeysym(k.toLatin1().constData());
    // 0 can mean failure because X key codes start at 8. The code names a key without modifiers:
    // "A" usually gives the same one as "a", and no Shift is sent with it.
    return sym == NoSymbol ? 0 : XKeysymToKeycode(connection, sym);
}

} // namespace

bool keyDirect(const QString& k)
{
    Display* display = nullptr;
    const KeyCode code = keyCode(&display, k);
    if (!code)
        return false;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    // The events may still sit in Xlib's buffer; XSync sends them and waits until the server has
    // processed them.
    XSync(display, False);
    return true;
}

bool keyDirectHalf(const QString& k, bool down)
{
    Display* display = nullptr;
    const KeyCode code = keyCode(&display, k);
    if (!code)
        return false;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

bool waitFor(const std::function<bool()>& ready, int ms, int stepMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (ready())
            return true;
        QThread::msleep(stepMs);
    }
    // One more check after the time is up catches a condition that came true during the last
    // sleep, and gives ms = 0 a single check.
    return ready();
}

int previewVisible()
{
    const auto h = glim::platform::findWindow("GlimWindowClass");
    const auto r = glim::platform::sendMessage(h, glim::platform::WM_COPYDATA, 0, 5004, {}, 2000);
    // -1 keeps a failed message apart from the answer 0, so a wait for the hidden window does not
    // end on silence.
    return r.ok() ? int(r.result) : -1;
}

void hidePreview()
{
    const auto h = glim::platform::findWindow("GlimWindowClass");
    glim::platform::sendMessage(h, glim::platform::WM_COPYDATA, 0, 5005, {}, 2000);
    waitFor([] { return previewVisible() == 0; }, 5000, 5);
}

void quitGlim(QProcess& glim)
{
    const auto h = glim::platform::findWindow("GlimWindowClass");
    glim::platform::sendMessage(h, 0x0401, 0, 0, {}, 2000);
    if (!glim.waitForFinished(10000))
        glim.kill();
    glim.waitForFinished(5000);
}

QString windowOf(qint64 pid)
{
    QString xid;
    // xdotool prints one id per line and finds nothing until the window is visible, so the search
    // is repeated while the first line is empty.
    waitFor(
        [&] {
            xid = output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--pid"), QString::number(pid)})
                      .section(QLatin1Char('\n'), 0, 0);
            return !xid.isEmpty();
        },
        30000);
    return xid;
}

// The press is sent on keyDirect's connection and seen on `d`, which must already have key presses
// of `window` selected, or the result is -1.
double typeAndTime(Display* d, unsigned long window, const QString& key, double limitMs, int holdMs)
{
    const auto drop = [d](XEvent& e) {
        if (e.xcookie.type == GenericEvent && XGetEventData(d, &e.xcookie))
            XFreeEventData(d, &e.xcookie);
    };
    // A press left from an earlier call that ran out of time could otherwise match this key and
    // give a delay that is too short.
    while (XPending(d) > 0) {
        XEvent stale;
        XNextEvent(d, &stale);
        drop(stale);
    }
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(key.toLatin1().constData()));
    QElapsedTimer clock;
    // Started before the key is sent, so the delay includes the XTest calls and their XSync, but
    // not the key code lookup above.
    clock.start();
    bool up = holdMs <= 0;
    if (up)
        keyDirect(key);
    else
        keyDirectHalf(key, true);
    const auto elapsedMs = [&clock] { return double(clock.nsecsElapsed()) / 1e6; };
    double arrived = -1;
    while (elapsedMs() < limitMs && arrived < 0) {
        // With holdMs = 80, a press that arrives after 120 ms has its release sent here at about
        // 80 ms; one that arrives after 12 ms ends the loop first, and the code below it waits for
        // the 80 ms.
        if (!up && elapsedMs() >= holdMs) {
            keyDirectHalf(key, false);
            up = true;
        }
        while (arrived < 0 && XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress && e.xkey.keycode == code && e.xkey.window == window) {
                arrived = elapsedMs();
                break;
            }
            XGenericEventCookie* c = &e.xcookie;
            // XInput 2 data lies outside the event itself: XGetEventData fetches it, and `k`
            // points into it, so it must be read before XFreeEventData.
            if (c->type == GenericEvent && XGetEventData(d, c)) {
                const auto* k = static_cast<const XIDeviceEvent*>(c->data);
                if (c->evtype == XI_KeyPress && k->detail == code && k->event == window)
                    arrived = elapsedMs();
                XFreeEventData(d, c);
            }
        }
        // A short nap leaves the processor to the program being timed, at the cost of seeing a
        // press slightly late.
        QThread::usleep(50);
    }
    if (!up) {
        // Held its time in full, as a person would.
        while (elapsedMs() < holdMs)
            QThread::usleep(200);
        keyDirectHalf(key, false);
    }
    return arrived;
}

void selectKeyPresses(Display* d, unsigned long window)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(d, Window(window), &mask, 1);
    // The key comes over another connection, so the server must have the selection in force before
    // this returns.
    XSync(d, False);
}

int intOption(const QStringList& args, const QString& name, int fallback)
{
    const int i = args.indexOf(name);
    // A name at the end of the list has no value and gives the fallback; a value that is no number
    // gives 0, as toInt does.
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

void startGlimQuietly(QProcess& glim)
{
    glim.setStandardOutputFile(QProcess::nullDevice());
    glim.setStandardErrorFile(QProcess::nullDevice());
    glim.start(QStringLiteral(GLIM_BIN_DIR "/Glim"), {});
    waitFor([] { return previewVisible() >= 0; }, 30000);
    QThread::msleep(1500); // the help picture comes up after the window answers
    hidePreview();
}

unsigned long startThunar(QProcess& thunar, const QString& folder)
{
    thunar.setStandardOutputFile(QProcess::nullDevice());
    thunar.setStandardErrorFile(QProcess::nullDevice());
    thunar.start(QStringLiteral("thunar"), {folder});
    return windowOf(thunar.processId()).toULong();
}

} // namespace glim_bench
