#include "explorers/keyboardhookcontroller.h"

#include "services/logger.h"
#include "explorers/explorerslog.h"

#include "explorers/accessiblefilemanager.h"
#include "explorers/filemanagerprotocol.h"
#include "explorers/hookgate.h"
#include "platform/core/commandchannel.h"
#include "platform/core/files.h"
#include "platform/core/messagewindow.h"
#include "platform/foreground.h"
#include "platform/frontfilemanager.h"
#include "settings/settingshelper.h"

#include <QDebug>
#include <QGuiApplication>

#include <chrono>
#include <mutex>
#include <utility>

using namespace glim::platform;

namespace {

std::atomic<KeyboardHookController*> g_controller{nullptr};
// Every install of a key source starts a key clock of its own, whatever controller it belongs to.
std::atomic<quint32> g_lastKeyClock{0};

// Touched on the hook thread only.
bool g_deleteHeld = false;
bool g_escapeHeld = false;
// The modifiers held when Space went down: the chord as pressed decides the trigger, not what is still held when
// Space comes up (Shift let go first must not turn Shift+Space into a bare Space).
struct SpaceChord {
    bool held = false;
    bool alt = false, ctrl = false, shift = false, win = false;
};
SpaceChord g_spaceChord;
// Written by the hook thread, read when a Delete/Escape delivery arrives on the UI thread.
std::atomic<bool> g_winDown{false};

std::mutex g_checkLock;
KeyboardHookController::TextInputFocusCheck g_textInputCheck;

// Commands to the hook thread through its event descriptor: the low 32 bits carry a generation.
constexpr quint64 kCmdQuit = quint64(1) << 62;
constexpr quint64 kCmdReinstall = 0x8001ull << 32;
constexpr quint64 kCmdGrab = 0x8002ull << 32; // the reader learned something of the window in front

// The trigger grab's state, on the hook thread only: what the reader knew of the window in front when it last said,
// the press count of the last key that may have moved its focus, and whether the grab is to be looked at again.
glim::platform::FrontFocus g_grabFocus;
std::uint64_t g_focusMovedAt = 0;
bool g_grabToRecheck = false;
// Each taken press asks the user-interface thread for a sign of life: one not answered this long after the last taken
// press hands the next presses on.
constexpr qint64 kUiAnswerMs = 1000;
std::atomic<quint64> g_uiPingAnswered{0};
// The press taken last came before the hook was given it (a modifier held for its chord may come first): its hold,
// when the hook gets it, is already released.
bool g_takenUntold = false;
bool g_takingUntold = false;
quint64 g_uiPingSent = 0;
qint64 g_uiPingAt = 0;
// The reader's listener posts through the controller's channel, which the controller's end takes away.
std::mutex g_grabPostLock;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool readBool(const char* key)
{
    return SettingsHelper::instance()->getIni(QString::fromLatin1(key)).toBool();
}

bool isTopWindowVisible(const char* className)
{
    const WindowHandle h = findWindow(className);
    if (!h)
        return false;
    const auto info = readWindowInfo(h);
    return info && info->visible;
}

} // namespace

quint32 composeHookOptions(const HookOptionInput& in)
{
    using namespace explorers::hook_option;
    const bool plain = !in.alt && !in.shift && !in.ctrl;
    const bool differs = in.alt != in.altF || in.shift != in.shiftF || in.ctrl != in.ctrlF;
    const bool fullPlain = differs && !in.altF && !in.shiftF && !in.ctrlF;
    quint32 o = 0;
    o |= in.ctrl ? NormalCtrl : 0;
    o |= in.shift ? NormalShift : 0;
    o |= in.alt ? NormalAlt : 0;
    o |= plain ? NormalPlain : 0;
    o |= in.ctrlF ? FullCtrl : 0;
    o |= in.shiftF ? FullShift : 0;
    o |= in.altF ? FullAlt : 0;
    o |= fullPlain ? FullPlain : 0;
    o |= differs ? FullDiffers : 0;
    o |= in.enableDelete ? ReportDelete : 0;
    o |= in.enableEsc ? ReportEscape : 0;
    o |= in.acceptInjected ? AcceptInjected : 0;
    return o;
}

