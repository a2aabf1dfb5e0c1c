// The X11 key source and global hot keys under the test's X display, keys typed with xdotool.
#include "glimrun.h"

#include "platform/hotkey_x11.h"
#include "platform/keysource_x11.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <algorithm>

#include <poll.h>

using namespace glim::platform;

namespace {

// Reads what the source has until the key `vk` went up (or ms passed); the keys typed before it arrived first.
QList<KeyEvent> collectUntilUp(KeySource& source, quint32 vk, int ms = 10000)
{
    QList<KeyEvent> events;
    const auto up = [&events, vk] {
        return std::any_of(events.cbegin(), events.cend(), [vk](const KeyEvent& e) { return e.vk == vk && !e.down; });
    };
    QElapsedTimer t;
    t.start();
    while (!up() && t.elapsed() < ms) {
        pollfd p{source.fd(), POLLIN, 0};
        ::poll(&p, 1, 20);
        source.processPending([&events](const KeyEvent& e) { events << e; });
    }
    return events;
}

// The test's X server's modifier map (Xlib's headers come at the end: their macros would break Qt's). The bit (0 for
// Shift … 7 for Mod5) Num Lock's key is on, -1 when it is on none.
int numLockBit();
// Puts Num Lock's key on `bit` alone; true when the server took the map.
bool moveNumLock(int bit);
// Whether another client can grab the key `keyName` with these modifiers: false when someone else holds it.
bool otherClientCanGrab(const char* keyName, unsigned int modifiers);

} // namespace

class TestKeySource : public QObject {
    Q_OBJECT
private slots:
    void keysyms_data()
    {
        QTest::addColumn<qulonglong>("keysym"); // X key symbols (X11/keysym.h)
        QTest::addColumn<quint32>("vk");
        QTest::newRow("space") << qulonglong(0x20) << quint32(VK_SPACE);
        QTest::newRow("Delete") << qulonglong(0xffff) << quint32(VK_DELETE);
        QTest::newRow("keypad Delete") << qulonglong(0xff9f) << quint32(VK_DELETE);
        QTest::newRow("Escape") << qulonglong(0xff1b) << quint32(VK_ESCAPE);
        QTest::newRow("a") << qulonglong(0x61) << quint32('A');
        QTest::newRow("F5") << qulonglong(0xffc2) << quint32(VK_F1 + 4);
        QTest::newRow("right Control") << qulonglong(0xffe4) << quint32(VK_RCONTROL);
        QTest::newRow("Meta is Alt") << qulonglong(0xffe7) << quint32(VK_LMENU);
        QTest::newRow("Super") << qulonglong(0xffeb) << quint32(VK_LWIN);
        QTest::newRow("no counterpart") << qulonglong(0xff20) << 0u;
    }
    void keysyms()
    {
        QFETCH(qulonglong, keysym);
        QFETCH(quint32, vk);
        QCOMPARE(virtualKeyFromKeysym(keysym), vk);
    }

    void seesTypedKeysWithoutTakingThem()
    {
        auto source = createSystemKeySource();
        quint32 code = 0;
        QString error;
        QVERIFY2(source->install(&code, &error), qPrintable(error));
        QVERIFY(source->fd() >= 0);

        QLineEdit edit;
        edit.show();
        edit.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        QVERIFY(typeKey(QStringLiteral("ctrl+space")));
        QVERIFY(typeKey(QStringLiteral("x")));
        const QList<KeyEvent> events = collectUntilUp(*source, 'X');
        bool ctrlDown = false, spaceUp = false;
        qint64 last = -1;
        for (const KeyEvent& e : events) {
            QVERIFY(e.injected); // xdotool types through XTEST
            if (e.vk == VK_LCONTROL && e.down)
                ctrlDown = true;
            if (e.vk == VK_SPACE && !e.down)
                spaceUp = true;
            // Each key carries the server's time of it, in order (the 32-bit clock may wrap in between).
            QVERIFY(e.time >= 0 && e.time <= 0xffffffffLL);
            if (last >= 0)
                QVERIFY2(quint32(quint64(e.time) - quint64(last)) < 0x80000000u, qPrintable(QString::number(e.time)));
            last = e.time;
        }
        QVERIFY(ctrlDown);
        QVERIFY(spaceUp);
        QVERIFY(!source->isKeyDown(VK_CONTROL));
        // Nothing was grabbed: the focused window got its key.
        QTRY_COMPARE(edit.text(), QStringLiteral("x"));
    }

