// What the front file-manager reader knows of the window in front, and the key source's counts: the presses, the
// trigger's hold and the typing, told and read lock-free from the key thread.

#include "platform/filemanagers/frontfocusboard.h"

#include "platform/filemanagers/frontreader_p.h"

#include <memory>
#include <mutex>

namespace glim::platform {

using namespace filemanagers;
using namespace filemanagers::frontreader;

namespace filemanagers::frontreader {

// Keys gone down so far, the trigger's press among them (0: none yet) and when it went down.
std::atomic<std::uint64_t> g_presses{0};
std::atomic<std::uint64_t> g_hold{0};
std::atomic<std::int64_t> g_holdMs{0};
// The last key that may have moved the focus, as the person types: its press count and when it went down.
std::atomic<std::uint64_t> g_typedPresses{0};
std::atomic<std::int64_t> g_typedMs{0};
// The press count of the last trigger's press, and of the one before it.
std::atomic<std::uint64_t> g_triggerPress{0};
std::atomic<std::uint64_t> g_triggerPressBefore{0};
// The window in front as the worker last saw it, and the one the last typed key went to.
std::atomic<unsigned long> g_frontXid{0};
std::atomic<unsigned long> g_typedFront{0};
std::function<bool(const QString& program)> g_focusFollowed;

} // namespace filemanagers::frontreader

namespace {

// What the reader knows of the window in front, replaced whole as it learns: read without the reader's lock, which
// the key thread never waits on (it is held across module loads and log lines).
std::atomic<std::shared_ptr<const FrontFocus>> g_focus;
// Who is told of it; under g_lock.
std::function<void()> g_focusListener;
// After a key that may move the focus, the window is read again this late: its program has had the key by then.
constexpr int kFocusSettleMs = 120;

} // namespace

namespace filemanagers::frontreader {

// Replaces what is known of the window in front and tells the listener. Off g_lock.
void setFocus(const FrontFocus& focus)
{
    publishFrontFocus(focus);
}

FrontFocus currentFocus()
{
    const std::shared_ptr<const FrontFocus> focus = g_focus.load(std::memory_order_acquire);
    return focus ? *focus : FrontFocus{};
}

// Whether a reading that began after `presses` presses still shows the window as it is: no key since but the
// trigger's own press (the last one counted).
bool noKeySince(std::uint64_t presses)
{
    const std::uint64_t now = g_presses.load();
    return presses == now || (presses + 1 == now && g_triggerPress.load() == now);
}

} // namespace filemanagers::frontreader

void noteFrontFileManagerKeyPress(bool movesFocus)
{
    const std::uint64_t presses = g_presses.fetch_add(1) + 1;
    if (!movesFocus)
        return;
    // The key source's thread never waits on the reader: while another thread holds the lock the focus is not read
    // again after this key, and the trigger stays with the window until the next reading says where the focus is.
    std::unique_lock lock(g_lock, std::try_to_lock);
    if (!lock || !g_worker)
        return;
    AtspiWorker* worker = g_worker.get();
    g_worker->post([worker, presses] {
        worker->postDelayed(kFocusSettleMs, [presses] {
            if (g_state)
                checkFocus(*g_state, presses);
        });
    });
}

void releaseFrontFileManagerHold()
{
    g_hold.store(0);
}

std::uint64_t frontFileManagerKeyPresses()
{
    return g_presses.load();
}

FrontFocus frontFocus()
{
    return currentFocus();
}

bool frontSelectionAtHand(const FrontFocus& focus, bool counted)
{
    if (!focus.selectionKept)
        return false;
    // The presses before this one, and the last trigger's among them.
    const std::uint64_t now = g_presses.load() - (counted ? 1 : 0);
    const std::uint64_t trigger = counted ? g_triggerPressBefore.load() : g_triggerPress.load();
    const std::uint64_t kept = focus.selectionPresses;
    return kept == now || (kept + 1 == now && trigger == now);
}

bool frontFileManagerTyping()
{
    return g_typedPresses.load() != 0 && steadyMs() - g_typedMs.load() < kFrontTypingMs &&
           g_typedFront.load() != 0 && g_typedFront.load() == g_frontXid.load();
}

void noteFrontTriggerPress()
{
    g_triggerPressBefore.store(g_triggerPress.load());
    g_triggerPress.store(g_presses.load());
}

void noteFrontFileManagerTyping()
{
    const unsigned long front = g_frontXid.load();
    if (!front)
        return;
    g_typedFront.store(front);
    g_typedMs.store(steadyMs());
    g_typedPresses.store(g_presses.load());
    // What was learned since the key went down is older than the typing now.
    std::lock_guard lock(g_lock);
    if (g_worker)
        g_worker->post([] {
            WorkerState* s = g_state;
            if (!s)
                return;
            FrontFocus f = currentFocus();
            const std::uint64_t at = learnedAt(*s, f.presses);
            if (f.xid == s->lastActive && at != f.presses) {
                f.presses = at;
                setFocus(f);
            }
        });
}

namespace filemanagers {

void publishFrontFocus(const FrontFocus& focus)
{
    g_focus.store(std::make_shared<const FrontFocus>(focus), std::memory_order_release);
    std::function<void()> listener;
    {
        std::lock_guard lock(g_lock);
        listener = g_focusListener;
    }
    if (listener)
        listener();
}

} // namespace filemanagers

void setFrontFocusListener(std::function<void()> changed, std::function<bool(const QString& program)> followed)
{
    std::lock_guard lock(g_lock);
    g_focusListener = std::move(changed);
    g_focusFollowed = std::move(followed);
}

void holdFrontFileManagerSelection()
{
    g_holdMs.store(steadyMs());
    g_hold.store(g_presses.load());
}

} // namespace glim::platform