bool triggerTakenFrom(const glim::platform::FrontFocus& focus, std::uint64_t focusMovedAt)
{
    return focus.xid != 0 && focus.kind == glim::platform::FrontFocus::Kind::View && focus.presses >= focusMovedAt &&
           explorers::TakesTriggerFrom(focus.program);
}

std::vector<TriggerGrab::Chord> triggerChords(quint32 o)
{
    using namespace explorers::hook_option;
    std::vector<TriggerGrab::Chord> chords{{bool(o & NormalCtrl), bool(o & NormalShift), bool(o & NormalAlt)}};
    if (o & FullDiffers)
        chords.push_back({bool(o & FullCtrl), bool(o & FullShift), bool(o & FullAlt)});
    return chords;
}

bool mayMoveFocus(const KeyEvent& e, bool ctrlHeld)
{
    if (e.navigation)
        return false;
    // Alt+Tab and Alt+Escape switch windows: the window manager takes them, and the window that comes back to the
    // front brings the focus it had (a press counted as typed there would leave the next Space to its filter bar).
    if (e.sysKey && (e.vk == VK_TAB || e.vk == VK_ESCAPE))
        return false;
    // The editing chords act on the selection and leave the focus where it is: Ctrl+A then Space previews, as a
    // person would expect, instead of counting as typing.
    if (ctrlHeld && !e.sysKey) {
        switch (e.vk) {
        case 'A':
        case 'C':
        case 'V':
        case 'X':
        case 'Y':
        case 'Z':
            return false;
        default:
            break;
        }
    }
    switch (e.vk) {
    case VK_SPACE:
    case VK_ESCAPE:
    case VK_RETURN:
    case VK_DELETE:
    case VK_BACK:
        return false;
    default:
        return true;
    }
}

void postGrabUpdate()
{
    std::lock_guard lock(g_grabPostLock);
    if (KeyboardHookController* c = g_controller.load())
        c->postCommand(kCmdGrab);
}

int decideTrigger(quint32 o, const KeyModifierState& s, const std::function<bool()>& listaryVisible)
{
    using namespace explorers::hook_option;
    const bool alt = s.alt != 0, ctrl = s.ctrl != 0, shift = s.shift != 0;
    if ((o & FullDiffers) && alt == bool(o & FullAlt) && shift == bool(o & FullShift) && ctrl == bool(o & FullCtrl)) {
        if ((o & FullPlain) && listaryVisible && listaryVisible())
            return -1;
        return 1;
    }
    if (alt == bool(o & NormalAlt) && shift == bool(o & NormalShift) && ctrl == bool(o & NormalCtrl)) {
        if ((o & NormalPlain) && listaryVisible && listaryVisible())
            return -1;
        return 0;
    }
    return -1;
}

KeyboardHookController* KeyboardHookController::instance()
{
    static KeyboardHookController controller;
    // Its thread posts to the application's objects: it ends with the application, not after it.
    static const bool stopsWithTheApplication = [] {
        if (!QCoreApplication::instance())
            return false;
        qAddPostRoutine([] {
            KeyboardHookController* c = instance();
            if (g_controller.load() == c)
                glim::platform::setFrontFocusListener({});
            c->stopHookThread();
        });
        return true;
    }();
    Q_UNUSED(stopsWithTheApplication);
    return &controller;
}

KeyboardHookController::KeyboardHookController(QObject* parent, KeySourceFactory factory)
    : QObject(parent), m_factory(std::move(factory))
{
    qRegisterMetaType<KeyModifierState>();
    g_controller.store(this);
    m_resumeTimer.setSingleShot(true);
    connect(&m_resumeTimer, &QTimer::timeout, this, &KeyboardHookController::onResumeDebounceElapsed);
    // A retry belongs to the install that failed: a newer install in between makes it moot.
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(500);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_retryGeneration == m_generation.load(std::memory_order_acquire))
            requestReinstall();
    });
    reloadOptions();
    startHookThread();
}

