#pragma once
// Turns triggers into previews: the trigger key, Delete and Escape from the key source, the tray icon and the command
// line. It debounces the trigger, obeys the hook gate, asks the foreground file manager for its selection, hands the
// path to the window manager and, while a preview is visible, follows the selection.

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

struct PathRequest;

class KeyboardHookController;
class WndManager;

class TriggerController : public QObject {
    Q_OBJECT
public:
    explicit TriggerController(WndManager* wndManager, QObject* parent = nullptr);
    ~TriggerController() override;

    // The key source's trigger, Delete and Escape signals, queued: the handlers never run inside the emitting call.
    void connectKeySource(KeyboardHookController* keys);

    // While held (the plug-in state is still being read at start-up), triggers wait and run, in order, when the hold
    // ends: a preview asked for that early opens with the plug-ins' viewers, as it does once started. first runs
    // when the hold ends, before the calls that waited.
    void setHeld(bool held, const std::function<void()>& first = {});
    bool isHeld() const { return m_held; }

    // The absolute path selected in the foreground file manager, empty when there is none or the gate is closed,
    // without waiting for a file manager read through its accessibility tree: `done` runs with the path on this
    // thread, before this returns when the answer is at hand, else once it came or the reader's wait ran out.
    void readSelectedPath(std::function<void(const QString& path)> done);
    bool isTrackingActive() const { return m_trackingTimer.isActive(); }

    // The debounce window between two accepted triggers.
    static constexpr int kTriggerDebounceMs = 150;
    // Past this many milliseconds between two handled triggers the key times are not asked: a key clock that stood
    // still meanwhile would hold the key off for good.
    static constexpr int kKeyTimesTrustedMs = 1000;
    static constexpr int kTrackingIntervalMs = 400;
    // The clock a trigger without a key time is debounced on, in milliseconds (a monotonic clock unless a test sets
    // its own).
    void setTriggerClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

public slots:
    // A trigger; keyTime is when the key went up on the key clock keyClock (32-bit milliseconds that wrap), -1 (and
    // clock 0) for a trigger that is no key (the tray icon).
    void onHookActived(bool full_scr, qint64 keyTime = -1, quint32 keyClock = 0);
    void onHookDeleteActived();
    void onHookEscActived();
    void onTriggeredByTimer();
    // A click on the tray icon acts like the trigger key in the foreground (or first) file manager.
    void onTrayTriggered(bool is_mid);
    void onCommandLinePreview(const PathRequest& request);
    // A file manager's previewer call (the file checked already): the trigger's gate and ignored types, the same
    // window; closeIfShown hides the preview when it shows that item, otherwise the item shown again stays. A preview
    // that this call opens goes centred over the caller's window (parent, on the desktop) unless the user keeps the
    // window's size and position.
    void onPreviewerShowFile(const QString& path, bool closeIfShown, std::optional<QRect> parent = std::nullopt);
    // While set, the selection tracking asks `read` instead of the file manager in front: it reads a selection of its
    // own (the previewer caller's) and answers later through followSelection. Empty: the file manager in front.
    void setSelectionSource(std::function<void()> read) { m_selectionSource = std::move(read); }
    // A selected item the tracking read: the visible preview that no window of Glim's has in front shows it.
    void followSelection(const QString& selected);

signals:
    // After a trigger was handled: the path handed to the window manager (empty when nothing was shown) - for tests
    // and the log.
    void sigTriggerHandled(QString path, bool full_scr);

private:
    // Keeps the call for the hold's end; false when not held.
    bool deferWhileHeld(std::function<void()> call);
    bool isDebounced(qint64 keyTime, quint32 keyClock);
    bool isIgnoredExtension(const QString& path);

    // Whether the tracking may load another item now: a preview shows, no window of Glim's is in front.
    bool trackingMayLoadAnother();
    // The second half of a trigger, once the selection is known.
    void showTriggered(const QString& path, bool full_scr);
    // A tick's reading is still on its way: the next tick asks nothing.
    bool m_trackingAsked = false;
    // Whether the last tick found a window of Glim's in front: logged when that changes, so a log tells why the
    // preview stopped following.
    bool m_trackingHeldByFront = false;

    WndManager* m_wndManager = nullptr;
    QTimer m_trackingTimer;
    std::function<void()> m_selectionSource;
    bool m_held = false;
    std::vector<std::function<void()>> m_deferred;

    // The last accepted trigger: when it was handled, and when its key went up on which key clock (-1, 0: not a key).
    QElapsedTimer m_monotonic;
    std::function<qint64()> m_clock;
    qint64 m_lastTriggerMs = -1;
    qint64 m_lastKeyTime = -1;
    quint32 m_lastKeyClock = 0;
    // The extensions never previewed, read once, at the first trigger that needs them.
    QSet<QString> m_ignoredExtensions;
    bool m_ignoredLoaded = false;
    void forgetParentPlacement();
    // The placement over a previewer call's window: after the window's own placement before its load, and again
    // once the load gave it its size.
    QMetaObject::Connection m_placeOverParent;
    QMetaObject::Connection m_placeOverParentLoaded;
};
