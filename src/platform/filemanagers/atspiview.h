#pragma once
// Reads a file manager's folder and selection from its accessibility tree (AT-SPI). Everything here runs on one
// thread, the reader's worker (atspiworker.h). Plain C++ in the interface; GLib stays in the sources.
//
// The tree is the other program's word and may be anything: every walk is bounded in depth, nodes and time, labels
// become paths only through itempaths.h, and only paths that exist are given back.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glim::platform::filemanagers {

// The window in front, as X tells it.
struct FrontWindow {
    unsigned long xid = 0;
    int pid = 0;
    std::string title;
    // The folder the program publishes for this window over D-Bus (GTK applications with a window object path);
    // empty when it publishes none.
    std::string busFolder;
};

struct Limits {
    int maxDepth = 32;     // levels below the window
    int maxNodes = 3000;   // objects looked at in one walk
    int maxChildren = 256; // children taken of one object that is no item view
    int walkMs = 1000;     // one walk of a window
    int readMs = 200;      // one reading of a walked window
    int maxSelected = 256; // selected items taken
    int maxScan = 2000;    // items looked at one by one where a view lists no selection
};

struct Reading {
    bool known = false;             // the window belongs to an accessible application
    std::string folder;             // the folder shown, empty when none could be read
    std::vector<std::string> items; // selected items that exist in the folder, the focused one first
    bool editing = false;           // a text field of the window has the keyboard focus
    std::string toolkit;            // the application's ("Qt", "GTK"), empty when unknown
    std::string title;              // the window's own name in its tree (its title)
    bool nested = false;      // a selected item sits in a sub-folder shown in place: it names none of the folder's
    bool viewFocused = false; // an item view of the window, or an item read in it, has the keyboard focus
    bool focusedItem = false; // one of `items` has the keyboard focus
};

// Where the keyboard focus went in an application, as the accessibility bus announces it.
enum class FocusMove {
    ToText,   // into a text field (a location bar, a name edited in place, a type-ahead search)
    ToItem,   // to an item view or one of its items
    ToOther,  // to anything else (a button, a tab)
    FromText, // out of a text field, to somewhere not announced
};

// The bound a walk met: the depth, the objects, the time, or an object with more children than are taken.
enum class Bound { Unmet, Depth, Children, Objects, Time };

struct Stats {
    int walks = 0;                  // walks made since the session began
    int walkNodes = 0;              // objects looked at by the last walk
    bool walkCut = false;           // the last walk met a bound
    Bound walkBound = Bound::Unmet; // the last bound it met (the one that stopped it, if one did)
    int scanned = 0;                // items looked at by the last reading
    bool readCut = false;           // the last reading stopped at a bound
    bool readOutOfTime = false;     // that bound was its time: items after those read may be selected too
    int unanswered = 0;             // calls of the last reading that the program did not answer in time
    int readingMs = 0;              // how long the last reading took, walk included
};

using LogSink = std::function<void(const std::string& line)>;

// The session is made by the accessibility module (atspimodule.h): the libraries behind it are loaded only by a
// program that reads file managers.
class AtspiSession {
public:
    virtual ~AtspiSession() = default;

    // Connects to the accessibility bus; false when there is none.
    virtual bool connect() = 0;
    // The window's folder and selection, walking it first when it is new or its view went away.
    virtual Reading read(const FrontWindow& window, const Limits& limits) = 0;
    // Walks a window that just came to the front, so that the query that follows only reads.
    virtual void prefetch(const FrontWindow& window, const Limits& limits) = 0;
    // Walks that no reading asked for stop while `queryWaits` says a reading is waiting for the thread.
    virtual void setYield(std::function<bool()> queryWaits) = 0;
    // `changed` gets the process whose view's selection or current item changed, from connect() on.
    virtual void setChangeListener(std::function<void(int pid)> changed) = 0;
    // `moved` gets the process whose keyboard focus moved, and where, from connect() on, for the processes `follows`
    // names (each announcement costs a question to the program).
    virtual void setFocusListener(std::function<bool(int pid)> follows,
                                  std::function<void(int pid, FocusMove move)> moved) = 0;
    // Drops every kept object (the accessibility bus went away, or tests).
    virtual void forget() = 0;
    virtual const Stats& stats() const = 0;
};

} // namespace glim::platform::filemanagers
