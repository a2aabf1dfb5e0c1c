/*
 * Types key events into a KeyboardHookController through a queued source and checks which signals
 * come back, and tests the decision functions behind it directly. Controller tests build a Rig,
 * push keys for the hook thread to handle, then either poll for an expected signal or call settle
 * before claiming that nothing came. Settings live in the SettingsHelper singleton, so they are
 * written before the Rig is built, or followed by reloadOptions when it already exists. The
 * foreground provider, the popup windows and the reported focus are shared beyond a single Rig
 * too, so tests that change them undo the change.
 */
#include "support/fakeprocess.h"

#include "explorers/hookgate.h"
#include "explorers/keyboardhookcontroller.h"
#include "platform/foreground.h"
#include "platform/frontfilemanager.h"
#include "support/frontfocus.h"
#include "platform/qtmessagewindow.h"
#include "settings/settingshelper.h"
#include "support/flush.h"
#include "support/queuedkeysource.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace glim::platform;

namespace {

// Tests fill this by position as ctrl, shift, alt, win, so Mods{true, false, false, false} is Ctrl
// alone. Reordering the fields would compile and quietly change which keys get held.
struct Mods {
    bool ctrl = false, shift = false, alt = false, win = false;
};

// A key source that keeps the trigger grab it was last given.
class GrabbingKeySource : public QueuedKeySource {
public:
    void setTriggerGrab(const TriggerGrab& grab) override
    {
        std::lock_guard lock(m_lock);
        m_grab = grab;
    }
    // Hands out a copy made under the lock, so the test thread can inspect the grab or call its
    // callbacks while the hook thread puts a new one in place.
    TriggerGrab grab() const
    {
        std::lock_guard lock(m_lock);
        return m_grab;
    }

private:
    // Mutable because the const grab() has to lock it too.
    mutable std::mutex m_lock;
    TriggerGrab m_grab;
};

// A controller on a key source the test types into.
struct Rig {
    // Borrowed: the factory gives the owning pointer away and keeps only this address, so it must
    // not be used once the controller is gone.
    GrabbingKeySource* source = nullptr;
    std::unique_ptr<KeyboardHookController> controller;

    // Tests use source right after construction and so rely on the factory having run by then. The
    // lambda captures this, so a Rig has to stay at the address where it was built for as long as
    // the factory may be called.
    explicit Rig(quint32 installFailure = 0)
    {
        controller = std::make_unique<KeyboardHookController>(nullptr, [this, installFailure] {
            auto s = std::make_unique<GrabbingKeySource>();
            // Set before the source is handed over, so that even the very first install can fail
            // with this code.
            s->setInstallFailure(installFailure);
            source = s.get();
            return s;
        });
    }
    void key(quint32 vk, bool down, bool injected = false, bool sys = false)
    {
        source->push(KeyEvent{vk, down, injected, sys});
    }
    // Presses the held modifiers, taps Space, then releases the modifiers in reverse order. Ctrl
    // and Shift give Ctrl down, Shift down, Space down, Space up, Shift up, Ctrl up. Only Space
    // carries the injected flag; the modifiers count as typed. With Alt held, both Alt and Space
    // are marked as system keys, as Windows does.
    void space(const Mods& m, bool injected = false)
    {
        if (m.ctrl)
            key(VK_LCONTROL, true);
        if (m.shift)
            key(VK_LSHIFT, true);
        if (m.alt)
            key(VK_LMENU, true, false, true);
        if (m.win)
            key(VK_LWIN, true);
        key(VK_SPACE, true, injected, m.alt);
        key(VK_SPACE, false, injected, m.alt);
        if (m.win)
            key(VK_LWIN, false);
        if (m.alt)
            key(VK_LMENU, false, false, true);
        if (m.shift)
            key(VK_LSHIFT, false);
        if (m.ctrl)
            key(VK_LCONTROL, false);
    }
};

// The first three arguments are the normal trigger's modifiers, the last three the full-screen
// trigger's. All six are written on each call, so no value from an earlier set can remain mixed
// in.
void setKeys(bool ctrl, bool shift, bool alt, bool ctrlF, bool shiftF, bool altF)
{
    SettingsHelper* s = SettingsHelper::instance();
    s->setIni("key_ctrl", ctrl);
    s->setIni("key_shift", shift);
    s->setIni("key_alt", alt);
    s->setIni("key_ctrl_f", ctrlF);
    s->setIni("key_shift_f", shiftF);
    s->setIni("key_alt_f", altF);
}

// The hook thread has handled every key typed so far and what it sent to this thread has been delivered: a marker
// queued behind the keys has run on the hook thread, then the posted reports are flushed. A wrong extra report
// would have shown by then.
bool settle(Rig& rig)
{
    // Shared between this function and the marker, because after a timeout the marker may still
    // run when this function has already returned.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    rig.source->pushMarker([reached] { reached->store(true); });
    // The order matters: flushing before the marker has run could miss reports that the hook
    // thread has yet to post. The result is false when the marker does not run within 30 seconds,
    // so callers wrap the call in QVERIFY.
    return QTest::qWaitFor([reached] { return reached->load(); }, 30000) && glimtest::flushPostedEvents() &&
           glimtest::flushPostedEvents();
}

} // namespace

