#pragma once
// The process-wide front of the remarks library: loads it once, reads and writes remarks, and answers whether a path
// has a remark asynchronously (thread pool) with a per-path cache, so windows never wait on the library.
// The load may be held back until a window has shown its first frame, and past it while no store exists: a probe, a
// read or a caller waiting for the library then asks only whether the store is there (no store, no remark), and the
// library loads once it is; a write loads it at once.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

class QLibrary;

class RemarkHelper : public QObject {
    Q_OBJECT
public:
    enum class Presence { Unknown = 0, None = 1, Has = 2 };
    Q_ENUM(Presence)

    using HasFn = int (*)(const char16_t*);
    using ReadFn = int (*)(const char16_t*, char16_t*, quint32, quint32*, quint64*);
    using WriteFn = int (*)(const char16_t*, const char16_t*);
    using InitFn = int (*)(const char16_t*);

    static RemarkHelper* instance();
    ~RemarkHelper() override;

    // First call only: names the library in the program folder and the data folder to initialise it with. Unless
    // `deferLoad`, the load starts at once on a worker; otherwise at startLoading(). A read, a write or isEnabled()
    // waits for the load, starting it on the calling thread if nothing has.
    void init(const QString& dataDir, std::function<bool()> enabledCallback, bool deferLoad = false);
    // Starts the held-back load on a worker; nothing once a load has started.
    void startLoading();
    // Ends the hold: the library loads on a worker if its store exists, otherwise once one exists or a remark is
    // written. Until then isEnabled() and a read answer without it (no store: no remark).
    void endHold();
    // The load has ended (well or not); never waits.
    bool isLoaded() const { return m_loaded.load(std::memory_order_acquire); }
    // User-interface thread: runs `then` once the load has ended, at once if it has, or once no store is found;
    // dropped with `context`.
    void whenLoaded(QObject* context, std::function<void()> then);
    bool isEnabled() const;
    // The answer always arrives through sigProbeResult, at once or later.
    void probe(const QString& path);
    int readRemark(const QString& path, QString* text = nullptr, quint64* stamp = nullptr);
    int writeRemark(const QString& path, const QString& text);
    static QString errorText(int code);

    // The folder the library is loaded from; the program folder unless set before init (tests load the build's).
    static void setLibraryDir(const QString& dir);

signals:
    void sigProbeResult(const QString& path, RemarkHelper::Presence presence);

private:
    // A probe's answer when the library is not in and its store exists: the library is needed to answer.
    static constexpr int kStoreFound = 100;
    // ... and when it does not: no remark.
    static constexpr int kNoStore = 101;

    // Asks the library, or without it (`has` null) whether `storePath` exists.
    class ProbeTask : public QRunnable {
    public:
        ProbeTask(const QString& path, HasFn has, const QString& storePath, std::weak_ptr<std::atomic<bool>> alive,
                  quint64 ticket);
        void run() override;
        ~ProbeTask() override;

    private:
        QString m_path;
        HasFn m_has;
        QString m_storePath;
        std::weak_ptr<std::atomic<bool>> m_alive;
        quint64 m_ticket;
    };

    struct Loaded {
        QLibrary* library = nullptr;
        HasFn has = nullptr;
        ReadFn read = nullptr;
        WriteFn write = nullptr;
        bool ready = false;
    };
    static Loaded load(const QString& libraryPath, const QString& dataDir);

    RemarkHelper();
    // Takes the library over from the worker that loaded it, once; any thread.
    void awaitLoad(bool startIfIdle = true) const;
    // With m_loadMutex held.
    void startLoadingLocked(bool onWorker) const;
    void onLoadEnded();
    // On a worker, whether the store exists; the library loads if so, and with `answerWaiting` the waiting calls run
    // if not.
    void checkStore(bool answerWaiting = true);
    void onStoreChecked(bool exists);
    // No load has started and the last look found no store.
    bool storeKnownMissing() const;
    void onProbeFinished(const QString& path, quint64 ticket, int answer);
    void invalidate(const QString& path);

    mutable std::mutex m_loadMutex;
    mutable std::future<Loaded> m_loading;
    QString m_libraryPath;
    QString m_dataDir;
    QString m_storePath;
    mutable std::atomic<bool> m_loadStarted{false};
    // Before endHold() of a held-back load; user-interface thread only.
    bool m_held = false;
    std::atomic<bool> m_storeMissing{false};
    mutable std::atomic<bool> m_loaded{false};
    // Calls waiting for the load (probes among them); user-interface thread only.
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_waitingCalls;
    mutable QLibrary* m_library = nullptr;
    mutable HasFn m_has = nullptr;
    mutable ReadFn m_read = nullptr;
    mutable WriteFn m_write = nullptr;
    mutable std::atomic<bool> m_ready{false};
    bool m_initDone = false;
    std::function<bool()> m_enabled;
    std::shared_ptr<std::atomic<bool>> m_alive;
    QHash<QString, Presence> m_cache;
    QHash<QString, quint64> m_inFlight;
    quint64 m_nextTicket = 1;
};