KeyboardHookController::~KeyboardHookController()
{
    if (g_controller.load() == this)
        glim::platform::setFrontFocusListener({});
    stopHookThread();
    KeyboardHookController* self = this;
    g_controller.compare_exchange_strong(self, nullptr);
}

void KeyboardHookController::reloadOptions()
{
    HookOptionInput in;
    in.enableDelete = readBool("Others/enable_delete");
    in.enableEsc = readBool("enable_esc_key");
    in.acceptInjected = readBool("Others/accept_injected_trigger");
    in.alt = readBool("key_alt");
    in.shift = readBool("key_shift");
    in.ctrl = readBool("key_ctrl");
    in.altF = readBool("key_alt_f");
    in.shiftF = readBool("key_shift_f");
    in.ctrlF = readBool("key_ctrl_f");
    m_options.store(composeHookOptions(in), std::memory_order_release);
    // The chords the grab takes.
    postCommand(kCmdGrab);
}

void KeyboardHookController::startHookThread()
{
    m_commands = std::make_unique<CommandChannel>();
    if (!m_commands->isOpen()) {
        qCDebug(lcKb) << "[kb]"
                      << "CreateEvent failed" << m_commands->error();
        m_commands.reset();
        QTimer::singleShot(0, this, &KeyboardHookController::sigHookFailed);
        return;
    }
    m_source = m_factory ? m_factory() : createSystemKeySource();
    glim::platform::setFrontFocusListener(&postGrabUpdate, &explorers::TakesTriggerFrom);
    const quint32 generation = ++m_generation;
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    m_hookThread = std::thread([this, generation, &started] { hookThreadLoop(generation, &started); });
    if (!result.get())
        QTimer::singleShot(0, this, &KeyboardHookController::sigHookFailed);
}

void KeyboardHookController::stopHookThread()
{
    m_resumeTimer.stop();
    m_retryTimer.stop();
    if (m_hookThread.joinable()) {
        if (m_hookThreadId.load() != 0)
            postCommand(kCmdQuit);
        m_hookThread.join();
        m_hookThreadId.store(0);
        qCDebug(lcKb) << "[kb]"
                      << "hook thread stopped";
    }
    std::lock_guard lock(g_grabPostLock);
    m_commands.reset();
    m_source.reset();
}

void KeyboardHookController::postCommand(quint64 command)
{
    if (m_commands)
        m_commands->post(command);
}

void KeyboardHookController::hookThreadLoop(quint32 generation, std::promise<bool>* started)
{
    m_hookThreadId.store(currentThreadId());
    // Its lines must never make a key wait for the log's writer.
    logNeverWaitsOnThisThread();
    started->set_value(installKeyboardHook(generation));
    for (;;) {
        const CommandChannel::Wake wake = m_commands->wait(m_source ? m_source->fd() : -1);
        if (wake.failed)
            break;
        if (wake.hasCommand) {
            if (wake.command & kCmdQuit)
                break;
            if ((wake.command & ~quint64(0xFFFFFFFF)) == kCmdReinstall)
                installKeyboardHook(quint32(wake.command & 0xFFFFFFFF));
            if (wake.command == kCmdGrab) {
                g_grabFocus = glim::platform::frontFocus();
                g_grabToRecheck = true;
            }
        }
        if (m_source && wake.sourceReady) {
            const KeySource& src = *m_source;
            m_source->processPending([&src](const KeyEvent& e) { lowLevelKeyboardProc(e, src); });
        }
        if (std::exchange(g_grabToRecheck, false))
            updateTriggerGrab();
    }
    if (m_source) {
        m_source->setTriggerGrab({});
        m_source->uninstall();
    }
}

