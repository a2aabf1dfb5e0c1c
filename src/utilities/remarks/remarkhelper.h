#pragma once
// The process-wide front of the remarks library: loads it once, reads and writes remarks, and answers whether a path
// has a remark asynchronously (thread pool) with a per-path cache, so windows never wait on the library.

#include <QHash>
#include <QObject>
#include <QRunnable>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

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

    // First call only: loads the library from the program folder and initialises it with the data folder, on a worker;
    // the first call that needs the library waits for it.
    void init(const QString& dataDir, std::function<bool()> enabledCallback);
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
    class ProbeTask : public QRunnable {
    public:
        ProbeTask(const QString& path, HasFn has, std::weak_ptr<std::atomic<bool>> alive, quint64 ticket);
        void run() override;
        ~ProbeTask() override;

    private:
        QString m_path;
        HasFn m_has;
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
    void awaitLoad() const;
    void onProbeFinished(const QString& path, quint64 ticket, int answer);
    void invalidate(const QString& path);

    mutable std::mutex m_loadMutex;
    mutable std::future<Loaded> m_loading;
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
