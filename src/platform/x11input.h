#pragma once
// What the key source and the trigger grab's holder both read of the X keyboard: the X Input library (loaded on first
// use), which devices are XTest's, the server's clock against ours, and the echoes of keys one side typed through
// XTest, which nobody should count as the user's.

#include <QHash>
#include <QString>

// Xlib's own types, declared rather than included (see owndisplay.h).
typedef struct _XDisplay Display;

namespace glim::platform {

struct XiFunctions;

// The X Input library's functions; null when the library or one of its functions can't be found, with the reason.
const XiFunctions* xiFunctions(QString* why);

// Asks for every raw key press and release of the display's master devices (XInput 2.2). `opcode` gets the
// extension's major opcode. False with the reason in *why.
bool selectRawKeys(Display* display, const XiFunctions* xi, int* opcode, QString* why);

// Whether a raw event's source device is an XTest one (what xdotool and friends synthesise), read once per device.
class X11InjectedDevices {
public:
    bool isInjected(Display* display, const XiFunctions* xi, int deviceId);
    void clear() { m_devices.clear(); }

private:
    QHash<int, bool> m_devices;
};

// How long ago the server stamped a time, on this side's clock: the server's clock runs apart from ours, by the least
// difference seen between an event's stamp and its arrival. Both are 32-bit milliseconds that wrap.
class X11ServerClock {
public:
    long ageMs(unsigned long serverTime);

private:
    bool m_known = false;
    unsigned int m_offset = 0;
};

// The raw events that keys typed through XTest by this program bring, in order. Each is expected with the server's time
// of the last event its typist had seen: its echo comes after that, and an injected event from before it (another
// program's, or the user's own press that the typing answers) is not taken for it.
class X11KeyEchoes {
public:
    void expect(unsigned int keycode, bool down, unsigned long after);
    // True, and the echo taken off, when this raw event is the next one expected. An injected event that is not, from
    // after what is expected, means the server dropped ours: what is expected is forgotten.
    bool take(unsigned int keycode, bool down, bool injected, unsigned long time);
    // Whether this raw event is the next one expected, taking nothing off.
    bool isNext(unsigned int keycode, bool down) const
    {
        return m_count > 0 && m_echoes[0].keycode == keycode && m_echoes[0].down == down;
    }
    bool waiting() const { return m_count > 0; }

private:
    struct Echo {
        unsigned char keycode = 0;
        bool down = false;
        unsigned long after = 0;
    };
    Echo m_echoes[32];
    int m_count = 0;
};

} // namespace glim::platform