void KeyboardHookController::updateTriggerGrab()
{
    if (!m_source)
        return;
    TriggerGrab grab;
    if (triggerTakenFrom(g_grabFocus, g_focusMovedAt)) {
        grab.window = g_grabFocus.xid;
        grab.chords = triggerChords(options());
        grab.take = &KeyboardHookController::takeTriggerPress;
        grab.taken = &KeyboardHookController::triggerPressTaken;
    }
    // Said when it changes: the state is looked at after every key and every reading.
    static quint64 told = 0;
    if (std::exchange(told, grab.window) != grab.window) {
        if (grab.window)
            qCDebug(lcKb).noquote() << "[kb]" << g_grabFocus.program
                                    << "has its view in focus: the trigger goes to Glim alone";
        else if (g_grabFocus.xid && explorers::TakesTriggerFrom(g_grabFocus.program))
            qCDebug(lcKb).noquote() << "[kb] the trigger is left to" << g_grabFocus.program
                                    << (g_focusMovedAt > g_grabFocus.presses
                                            ? "until it is known where a key put its focus"
                                            : "while its view has no focus");
    }
    m_source->setTriggerGrab(grab);
}

bool KeyboardHookController::takeTriggerPress(bool injected, int untold)
{
    KeyboardHookController* c = g_controller.load();
    if (!c || !isHookGateOpen() || (injected && !(c->options() & explorers::hook_option::AcceptInjected)))
        return false;
    if (!triggerTakenFrom(g_grabFocus, g_focusMovedAt) || !explorers::HasTriggerAnswerAtHand(g_grabFocus, untold))
        return false;
    // Taken, the press gets its preview from the user-interface thread alone: it must still be answering.
    const qint64 now = steadyMs();
    if (g_uiPingAnswered.load() == g_uiPingSent)
        g_uiPingAt = now; // the wait runs from the oldest sign not answered
    else if (now - g_uiPingAt >= kUiAnswerMs)
        return false;
    g_takingUntold = untold > 0;
    return true;
}

void KeyboardHookController::triggerPressTaken()
{
    // The window never sees the key: nothing it selects meanwhile is the key's doing.
    glim::platform::releaseFrontFileManagerHold();
    g_takenUntold = g_takingUntold;
    KeyboardHookController* c = g_controller.load();
    if (!c)
        return;
    const quint64 ping = ++g_uiPingSent;
    QMetaObject::invokeMethod(
        c, [ping] { g_uiPingAnswered.store(ping); }, Qt::QueuedConnection);
}

bool KeyboardHookController::installKeyboardHook(quint32 generation)
{
    g_grabToRecheck = true;
    g_deleteHeld = false;
    g_escapeHeld = false;
    g_spaceChord = SpaceChord();
    quint32 code = 0;
    QString error;
    bool ok = false;
    if (m_source) {
        m_source->uninstall();
        ok = m_source->install(&code, &error);
    }
    m_keyClock.store(++g_lastKeyClock, std::memory_order_release);
    if (!ok && code == 0)
        code = 1;
    if (!ok)
        qCDebug(lcKb) << "[kb]"
                      << "key source:" << error;
    QMetaObject::invokeMethod(this, "onHookInstallResult", Qt::QueuedConnection, Q_ARG(bool, ok),
                              Q_ARG(quint32, ok ? 0u : code), Q_ARG(quint32, generation));
    return ok;
}

void KeyboardHookController::onHookInstallResult(bool ok, quint32 error, quint32 generation)
{
    if (generation != m_generation.load(std::memory_order_acquire)) {
        emit sigInstallResult(ok, error, generation);
        return;
    }
    if (ok) {
        m_retries = 0;
        qCDebug(lcKb) << "[kb]"
                      << "hook installed, gen" << generation;
    } else {
        qCDebug(lcKb) << "[kb]"
                      << "hook install failed" << error << "gen" << generation;
        if (m_retries > 0) {
            --m_retries;
            m_retryGeneration = generation;
            m_retryTimer.start();
        } else {
            qCDebug(lcKb) << "[kb]"
                          << "hook reinstall gave up after retries";
        }
    }
    emit sigInstallResult(ok, error, generation);
}

void KeyboardHookController::requestReinstall()
{
    if (m_hookThreadId.load() == 0)
        return;
    const quint32 generation = ++m_generation;
    postCommand(kCmdReinstall | generation);
}

void KeyboardHookController::onSystemResumed(const QString& reason)
{
    qCDebug(lcKb) << "[kb]"
                  << "system resumed event received:" << reason;
    m_resumeTimer.start(300);
}