    void modifierStateDuringTheKey()
    {
        auto source = createSystemKeySource();
        quint32 code = 0;
        QVERIFY(source->install(&code, nullptr));
        QVERIFY(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}) ==
                0);
        bool shiftSeenAtSpace = false, spaceUp = false;
        QVERIFY(typeKey(QStringLiteral("space")));
        QElapsedTimer t;
        t.start();
        while (!spaceUp && t.elapsed() < 10000) {
            pollfd p{source->fd(), POLLIN, 0};
            ::poll(&p, 1, 20);
            source->processPending([&](const KeyEvent& e) {
                if (e.vk == VK_SPACE && !e.down) {
                    spaceUp = true;
                    shiftSeenAtSpace = source->isKeyDown(VK_SHIFT);
                }
            });
        }
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")});
        QVERIFY(spaceUp);
        QVERIFY(shiftSeenAtSpace);
    }

    // Where the program is on no X display (a native Wayland platform), the keys of its own windows, each once at its
    // window whatever widget has the focus there, with the modifiers held: what the hook needs to act in the preview
    // window as it does under X11.
    void ownWindowsKeys()
    {
        std::unique_ptr<KeySource> source = createOwnWindowsKeySource();
        quint32 code = 1;
        QString error;
        QVERIFY(source->install(&code, &error));
        QCOMPARE(code, 0u);
        QWidget window;
        auto* field = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        QWindow* w = window.windowHandle();
        // Shift goes down before Space and up after it.
        QTest::keyPress(w, Qt::Key_Space, Qt::ShiftModifier);
        QTest::keyRelease(w, Qt::Key_Space, Qt::ShiftModifier);
        QTest::keyClick(w, Qt::Key_A);
        QTest::keyClick(w, Qt::Key_Delete);
        // The keys are the source's as soon as the window has had them.
        QList<QPair<quint32, bool>> seen;
        bool shiftAtSpace = false;
        source->processPending([&](const KeyEvent& e) {
            seen << qMakePair(e.vk, e.down);
            if (e.vk == VK_SPACE && e.down)
                shiftAtSpace = source->isKeyDown(VK_SHIFT);
        });
        const QList<QPair<quint32, bool>> expected{{VK_LSHIFT, true},  {VK_SPACE, true},  {VK_SPACE, false},
                                                   {VK_LSHIFT, false}, {VK_DELETE, true}, {VK_DELETE, false}};
        QCOMPARE(seen, expected);
        QVERIFY(shiftAtSpace);
        QVERIFY(!source->isKeyDown(VK_SHIFT));
        // The widget still got every key.
        QCOMPARE(field->text(), QStringLiteral(" a"));
        // A source that is not installed passes the keys unseen.
        source->uninstall();
        QTest::keyClick(w, Qt::Key_Space);
        source->processPending([&](const KeyEvent& e) { seen << qMakePair(e.vk, e.down); });
        QCOMPARE(seen, expected);
    }

    void globalHotKey()
    {
        GlobalHotKey first;
        QVERIFY(first.setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+K"))));
        QVERIFY(first.isRegistered());
        // Another client can't have the same combination.
        GlobalHotKey second;
        QVERIFY(!second.setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+K"))));
        QSignalSpy activated(&first, &GlobalHotKey::activated);
        QVERIFY(typeKey(QStringLiteral("ctrl+shift+k")));
        QTRY_VERIFY(activated.count() >= 1);
        // Released when the first goes: now the second gets it.
        first.setShortcut(QKeySequence());
        QVERIFY(second.setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+K"))));
    }

    // The hot key is grabbed with Num Lock on, wherever the keyboard's modifier map puts it, and only there: a bit it
    // is not on makes another chord, left to others.
    void globalHotKeyLockVariants_data()
    {
        QTest::addColumn<int>("bit");
        QTest::addColumn<bool>("whileGrabbed"); // the map changes after the key was grabbed
        QTest::newRow("Num Lock on Mod2") << 4 << false;
        QTest::newRow("Num Lock on Mod3") << 5 << false;
        QTest::newRow("Num Lock moved to Mod3 while grabbed") << 5 << true;
    }
    void globalHotKeyLockVariants()
    {
        QFETCH(int, bit);
        QFETCH(bool, whileGrabbed);
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display");
        const int was = numLockBit();
        if (was < 0)
            QSKIP("the test's X server has no Num Lock key");
        const auto restore = qScopeGuard([was] { moveNumLock(was); });
        if (!whileGrabbed)
            QVERIFY(moveNumLock(bit));
        GlobalHotKey key;
        QVERIFY(key.setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+K"))));
        if (whileGrabbed)
            QVERIFY(moveNumLock(bit));
        const unsigned int chord = x11ModifiersFromQt(Qt::ControlModifier | Qt::ShiftModifier);
        constexpr unsigned int kCapsLock = 1u << 1;
        QTRY_VERIFY(!otherClientCanGrab("k", chord | (1u << bit)));
        QVERIFY(!otherClientCanGrab("k", chord | (1u << bit) | kCapsLock));
        QVERIFY(!otherClientCanGrab("k", chord));
        const int otherBit = bit == 4 ? 5 : 4;
        QVERIFY(otherClientCanGrab("k", chord | (1u << otherBit)));
    }
};

GLIM_TEST_CLASS(TestKeySource)
#include "tst_keysource.moc"

#include "platform/owndisplay.h"

#include <X11/Xlib.h>

namespace {

int numLockBit()
{
    Display* d = openOwnDisplay();
    if (!d)
        return -1;
    int bit = -1;
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym("Num_Lock"));
    XModifierKeymap* map = XGetModifierMapping(d);
    for (int m = 0; map && code && m < 8 && bit < 0; ++m) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[m * map->max_keypermod + k] == code)
                bit = m;
        }
    }
    if (map)
        XFreeModifiermap(map);
    closeOwnDisplay(d);
    return bit;
}

bool moveNumLock(int bit)
{
    Display* d = openOwnDisplay();
    if (!d)
        return false;
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym("Num_Lock"));
    XModifierKeymap* map = XGetModifierMapping(d);
    bool done = false;
    if (map && code) {
        for (int m = 0; m < 8; ++m)
            map = XDeleteModifiermapEntry(map, code, m);
        map = XInsertModifiermapEntry(map, code, bit);
        done = XSetModifierMapping(d, map) == MappingSuccess;
    }
    if (map)
        XFreeModifiermap(map);
    XSync(d, False);
    closeOwnDisplay(d);
    return done;
}

bool otherClientCanGrab(const char* keyName, unsigned int modifiers)
{
    Display* d = openOwnDisplay();
    if (!d)
        return false;
    int error = 0;
    {
        XErrorTrap trap(d);
        XGrabKey(d, XKeysymToKeycode(d, XStringToKeysym(keyName)), modifiers, DefaultRootWindow(d), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(d, False);
        error = trap.error();
    }
    XUngrabKey(d, XKeysymToKeycode(d, XStringToKeysym(keyName)), modifiers, DefaultRootWindow(d));
    XSync(d, False);
    closeOwnDisplay(d);
    return error == 0;
}

} // namespace
