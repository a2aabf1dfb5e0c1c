/*
 * Loads XInput 2 at run time, subscribes to raw key events, and tells apart the keys that come
 * from XTest devices. The callers pass the function table from xiFunctions() to the other calls,
 * and it must not be null there. The clock and the echo queue compare 32-bit server times by
 * signed difference, so their results hold across a wrap.
 */
#include "platform/x11input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <ctime>
#include <dlfcn.h>
#include <iterator>

namespace glim::platform {

// The X Input library is loaded by the first key source, not by every program that links this layer: the viewers
// never listen to the keyboard, and mapping the library and its dependency costs each of their starts.
struct XiFunctions {
    decltype(&XIQueryVersion) queryVersion = nullptr;
    decltype(&XISelectEvents) selectEvents = nullptr;
    decltype(&XIQueryDevice) queryDevice = nullptr;
    decltype(&XIFreeDeviceInfo) freeDeviceInfo = nullptr;
};

const XiFunctions* xiFunctions(QString* why)
{
    // Kept beside the result because loading is tried only once: later callers get the same null
    // and the same reason.
    static QString failure;
    static const XiFunctions* loaded = []() -> const XiFunctions* {
        void* lib = dlopen("libXi.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* reason = dlerror();
            failure = QStringLiteral("cannot load the X Input library (%1)")
                          .arg(QString::fromLocal8Bit(reason ? reason : "libXi.so.6"));
            return nullptr;
        }
        static XiFunctions f;
        f.queryVersion = reinterpret_cast<decltype(f.queryVersion)>(dlsym(lib, "XIQueryVersion"));
        f.selectEvents = reinterpret_cast<decltype(f.selectEvents)>(dlsym(lib, "XISelectEvents"));
        f.queryDevice = reinterpret_cast<decltype(f.queryDevice)>(dlsym(lib, "XIQueryDevice"));
        f.freeDeviceInfo = reinterpret_cast<decltype(f.freeDeviceInfo)>(dlsym(lib, "XIFreeDeviceInfo"));
        if (!f.queryVersion || !f.selectEvents || !f.queryDevice || !f.freeDeviceInfo) {
            failure = QStringLiteral("the X Input library lacks the XInput 2 functions");
            return nullptr;
        }
        return &f;
    }();
    if (!loaded && why)
        *why = failure;
    return loaded;
}

// Unlike in xiFunctions(), `why` must not be null here.
bool selectRawKeys(Display* display, const XiFunctions* xi, int* opcode, QString* why)
{
    int event = 0, err = 0;
    if (!XQueryExtension(display, "XInputExtension", opcode, &event, &err)) {
        *why = QStringLiteral("the X server has no XInput extension");
        return false;
    }
    // Announces the version this client speaks, which has to happen before the other XInput 2
    // requests.
    int major = 2, minor = 2; // 2.1+ names the source device of raw events
    if (xi->queryVersion(display, &major, &minor) != Success) {
        *why = QStringLiteral("the X server has no XInput 2");
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    // Raw events go to every client that asks; nothing is grabbed, every key still reaches its window.
    if (xi->selectEvents(display, DefaultRootWindow(display), &mask, 1) != Success) {
        *why = QStringLiteral("XISelectEvents failed");
        return false;
    }
    return true;
}

bool X11InjectedDevices::isInjected(Display* display, const XiFunctions* xi, int deviceId)
{
    if (const auto it = m_devices.constFind(deviceId); it != m_devices.constEnd())
        return *it;
    bool injected = false;
    int n = 0;
    if (XIDeviceInfo* info = xi->queryDevice(display, deviceId, &n)) {
        if (n > 0 && info[0].name)
            injected = QString::fromUtf8(info[0].name).contains(QLatin1String("XTEST"), Qt::CaseInsensitive);
        xi->freeDeviceInfo(info);
    }
    // A device that could not be queried is remembered too, as not injected, so each id costs one
    // round trip to the server until clear().
    m_devices.insert(deviceId, injected);
    return injected;
}

long X11ServerClock::ageMs(unsigned long serverTime)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto local = static_cast<unsigned int>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    // Differences only: both clocks wrap.
    const unsigned int offset = local - static_cast<unsigned int>(serverTime);
    // The smallest offset seen stands for the quickest delivery, and age is the excess over it.
    // Stamp 1000 arriving at 6005 sets 5005; stamp 2000 at 7002 lowers it to 5002, age 0; stamp
    // 3000 at 8602 gives 5602, so age 600. The first event always has age 0.
    if (!m_known || static_cast<int>(offset - m_offset) < 0) {
        m_offset = offset;
        m_known = true;
    }
    return static_cast<int>(offset - m_offset);
}

void X11KeyEchoes::expect(unsigned int keycode, bool down, unsigned long after)
{
    // With 32 echoes already waiting, a further one is not recorded, and take() won't recognise
    // it.
    if (m_count < int(std::size(m_echoes)))
        m_echoes[m_count++] = {static_cast<unsigned char>(keycode), down, after};
}

bool X11KeyEchoes::take(unsigned int keycode, bool down, bool injected, unsigned long time)
{
    if (!injected || m_count == 0)
        return false;
    const Echo& next = m_echoes[0];
    // The server's clock wraps: differences only.
    const int since = static_cast<int>(static_cast<unsigned int>(time) - static_cast<unsigned int>(next.after));
    if (next.keycode == keycode && next.down == down && since >= 0) {
        // Moves the remaining echoes one place forward; the old count marks the end of the copy
        // and is lowered in the same step.
        std::copy(m_echoes + 1, m_echoes + m_count--, m_echoes);
        return true;
    }
    // With `after` at 1000, a mismatch stamped 1001 empties the queue, while one stamped 1000 or
    // earlier may precede our key and leaves it waiting.
    if (since > 0)
        m_count = 0; // the server dropped ours: what comes is somebody else's
    return false;
}

} // namespace glim::platform