void KeyboardHookController::onResumeDebounceElapsed()
{
    qCDebug(lcKb) << "[kb]"
                  << "system resumed debounce elapsed -> reinstall hook";
    m_retries = 3;
    requestReinstall();
}

void KeyboardHookController::setTextInputFocusCheck(TextInputFocusCheck check)
{
    std::lock_guard lock(g_checkLock);
    g_textInputCheck = std::move(check);
}

bool KeyboardHookController::textInputHasFocus()
{
    TextInputFocusCheck check;
    {
        std::lock_guard lock(g_checkLock);
        check = g_textInputCheck;
    }
    return check ? check() : false;
}

namespace {

// The controller that hears `e`: none while the hook's gate is closed, nor for an injected key it does not accept.
KeyboardHookController* controllerAccepting(const KeyEvent& e)
{
    KeyboardHookController* c = g_controller.load();
    if (!c || !isHookGateOpen())
        return nullptr;
    if (e.injected && !(c->options() & explorers::hook_option::AcceptInjected))
        return nullptr;
    return c;
}

// Emits `signal` on the controller's thread, if a trigger may still fire once it gets there.
void postKeySignal(KeyboardHookController* c, void (KeyboardHookController::*signal)())
{
    QMetaObject::invokeMethod(
        c,
        [signal] {
            KeyboardHookController* now = g_controller.load();
            if (now && KeyboardHookController::canFireTrigger(g_winDown.load(), false))
                emit(now->*signal)();
        },
        Qt::QueuedConnection);
}

} // namespace

void KeyboardHookController::lowLevelKeyboardProc(const KeyEvent& e, const KeySource& source)
{
    using namespace explorers::hook_option;
    const bool pressed = e.down && !(e.vk == VK_SPACE && g_spaceChord.held);
    const bool movesFocus = pressed && mayMoveFocus(e, source.isKeyDown(VK_CONTROL));
    explorers::NoteAccessibleFileManagerKey(e.down ? (e.vk == VK_DELETE || e.vk == VK_ESCAPE) : e.vk == VK_SPACE,
                                            pressed, movesFocus);
    // Nothing is taken from the window until the reader has looked where this key put its focus.
    if (movesFocus) {
        g_focusMovedAt = glim::platform::frontFileManagerKeyPresses();
        g_grabToRecheck = true;
    }
    if (e.vk == VK_LWIN || e.vk == VK_RWIN)
        g_winDown.store(source.isKeyDown(VK_LWIN) || source.isKeyDown(VK_RWIN), std::memory_order_relaxed);
    if (e.down) {
        if (e.vk == VK_SPACE && !g_spaceChord.held) {
            g_spaceChord.held = true;
            g_spaceChord.alt = e.sysKey || source.isKeyDown(VK_MENU);
            g_spaceChord.ctrl = source.isKeyDown(VK_CONTROL);
            g_spaceChord.shift = source.isKeyDown(VK_SHIFT);
            g_spaceChord.win = source.isKeyDown(VK_LWIN) || source.isKeyDown(VK_RWIN);
            // The file manager in front is read while the key is held: its release then finds the answer.
            const bool taken = std::exchange(g_takenUntold, false);
            if (controllerAccepting(e))
                explorers::ReadAccessibleFileManagerAhead(g_spaceChord.ctrl, taken);
        }
        // A key going down while Alt is held is a system key, which is passed on untouched.
        if (e.sysKey)
            return;
        bool repeat = false;
        if (e.vk == VK_DELETE) {
            repeat = g_deleteHeld;
            g_deleteHeld = true;
        } else if (e.vk == VK_ESCAPE) {
            repeat = g_escapeHeld;
            g_escapeHeld = true;
        } else {
            return;
        }
        KeyboardHookController* c = controllerAccepting(e);
        if (!c)
            return;
        const quint32 o = c->options();
        const bool ctrl = source.isKeyDown(VK_CONTROL);
        if (e.vk == VK_DELETE && (o & ReportDelete) && !repeat && !ctrl)
            postKeySignal(c, &KeyboardHookController::sigDeleteKeyPressed);
        else if (e.vk == VK_ESCAPE && (o & ReportEscape) && !repeat && !ctrl && !source.isKeyDown(VK_SHIFT))
            postKeySignal(c, &KeyboardHookController::sigESCKeyPressed);
        return;
    }
    if (e.vk == VK_DELETE) {
        g_deleteHeld = false;
        return;
    }
    if (e.vk == VK_ESCAPE) {
        g_escapeHeld = false;
        return;
    }
    if (e.vk != VK_SPACE)
        return;
    const SpaceChord chord = g_spaceChord;
    g_spaceChord = SpaceChord();
    // A release whose press this source never saw: Space went down in another program's window, which acted on it
    // (a file manager opening the preview that then got the focus with the key still held), or before the watch
    // began. The key was not pressed here.
    if (!chord.held)
        return;
    KeyboardHookController* c = controllerAccepting(e);
    if (!c)
        return;
    KeyModifierState state;
    state.alt = chord.alt ? 1 : 0;
    state.ctrl = chord.ctrl ? 1 : 0;
    state.shift = chord.shift ? 1 : 0;
    state.win = (chord.win || source.isKeyDown(VK_LWIN) || source.isKeyDown(VK_RWIN)) ? 1 : 0;
    state.time = e.time;
    state.clock = e.time >= 0 ? c->m_keyClock.load(std::memory_order_acquire) : 0;
    QMetaObject::invokeMethod(c, "onTriggerKeyReleased", Qt::QueuedConnection, Q_ARG(KeyModifierState, state));
}