class TestKeyboardHook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        // Reports no foreground window, so that whatever happens to be in front on the machine
        // running the tests cannot influence the outcome.
        setForegroundProvider([] { return WindowHandle(0); });
    }
    void cleanupTestCase() { setForegroundProvider({}); }
    // Qt Test runs this before each test function and again before each data row, so settings
    // changed by one row do not reach the next. With all six modifiers off, both triggers are a
    // bare Space, which counts as the normal one.
    void init()
    {
        setKeys(false, false, false, false, false, false);
        SettingsHelper* s = SettingsHelper::instance();
        s->setIni("Others/enable_delete", true);
        s->setIni("enable_esc_key", true);
        s->setIni("Others/accept_injected_trigger", true);
    }

    // The held modifiers must equal a set exactly; holding more than the set is no match. With {}
    // for normal and {Shift} for full screen, Ctrl+Shift fits neither and gives -1. When both sets
    // are equal the normal trigger wins, so the result is 0 and full screen cannot be reached.
    void modifierSetRules_data()
    {
        QTest::addColumn<QList<bool>>("sets"); // ctrl shift alt | ctrl_f shift_f alt_f
        QTest::addColumn<QList<bool>>("held"); // ctrl shift alt
        QTest::addColumn<int>("expected");     // -1 nothing, 0 normal, 1 full screen
        const QList<bool> ctrlVsCtrlShift{true, false, false, true, true, false};
        QTest::newRow("{Ctrl}/{Ctrl,Shift}: Ctrl") << ctrlVsCtrlShift << QList<bool>{true, false, false} << 0;
        QTest::newRow("{Ctrl}/{Ctrl,Shift}: Ctrl+Shift") << ctrlVsCtrlShift << QList<bool>{true, true, false} << 1;
        QTest::newRow("{Ctrl}/{Ctrl,Shift}: plain") << ctrlVsCtrlShift << QList<bool>{false, false, false} << -1;
        QTest::newRow("{Ctrl}/{Ctrl,Shift}: Shift") << ctrlVsCtrlShift << QList<bool>{false, true, false} << -1;
        const QList<bool> ctrlVsEmpty{true, false, false, false, false, false};
        QTest::newRow("{Ctrl}/{}: plain is full screen") << ctrlVsEmpty << QList<bool>{false, false, false} << 1;
        QTest::newRow("{Ctrl}/{}: Ctrl") << ctrlVsEmpty << QList<bool>{true, false, false} << 0;
        const QList<bool> emptyVsShift{false, false, false, false, true, false};
        QTest::newRow("{}/{Shift}: Shift") << emptyVsShift << QList<bool>{false, true, false} << 1;
        QTest::newRow("{}/{Shift}: plain") << emptyVsShift << QList<bool>{false, false, false} << 0;
        QTest::newRow("{}/{Shift}: Ctrl+Shift held") << emptyVsShift << QList<bool>{true, true, false} << -1;
        const QList<bool> equal{false, true, false, false, true, false};
        QTest::newRow("equal sets: Shift") << equal << QList<bool>{false, true, false} << 0;
        QTest::newRow("equal sets: plain") << equal << QList<bool>{false, false, false} << -1;
        const QList<bool> altSet{false, false, true, false, false, true};
        QTest::newRow("{Alt}: Alt") << altSet << QList<bool>{false, false, true} << 0;
    }
    void modifierSetRules()
    {
        QFETCH(QList<bool>, sets);
        QFETCH(QList<bool>, held);
        QFETCH(int, expected);
        HookOptionInput in;
        in.ctrl = sets[0], in.shift = sets[1], in.alt = sets[2];
        in.ctrlF = sets[3], in.shiftF = sets[4], in.altF = sets[5];
        KeyModifierState s;
        s.ctrl = held[0], s.shift = held[1], s.alt = held[2];
        // First the bare decision, without threads. If this passes and the part below fails, the
        // fault lies in reading the settings or in the way through the hook thread, not in the
        // matching.
        QCOMPARE(decideTrigger(composeHookOptions(in), s, [] { return false; }), expected);

        // The same through the hook thread, with the settings the controller reads.
        setKeys(sets[0], sets[1], sets[2], sets[3], sets[4], sets[5]);
        Rig rig;
        QSignalSpy pressed(rig.controller.get(), &KeyboardHookController::sigKeyPressed);
        rig.space(Mods{held[0], held[1], held[2], false});
        // A count of zero proves nothing until the hook thread has handled the keys, so the
        // negative case settles first. The positive case can simply poll until the signal arrives.
        if (expected < 0) {
            QVERIFY(settle(rig));
            QCOMPARE(pressed.count(), 0);
        } else {
            QTRY_COMPARE(pressed.count(), 1);
            // The signal's first argument is true for full screen and false for normal.
            QCOMPARE(pressed.at(0).at(0).toBool(), expected == 1);
        }
    }

    void optionWord()
    {
        HookOptionInput in;
        // Both sets are empty and therefore equal, so no full-screen bit appears. Accepting
        // injected keys is on by default in HookOptionInput, which is why its bit is set without
        // being asked for.
        QCOMPARE(composeHookOptions(in), explorers::hook_option::NormalPlain | explorers::hook_option::AcceptInjected);
        in.ctrl = true;
        in.enableDelete = true;
        in.enableEsc = true;
        in.acceptInjected = false;
        // Only the normal set has Ctrl now, so the full-screen set is still plain but differs,
        // which adds FullPlain and FullDiffers together. The AcceptInjected bit has to disappear.
        QCOMPARE(composeHookOptions(in), explorers::hook_option::NormalCtrl | explorers::hook_option::FullPlain | explorers::hook_option::FullDiffers |
                                             explorers::hook_option::ReportDelete | explorers::hook_option::ReportEscape);
    }

    void keyEvents_data()
    {
        QTest::addColumn<bool>("acceptInjected");
        QTest::addColumn<bool>("injected");
        QTest::addColumn<bool>("winHeld");
        QTest::addColumn<bool>("gateClosed");
        QTest::addColumn<int>("expected");
        QTest::newRow("typed") << true << false << false << false << 1;
        QTest::newRow("injected, accepted") << true << true << false << false << 1;
        QTest::newRow("injected, refused") << false << true << false << false << 0;
        // Guards against the refusal reaching too far: with injected keys refused, a typed Space
        // must still fire.
        QTest::newRow("typed while injected refused") << false << false << false << false << 1;
        // Win belongs to neither set, yet holding it must block the plain trigger, so it has to be
        // tracked besides Ctrl, Shift and Alt.
        QTest::newRow("Win+Space") << true << false << true << false << 0;
        QTest::newRow("gate closed") << true << false << false << true << 0;
    }
    void keyEvents()
    {
        QFETCH(bool, acceptInjected);
        QFETCH(bool, injected);
        QFETCH(bool, winHeld);
        QFETCH(bool, gateClosed);
        QFETCH(int, expected);
        SettingsHelper::instance()->setIni("Others/accept_injected_trigger", acceptInjected);
        Rig rig;
        // Created before Space is typed and kept until the function ends, so the gate is closed
        // for the whole time in which the hook thread may look at it.
        std::unique_ptr<ScopedHookDisabler> gate(gateClosed ? new ScopedHookDisabler : nullptr);
        QSignalSpy pressed(rig.controller.get(), &KeyboardHookController::sigKeyPressed);
        rig.space(Mods{false, false, false, winHeld}, injected);
        QVERIFY(settle(rig));
        QCOMPARE(pressed.count(), expected);
    }

    // The chord as it was pressed decides: the modifiers held when Space went down, whatever is let go before it
    // comes up. Normal is Shift+Space, full screen a bare Space.
    void chordAsPressed_data()
    {
        QTest::addColumn<QString>("keys"); // S shift, P space; lower case down, upper case up
        QTest::addColumn<int>("expected"); // 0 normal, 1 full screen
        // Spelled out: Shift down, Space down, Shift up, Space up. When Space comes up no modifier
        // is held, so judging at the release would give full screen; the expected 0 shows that the
        // state at the press was remembered.
        QTest::newRow("Shift+Space, Shift let go first") << "spSP" << 0;
        QTest::newRow("Shift+Space, in order") << "spPS" << 0;
        QTest::newRow("Space, then Shift before it comes up") << "psPS" << 1;
        QTest::newRow("bare Space") << "pP" << 1;
    }
    void chordAsPressed()
    {
        QFETCH(QString, keys);
        QFETCH(int, expected);
        setKeys(false, true, false, false, false, false);
        Rig rig;
        QSignalSpy pressed(rig.controller.get(), &KeyboardHookController::sigKeyPressed);
        for (const QChar k : keys)
            rig.key(k.toLower() == QLatin1Char('s') ? VK_LSHIFT : VK_SPACE, k.isLower());
        QVERIFY(settle(rig));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toBool(), expected == 1);
    }

    // The trigger is reported when Space comes up, not when it goes down: five repeated downs give
    // nothing, and the single release gives one report.
    void holdingSpaceGivesOneTrigger()
    {
        Rig rig;
        QSignalSpy pressed(rig.controller.get(), &KeyboardHookController::sigKeyPressed);
        for (int i = 0; i < 5; ++i)
            rig.key(VK_SPACE, true);
        QVERIFY(settle(rig));
        QCOMPARE(pressed.count(), 0);
        rig.key(VK_SPACE, false);
        QTRY_COMPARE(pressed.count(), 1);
        // The poll above stops at the first report, so settling again is what would expose a
        // second one arriving late.
        QVERIFY(settle(rig));
        QCOMPARE(pressed.count(), 1);
    }

    // Shift is treated differently by the two keys: Shift+Delete is still reported, Shift+Escape
    // is not. Ctrl suppresses both.
    void deleteAndEscape_data()
    {
        QTest::addColumn<quint32>("vk");
        QTest::addColumn<quint32>("modifier"); // 0: none
        QTest::addColumn<bool>("sys");
        QTest::addColumn<int>("expected");
        QTest::newRow("Delete") << quint32(VK_DELETE) << 0u << false << 1;
        QTest::newRow("Ctrl+Delete") << quint32(VK_DELETE) << quint32(VK_LCONTROL) << false << 0;
        QTest::newRow("Alt+Delete") << quint32(VK_DELETE) << quint32(VK_LMENU) << true << 0;
        QTest::newRow("Shift+Delete") << quint32(VK_DELETE) << quint32(VK_LSHIFT) << false << 1;
        QTest::newRow("Escape") << quint32(VK_ESCAPE) << 0u << false << 1;
        QTest::newRow("Ctrl+Escape") << quint32(VK_ESCAPE) << quint32(VK_LCONTROL) << false << 0;
        QTest::newRow("Shift+Escape") << quint32(VK_ESCAPE) << quint32(VK_LSHIFT) << false << 0;
    }
    void deleteAndEscape()
    {
        QFETCH(quint32, vk);
        QFETCH(quint32, modifier);
        QFETCH(bool, sys);
        QFETCH(int, expected);
        Rig rig;
        QSignalSpy del(rig.controller.get(), &KeyboardHookController::sigDeleteKeyPressed);
        QSignalSpy esc(rig.controller.get(), &KeyboardHookController::sigESCKeyPressed);
        if (modifier)
            rig.key(modifier, true, false, sys);
        // Auto-repeat: three downs, one report.
        for (int i = 0; i < 3; ++i)
            rig.key(vk, true, false, sys);
        rig.key(vk, false, false, sys);
        if (modifier)
            rig.key(modifier, false, false, sys);
        QSignalSpy& spy = vk == VK_DELETE ? del : esc;
        QVERIFY(settle(rig));
        QCOMPARE(spy.count(), expected);
        // The other key's signal has to stay silent in each row, including those where nothing is
        // expected at all.
        QCOMPARE((vk == VK_DELETE ? esc : del).count(), 0);
        // Released and pressed again: reported again.
        rig.key(vk, true);
        rig.key(vk, false);
        // The modifier has been let go by now, so this plain press counts in each row: Ctrl+Delete
        // goes from 0 to 1, Delete alone from 1 to 2. It also shows that the release ended the
        // auto-repeat suppression.
        QTRY_COMPARE(spy.count(), expected + 1);
    }

    // Both switches are turned off before the Rig is built, since init has just turned them on.
    // The counts cannot be negative, so a sum of zero means that both are zero.
    void deleteNotReportedWhenSwitchedOff()
    {
        SettingsHelper::instance()->setIni("Others/enable_delete", false);
        SettingsHelper::instance()->setIni("enable_esc_key", false);
        Rig rig;
        QSignalSpy del(rig.controller.get(), &KeyboardHookController::sigDeleteKeyPressed);
        QSignalSpy esc(rig.controller.get(), &KeyboardHookController::sigESCKeyPressed);
        rig.key(VK_DELETE, true);
        rig.key(VK_DELETE, false);
        rig.key(VK_ESCAPE, true);
        rig.key(VK_ESCAPE, false);
        QVERIFY(settle(rig));
        QCOMPARE(del.count() + esc.count(), 0);
    }

    void popupsSuppress_data()
    {
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<bool>("ctrlSet");
        QTest::addColumn<int>("expected");
        QTest::newRow("floating popup") << QStringList{"PSFloatC"} << QStringList{} << false << 0;
        QTest::newRow("floating popup hidden") << QStringList{} << QStringList{"PSFlashDialog"} << false << 1;
        QTest::newRow("Listary, plain trigger") << QStringList{"Listary_WidgetWin_0"} << QStringList{} << false << 0;
        // The same visible window holds back only the plain trigger; with Ctrl in the trigger it
        // goes through.
        QTest::newRow("Listary, Ctrl trigger") << QStringList{"Listary_WidgetWin_0"} << QStringList{} << true << 1;
        // When the _1 window exists it decides alone, even while hidden: _0 visible with _1 hidden
        // lets the trigger fire, and the reverse suppresses it. Finding some visible Listary
        // window is therefore not enough.
        QTest::newRow("Listary _1 hidden decides")
            << QStringList{"Listary_WidgetWin_0"} << QStringList{"Listary_WidgetWin_1"} << false << 1;
        QTest::newRow("Listary _1 visible decides")
            << QStringList{"Listary_WidgetWin_1"} << QStringList{"Listary_WidgetWin_0"} << false << 0;
    }
    void popupsSuppress()
    {
        QFETCH(QStringList, visible);
        QFETCH(QStringList, hidden);
        QFETCH(bool, ctrlSet);
        QFETCH(int, expected);
        // Ctrl goes into both sets or neither, so they stay equal and the expected trigger is the
        // normal one.
        setKeys(ctrlSet, false, false, ctrlSet, false, false);
        // Keeps the popups alive until the row ends and destroys them then, so that the next row
        // does not find them. They exist before any key is typed.
        std::vector<std::unique_ptr<QtMessageWindow>> windows;
        for (const QString& c : visible)
            windows.push_back(std::make_unique<QtMessageWindow>(c, QString(), nullptr, true));
        for (const QString& c : hidden)
            windows.push_back(std::make_unique<QtMessageWindow>(c, QString(), nullptr, false));
        Rig rig;
        QSignalSpy pressed(rig.controller.get(), &KeyboardHookController::sigKeyPressed);
        rig.space(Mods{ctrlSet, false, false, false});
        QVERIFY(settle(rig));
        QCOMPARE(pressed.count(), expected);
    }

    void busyForegroundSuppresses_data()
    {
        QTest::addColumn<qint64>("busy");
        QTest::addColumn<int>("expected");
        QTest::newRow("idle") << qint64(0) << 1;
        QTest::newRow("caret") << qint64(1) << 0;
        QTest::newRow("menu") << qint64(2) << 0;
        QTest::newRow("search box") << qint64(8) << 0;
    }
    void busyForegroundSuppresses()
    {
        QFETCH(qint64, busy);
        QFETCH(int, expected);
        FakeProcess explorer;
        QVERIFY(explorer.start(QStringLiteral("explorerfake"), {}));
        QVERIFY(explorer.command(QStringLiteral("busy %1").arg(busy)));
        // Captures the handle by value, so the provider does not refer to the local FakeProcess.
        setForegroundProvider([h = explorer.handle()] { return h; });
        const bool allowed = KeyboardHookController::canFireTrigger(false, true);
        // Put back before the comparison, because a failing QCOMPARE returns from the function at
        // once and would leave later tests with the window of a process that has ended.
        setForegroundProvider([] { return WindowHandle(0); });
        QCOMPARE(int(allowed), expected);
    }

    // Which window the trigger is taken from: a file manager that opens the item on Space, its view in focus as
    // learned after the last key that may have moved the focus.
    void whenTheTriggerIsTaken_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("learnedAfter"); // presses learned minus the last focus-moving key's
        QTest::addColumn<bool>("taken");
        const int view = int(FrontFocus::Kind::View);
        QTest::newRow("Thunar's view") << "thunar" << view << 0 << true;
        QTest::newRow("Caja's view, learned later") << "caja" << view << 3 << true;
        QTest::newRow("PCManFM's view") << "pcmanfm" << view << 0 << true;
        QTest::newRow("PCManFM-Qt's view (its filter bar)") << "pcmanfm-qt" << view << 0 << true;
        QTest::newRow("a key since, not looked at") << "thunar" << view << -1 << false;
        QTest::newRow("a text field") << "thunar" << int(FrontFocus::Kind::TextField) << 0 << false;
        QTest::newRow("a button") << "caja" << int(FrontFocus::Kind::Other) << 0 << false;
        QTest::newRow("not read yet") << "thunar" << int(FrontFocus::Kind::Unknown) << 0 << false;
        QTest::newRow("Dolphin leaves Space alone") << "dolphin" << view << 0 << false;
        QTest::newRow("Nautilus calls the previewer") << "nautilus" << view << 0 << false;
        // Program names have to match in full; a name that merely begins with a known one is
        // refused.
        QTest::newRow("a program named like none") << "thunarx" << view << 0 << false;
    }
    void whenTheTriggerIsTaken()
    {
        QFETCH(QString, program);
        QFETCH(int, kind);
        QFETCH(int, learnedAfter);
        QFETCH(bool, taken);
        FrontFocus f;
        f.xid = 0x1200007;
        f.pid = 4242;
        f.program = program;
        f.kind = FrontFocus::Kind(kind);
        // The call below passes 10 as the count at the last focus-moving key. An offset of -1
        // gives 9, so the focus was learned before that key and is out of date; 0 and 3 give 10
        // and 13, which are recent enough.
        f.presses = 10 + learnedAfter;
        QCOMPARE(triggerTakenFrom(f, 10), taken);
        // Without a window nothing is taken, even in the rows that were accepted a moment ago.
        f.xid = 0;
        QVERIFY(!triggerTakenFrom(f, 10));
    }

    // The grab takes the trigger's chords: the normal one, and the full-screen one when it differs.
    void grabbedChords()
    {
        using Chord = TriggerGrab::Chord;
        const auto chords = [](bool c, bool s, bool a, bool cF, bool sF, bool aF) {
            HookOptionInput in;
            in.ctrl = c, in.shift = s, in.alt = a, in.ctrlF = cF, in.shiftF = sF, in.altF = aF;
            return triggerChords(composeHookOptions(in));
        };
        // The expected list holds one chord without modifiers; it is not an empty list. A bare
        // Space still has to be grabbed.
        QCOMPARE(chords(false, false, false, false, false, false), (std::vector<Chord>{{}}));
        // The vectors compare in order, so the normal chord must come first and the full-screen
        // one second.
        QCOMPARE(chords(true, false, false, true, true, false),
                 (std::vector<Chord>{{true, false, false}, {true, true, false}}));
        QCOMPARE(chords(false, false, false, false, true, false), (std::vector<Chord>{{}, {false, true, false}}));
        // Equal sets yield a single chord, so the same combination is not listed twice.
        QCOMPARE(chords(false, true, true, false, true, true), (std::vector<Chord>{{false, true, true}}));
    }

    // The keys after which the focus is looked at again before the trigger is taken.
    void keysThatMayMoveTheFocus_data()
    {
        QTest::addColumn<quint32>("vk");
        QTest::addColumn<bool>("navigation");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("moves");
        QTest::newRow("F2 (rename)") << quint32(VK_F1 + 1) << false << false << true;
        QTest::newRow("a letter (type-ahead)") << quint32('B') << false << false << true;
        QTest::newRow("A alone (type-ahead)") << quint32('A') << false << false << true;
        // An unidentified key is assumed to move the focus. Page Down below also has key code 0,
        // but its navigation flag makes the answer false, so the flag has to be considered before
        // the code.
        QTest::newRow("a key with no virtual key") << quint32(0) << false << false << true;
        QTest::newRow("Tab") << quint32(VK_TAB) << false << false << true;
        QTest::newRow("an arrow") << quint32(VK_DOWN) << true << false << false;
        QTest::newRow("Page Down (no virtual key here)") << quint32(0) << true << false << false;
        QTest::newRow("Ctrl") << quint32(VK_LCONTROL) << true << false << false;
        QTest::newRow("Space") << quint32(VK_SPACE) << false << false << false;
        QTest::newRow("Escape") << quint32(VK_ESCAPE) << false << false << false;
        QTest::newRow("Return") << quint32(VK_RETURN) << false << false << false;
        QTest::newRow("Delete") << quint32(VK_DELETE) << false << false << false;
        QTest::newRow("Backspace") << quint32(VK_BACK) << false << false << false;
        // Ctrl turns a letter from type-ahead into a shortcut. A, C and Z with Ctrl leave the
        // focus alone, while L and F open a field that takes it.
        QTest::newRow("Ctrl+A (select all)") << quint32('A') << false << true << false;
        QTest::newRow("Ctrl+C") << quint32('C') << false << true << false;
        QTest::newRow("Ctrl+Z") << quint32('Z') << false << true << false;
        QTest::newRow("Ctrl+L (location bar)") << quint32('L') << false << true << true;
        QTest::newRow("Ctrl+F (search)") << quint32('F') << false << true << true;
    }
    void keysThatMayMoveTheFocus()
    {
        QFETCH(quint32, vk);
        QFETCH(bool, navigation);
        QFETCH(bool, ctrl);
        QFETCH(bool, moves);
        KeyEvent e{vk, true};
        e.navigation = navigation;
        QCOMPARE(mayMoveFocus(e, ctrl), moves);
    }

    // The hook thread keeps the grab on the file manager's window from what the reader says of its focus, drops it
    // after a key that may have moved the focus until the reader has looked again, and answers a grabbed press from
    // the same state: a closed gate, a refused injected key or a user-interface thread that no longer answers hand the
    // press on to the window.
    void grabFollowsWhatTheReaderKnows()
    {
        Rig rig;
        // Reads the grab afresh on each call, which the polling below depends on.
        const auto grabbedWindow = [&] { return rig.source->grab().window; };
        // Asks the grab, on the hook thread, whether it takes a press.
        const auto takes = [&](bool injected = false) {
            // Starts at -1 for no answer yet, then becomes 1 for taken or 0 for handed on. Running
            // out of time also returns false. It is shared because the marker may outlive this
            // call.
            auto answer = std::make_shared<std::atomic<int>>(-1);
            const TriggerGrab grab = rig.source->grab();
            rig.source->pushMarker([grab, answer, injected] {
                // A grab may carry no callback, so take is checked before it is called; taken runs
                // only after take has said yes.
                const bool taken = grab.take && grab.take(injected, 0);
                if (taken && grab.taken)
                    grab.taken();
                answer->store(taken ? 1 : 0);
            });
            // Without running this thread's events: they would give the hook thread the sign of life it asks for.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (answer->load() < 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            return answer->load() == 1;
        };
        const auto tell = [](FrontFocus::Kind kind, const QString& program = QStringLiteral("thunar")) {
            FrontFocus f;
            f.xid = 0x1200007;
            f.pid = 4242;
            f.program = program;
            f.kind = kind;
            // Stamps the focus with the current key count, so that it counts as learned after the
            // last key. An older count would be treated as out of date and no grab would be set.
            f.presses = frontFileManagerKeyPresses();
            tellFrontFocus(f);
        };
        // A failing check returns early, and the guard still clears the reported focus then, so
        // later tests do not start with this window. It is declared after the Rig and so runs
        // before the controller is destroyed.
        const auto cleanUp = qScopeGuard([] { tellFrontFocus({}); });
        tell(FrontFocus::Kind::View);
        QTRY_COMPARE(grabbedWindow(), quint64(0x1200007));
        QCOMPARE(rig.source->grab().chords, (std::vector<TriggerGrab::Chord>{{}}));
        QVERIFY(takes());

        // F2: nothing is taken until the reader has looked where the focus went.
        KeyEvent f2{VK_F1 + 1, true};
        rig.source->push(f2);
        QTRY_COMPARE(grabbedWindow(), quint64(0));
        tell(FrontFocus::Kind::TextField);
        // The window is already 0 here, so polling for 0 would pass at once. Settling first gives
        // a wrong grab the time to show up.
        QVERIFY(settle(rig));
        QCOMPARE(grabbedWindow(), quint64(0));
        tell(FrontFocus::Kind::View);
        QTRY_COMPARE(grabbedWindow(), quint64(0x1200007));
        // An arrow keeps it.
        KeyEvent down{VK_DOWN, true};
        down.navigation = true;
        rig.source->push(down);
        QVERIFY(settle(rig));
        QCOMPARE(grabbedWindow(), quint64(0x1200007));

        // Dolphin is left its Space.
        tell(FrontFocus::Kind::View, QStringLiteral("dolphin"));
        QTRY_COMPARE(grabbedWindow(), quint64(0));
        tell(FrontFocus::Kind::View);
        QTRY_COMPARE(grabbedWindow(), quint64(0x1200007));

        // The settings dialog is open: the press goes on to the window.
        {
            ScopedHookDisabler closed;
            QVERIFY(!takes());
        }
        QVERIFY(takes());
        SettingsHelper::instance()->setIni("Others/accept_injected_trigger", false);
        // The controller is already running, so the changed setting has to be reloaded by hand.
        // After that only injected presses are refused; typed ones are still taken.
        rig.controller->reloadOptions();
        QVERIFY(!takes(true));
        QVERIFY(takes(false));

        // A taken press asks the user-interface thread for a sign of life; once none came for a second, the next
        // presses go on (this thread runs no events meanwhile), until it answers again.
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(takes());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Keeps pressing without running events until a press is refused, which should happen
        // after about a second. The ten-second limit stops a failing run from looping for ever.
        while (takes() && std::chrono::steady_clock::now() < until) {
        }
        QVERIFY(!takes());
        // Running the events gives the awaited sign of life, after which presses are taken again.
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(takes());
    }

    void staleGenerationsAreIgnored()
    {
        Rig rig;
        QSignalSpy results(rig.controller.get(), &KeyboardHookController::sigInstallResult);
        // Waits for the first install, so that the failure code set next cannot affect it.
        QTRY_VERIFY(!results.isEmpty()); // the first install's result
        // A failure of an older generation starts no retry.
        rig.source->setInstallFailure(7);
        rig.controller->requestReinstall(); // gen 2
        rig.controller->requestReinstall(); // gen 3
        // Three results: the first install plus one for each of the two requests, which brings the
        // generation to 3.
        QTRY_COMPARE(results.count(), 3);
        QCOMPARE(rig.controller->generation(), 3u);
        const int installs = rig.source->installCount();
        // Calls the handler directly with a failure, code 7, for generation 2. The current
        // generation is 3, so neither a pending retry nor another install may follow.
        rig.controller->onHookInstallResult(false, 7, 2); // stale: no retry is scheduled
        QVERIFY(!rig.controller->isRetryPending());
        QCOMPARE(rig.source->installCount(), installs);
    }

    void failedReinstallRetriesThreeTimes()
    {
        Rig rig;
        QSignalSpy results(rig.controller.get(), &KeyboardHookController::sigInstallResult);
        rig.source->setInstallFailure(5);
        const int before = rig.source->installCount();
        rig.controller->onSystemResumed(QStringLiteral("power"));
        rig.controller->onSystemResumed(QStringLiteral("unlock")); // a burst: one reinstall
        // One reinstall after 300 ms, then three retries 500 ms apart.
        QTRY_COMPARE_WITH_TIMEOUT(rig.source->installCount() - before, 4, 4000);
        // The last install's result is in: it must have given up rather than schedule a fifth.
        const auto lastResultIn = [&] {
            for (const QList<QVariant>& r : std::as_const(results))
                if (r.at(2).toUInt() == rig.controller->generation())
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastResultIn(), 4000);
        QVERIFY(!rig.controller->isRetryPending());
        // Counted again after the last result, since the poll above stopped as soon as it saw 4
        // and would have missed a fifth.
        QCOMPARE(rig.source->installCount() - before, 4);
        // Giving up resets the counter, so a later failure starts again with its full number of
        // retries.
        QCOMPARE(rig.controller->retries(), 0);
    }

    void firstInstallFailureIsReported()
    {
        Rig rig(9);
        // Attached after the install has started, which works because the hook thread's reports
        // are delivered only once this thread runs its events.
        QSignalSpy failed(rig.controller.get(), &KeyboardHookController::sigHookFailed);
        QTRY_COMPARE(failed.count(), 1);
        // A failed install does not end the hook thread.
        QVERIFY(rig.controller->isHookThreadRunning());
    }
};

GLIM_TEST_CLASS(TestKeyboardHook)
#include "tst_keyboardhook.moc"
