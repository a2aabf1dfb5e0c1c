#pragma once
// The front file-manager reader's own state, shared by its parts: the queries (frontfilemanager.cpp), what is known
// of the window in front and the key thread's counts (frontfocusboard.cpp), the worker's readings
// (frontreaderworker.cpp) and the previewer caller followed (previewercaller.cpp).

#include "platform/frontfilemanager.h"

#include "platform/filemanagers/atspimodule.h"
#include "platform/filemanagers/busfolders.h"
#include "platform/filemanagers/selectionbeforekey.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace glim::platform::filemanagers::frontreader {

// Shared between the callers and the worker, under g_lock.
extern std::mutex g_lock;
extern std::unique_ptr<AtspiWorker> g_worker;
// Queries posted to the worker and not yet begun: walks made for no query give way to them.
extern std::atomic<int> g_queriesQueued;
extern FrontReaderStats g_stats;
// Keys gone down so far, the trigger's press among them (0: none yet) and when it went down.
extern std::atomic<std::uint64_t> g_presses;
extern std::atomic<std::uint64_t> g_hold;
extern std::atomic<std::int64_t> g_holdMs;
// The last key that may have moved the focus, as the person types: its press count and when it went down.
extern std::atomic<std::uint64_t> g_typedPresses;
extern std::atomic<std::int64_t> g_typedMs;
// The press count of the last trigger's press.
extern std::atomic<std::uint64_t> g_triggerPress;
// The window in front as the worker last saw it, and the one the last typed key went to.
extern std::atomic<unsigned long> g_frontXid;
extern std::atomic<unsigned long> g_typedFront;
// The programs whose focus moves are followed; under g_lock.
extern std::function<bool(const QString& program)> g_focusFollowed;

inline std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The worker's own; touched on the worker thread only.
struct WorkerState {
    Display* x = nullptr;
    Atom activeAtom = None;
    // The window last seen in front, and its process: X gives a new program's window the id of a closed one.
    Window lastActive = 0;
    int lastPid = 0;
    // The window (and its process: ids come back for new windows) last said to be left to its previewer call.
    unsigned long toldLeftToCall = 0;
    int toldLeftToCallPid = 0;
    std::unique_ptr<AtspiSession> session;
    BusPids busPids;
    AtspiWorker* worker = nullptr;
    // What the layer above says of each program, and the front window's program's name.
    FrontFileManagerRules rules;
    QString frontProgram;
    // The front window's readings as its selection changes, for the trigger (selectionbeforekey.h), kept for a
    // program the rules say changes its selection on the key; a reading is posted once for any number of changes.
    SelectionBeforeKey before;
    bool keepsBefore = false;
    bool beforePosted = false;
    // The previewer caller followed, its process once known, and its window's title as it showed the call's folder
    // (empty until a reading answered).
    struct Followed {
        std::string busName;
        unsigned long xid = 0;
        std::string folder;
        int pid = 0;
        std::string title;
        bool otherFolder = false; // the last reading found the window under another title
    };
    std::optional<Followed> followed;
    // The accessibility bus said the front window's focus went into a text field, and not out again.
    bool focusInText = false;
    // Where the front window's focus goes is followed (its program is one frontFocusFollowed names).
    bool followsFocus = false;
    // What was learned of each window's focus while it was in front, kept for its return (Alt+Tab, a click): the
    // focus of a window in the back does not move. By window and process: X gives a new window a closed one's id.
    struct Known {
        FrontFocus::Kind kind = FrontFocus::Kind::Unknown;
        bool readable = false;
    };
    std::map<std::pair<unsigned long, int>, Known> knownFocus;
    // Bumped when another window comes to the front: the readings due for the one before are dropped.
    std::uint64_t frontGeneration = 0;
    // Changes of the front window's selection announced so far, and its selection as last read whole with none
    // announced meanwhile (for a program whose selection is kept: keepsBefore).
    std::uint64_t changes = 0;
    struct Current {
        unsigned long xid = 0;
        int pid = 0;
        Reading reading;
        std::uint64_t presses = 0;
        std::uint64_t changes = 0;
    };
    std::optional<Current> current;
    // The typing pause after which the focus is read again is already due for this typed press.
    std::uint64_t typingCheckFor = 0;
};
extern WorkerState* g_state;

// The worker's (frontreaderworker.cpp).
void setUpWorker(AtspiWorker* worker, FrontFileManagerRules rules);
void tearDownWorker();
std::optional<FileManagerSelection> runQuery();
void checkFocus(WorkerState& s, std::uint64_t presses);
std::uint64_t learnedAt(WorkerState& s, std::uint64_t presses);
bool isThisProcess(int pid);
Limits readerLimits();
FileManagerSelection selectionOf(const Reading& r);

// What is known of the window in front (frontfocusboard.cpp).
void setFocus(const FrontFocus& focus);
FrontFocus currentFocus();
bool noKeySince(std::uint64_t presses);

// The queries' (frontfilemanager.cpp).
bool ensureStarted();

} // namespace glim::platform::filemanagers::frontreader
