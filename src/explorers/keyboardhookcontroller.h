#pragma once
// The trigger-key source of the resident program. A hook thread of its own watches every key of the session (the
// platform's key source) and hands what matters to the user-interface thread: Space released with a snapshot of the
// modifiers, Delete and Escape pressed. The UI thread decides whether the press counts (modifier sets, foreground
// context, popups of other tools) and emits one of the signals.
//
// One exception to letting every key through: a file manager that acts on Space itself (TakesTriggerFrom) never sees
// the trigger while its item view has the focus. The hook thread keeps the platform's trigger grab on that window
// from what the file-manager reader already knows (frontFocus), and answers each grabbed press at once from the same
// state; a text field, a key that may have moved the focus and not been looked at since, a closed gate or a
// user-interface thread that stopped answering hand the key on to the window.

#include "platform/core/commandchannel.h"
#include "platform/keysource_x11.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

// Held modifiers when the trigger key went up, and when it went up (the key event's own time, -1 unknown) on which
// key clock (nonzero, one per install of a key source: times of two clocks can't be compared); travels by value to
// the UI thread.
struct KeyModifierState {
    quint8 alt = 0;
    quint8 ctrl = 0;
    quint8 shift = 0;
    quint8 win = 0;
    qint64 time = -1;
    quint32 clock = 0;
};
Q_DECLARE_METATYPE(KeyModifierState)

// Option bits of KeyboardHookController (reloadOptions).
namespace explorers::hook_option {
constexpr quint32 NormalCtrl = 1u << 0;
constexpr quint32 NormalShift = 1u << 1;
constexpr quint32 NormalAlt = 1u << 2;
constexpr quint32 NormalPlain = 1u << 3;
constexpr quint32 FullCtrl = 1u << 4;
constexpr quint32 FullShift = 1u << 5;
constexpr quint32 FullAlt = 1u << 6;
constexpr quint32 FullPlain = 1u << 7;
constexpr quint32 FullDiffers = 1u << 8;
constexpr quint32 ReportDelete = 1u << 9;
constexpr quint32 ReportEscape = 1u << 10;
constexpr quint32 AcceptInjected = 1u << 11;
} // namespace explorers::hook_option

// The option word from the settings' switches (the pure part of reloadOptions).
struct HookOptionInput {
    bool ctrl = false, shift = false, alt = false;
    bool ctrlF = false, shiftF = false, altF = false;
    bool enableDelete = false, enableEsc = false, acceptInjected = true;
};
quint32 composeHookOptions(const HookOptionInput& in);

// What the trigger decides for a snapshot under the option word: -1 nothing, 0 normal trigger, 1 full screen.
// listaryVisible is asked only when the matching set has no modifier.
int decideTrigger(quint32 options, const KeyModifierState& state, const std::function<bool()>& listaryVisible);

namespace glim::platform {
struct FrontFocus;
}

// Whether the trigger is taken from the window in front: a file manager of a program that acts on Space itself, its
// view in focus as learned after the last key that may have moved the focus (`focusMovedAt`, a press count).
bool triggerTakenFrom(const glim::platform::FrontFocus& focus, std::uint64_t focusMovedAt);
// The chords the trigger grab takes under the option word: the normal trigger's, and the full-screen one's when it
// differs.
std::vector<glim::platform::TriggerGrab::Chord> triggerChords(quint32 options);
// Whether a key going down may put the focus into a text field (F2, a letter, Ctrl+L), unlike the arrows, the
// modifiers, Space, Escape, Return, Delete, Backspace, the editing chords (Ctrl with A, C, V, X, Y or Z) and the
// window manager's switches (Alt+Tab, Alt+Escape).
bool mayMoveFocus(const glim::platform::KeyEvent& event, bool ctrlHeld = false);

class KeyboardHookController : public QObject {
    Q_OBJECT
public:
    using TextInputFocusCheck = std::function<bool()>;
    using KeySourceFactory = std::function<std::unique_ptr<glim::platform::KeySource>()>;

    // The process-wide controller on the system keyboard, created (and its hook thread started) on first use.
    static KeyboardHookController* instance();

    // A controller on its own key source (the system's when the factory is empty). The constructor starts the hook
    // thread and returns after the first install attempt.
    explicit KeyboardHookController(QObject* parent = nullptr, KeySourceFactory factory = {});
    ~KeyboardHookController() override;

    void reloadOptions();
    quint32 options() const { return m_options.load(std::memory_order_acquire); }
    quint32 generation() const { return m_generation.load(std::memory_order_acquire); }
    int retries() const { return m_retries; }
    // True while a failed install waits for its retry.
    bool isRetryPending() const { return m_retryTimer.isActive(); }
    bool isHookThreadRunning() const { return m_hookThreadId.load() != 0; }

    void onSystemResumed(const QString& reason);
    void requestReinstall();

    static void setTextInputFocusCheck(TextInputFocusCheck check);
    // False when no check is installed.
    static bool textInputHasFocus();

    // The hook procedure: what the hook thread does with one key event of `source`. Public for the benchmark.
    static void lowLevelKeyboardProc(const glim::platform::KeyEvent& event, const glim::platform::KeySource& source);
    // A grabbed trigger press, on the hook thread: whether Glim takes it from the window (public for the benchmark).
    // `untold`: the presses the hook was not given yet, this one included when it is among them.
    static bool takeTriggerPress(bool injected, int untold = 0);
    // After a press was taken, on the hook thread: the sign of life asked of the user-interface thread.
    static void triggerPressTaken();

    // The UI-thread predicates.
    static bool hasFloatingPopupOpen();
    static bool hasListaryPopupOpen();
    static bool isTriggerContextAllowed(bool allowOwnWindow);
    static bool canFireTrigger(bool winDown, bool allowOwnWindow);

signals:
    void sigHookFailed();
    // keyTime: when the trigger key went up, on the key clock keyClock; -1 (and clock 0) for a trigger that is no key
    // event.
    void sigKeyPressed(bool full_scr = false, qint64 keyTime = -1, quint32 keyClock = 0);
    void sigDeleteKeyPressed();
    void sigESCKeyPressed();

    // After every install attempt has been looked at (tests and diagnostics).
    void sigInstallResult(bool ok, quint32 error, quint32 generation);

public slots:
    void onHookInstallResult(bool ok, quint32 error, quint32 generation);
    void onTriggerKeyReleased(KeyModifierState state);

private:
    void startHookThread();
    void stopHookThread();
    void onResumeDebounceElapsed();
    void hookThreadLoop(quint32 generation, std::promise<bool>* started);
    bool installKeyboardHook(quint32 generation);
    void postCommand(quint64 command);
    bool isWinKeyDown() const;
    // On the hook thread: the trigger grab as the reader's knowledge and the options want it now.
    void updateTriggerGrab();
    friend void postGrabUpdate();

    std::atomic<quint32> m_options{0};
    std::atomic<quint32> m_generation{0};
    std::atomic<quint32> m_keyClock{0}; // written by each install on the hook thread
    int m_retries = 0;
    std::thread m_hookThread;
    std::atomic<int> m_hookThreadId{0};
    QTimer m_resumeTimer;
    QTimer m_retryTimer;
    quint32 m_retryGeneration = 0;

    KeySourceFactory m_factory;
    std::unique_ptr<glim::platform::KeySource> m_source;        // used on the hook thread only
    std::unique_ptr<glim::platform::CommandChannel> m_commands; // the hook thread's inbox
};