void KeyboardHookController::onTriggerKeyReleased(KeyModifierState state)
{
    if (!canFireTrigger(state.win != 0, true))
        return;
    const int kind = decideTrigger(m_options.load(std::memory_order_acquire), state, &hasListaryPopupOpen);
    if (kind >= 0)
        emit sigKeyPressed(kind == 1, state.time, state.clock);
}

bool KeyboardHookController::isWinKeyDown() const
{
    return g_winDown.load();
}

bool KeyboardHookController::hasFloatingPopupOpen()
{
    return isTopWindowVisible("PSFloatC") || isTopWindowVisible("PSFlashDialog");
}

bool KeyboardHookController::hasListaryPopupOpen()
{
    bool visible = isTopWindowVisible("Listary_WidgetWin_0");
    if (findWindow("Listary_WidgetWin_1"))
        visible = isTopWindowVisible("Listary_WidgetWin_1");
    return visible;
}

bool KeyboardHookController::isTriggerContextAllowed(bool allowOwnWindow)
{
    const WindowHandle fg = foregroundWindow();
    const int pid = fg ? int(windowPid(fg)) : 0;
    // Our own windows hold the X focus when Qt says one of them is the focus window.
    const bool own = (pid != 0 && pid == currentProcessId()) || QGuiApplication::focusWindow() != nullptr;
    if (own && textInputHasFocus())
        return false;
    if (own && allowOwnWindow)
        return true;
    if (pid == currentProcessId())
        return true;
    // A file manager read through its accessibility tree: typing into its location or search field is no trigger.
    if (!fg) {
        if (own || !explorers::IsAccessibleFileManagerEditing())
            return true;
        qCDebug(lcKb) << "[kb]"
                      << "trigger ignored: a text field of the file manager has the focus";
        return false;
    }
    // The other program tells its input state (caret, menu, move/size loop, a search box in focus); one that
    // doesn't answer in time is taken as idle.
    const SendResult r =
        sendMessage(fg, WM_COPYDATA, 0, explorers::protocol::kGuiState, {}, explorers::protocol::kGuiStateTimeoutMs);
    if (!r.ok())
        return true;
    return (r.result & explorers::protocol::kGuiBusyMask) == 0;
}

bool KeyboardHookController::canFireTrigger(bool winDown, bool allowOwnWindow)
{
    return !winDown && isTriggerContextAllowed(allowOwnWindow) && !hasFloatingPopupOpen();
}
